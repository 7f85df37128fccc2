/*
 * Tests of modal presentation and dismissal between view controllers in a headless window, run in
 * virtual time, with each case draining or settling the main queue itself. Each case presents from
 * the fixture's root controller. RecordingController writes appearance calls into the shared
 * events list, and TransitionRecorder keeps every transition and refusal, so cases compare both
 * against expected sequences. The cases cover lazy view loading and completion timing, refused
 * requests and their log lines, and dismissals queued behind a running transition. They also cover
 * chains of presented controllers, presentation styles, a retrying caller, presentation from a
 * child of a container, and tap delivery during and after a transition.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "qor/platform/Queue.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/ui/Button.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/NavigationController.h"
#include "qor/platform/ui/TransitionLog.h"
#include "qor/platform/ui/View.h"
#include "qor/platform/ui/Window.h"
#include "tests/ui/UiTestSupport.h"

using platform::Clock;
using platform::HeadlessWindow;
using platform::MainQueue;
using platform::ModalPresentationStyle;
using platform::TransitionRecord;
using platform::TransitionRecorder;
using platform::ViewController;
using qortest::recording;

namespace {

using Kind = TransitionRecord::Kind;

// The root controller is installed in the window when the fixture is built, and recorder_ captures
// transitions for the whole case; SetUp clears events_ so anything the root recorded while being
// installed is dropped.
class Presentation : public qortest::VirtualTimeTest {
 protected:
  qortest::Events events_ = qortest::makeEvents();
  std::shared_ptr<qortest::RecordingController> root_ = recording("Root", events_);
  HeadlessWindow screen_{root_};
  TransitionRecorder recorder_;

  void SetUp() override { events_->clear(); }
};

TEST_F(Presentation, PresentLoadsTheViewLazilyAndEndsWithTheCompletionAfterDidAppear) {
  auto a = recording("A", events_);
  EXPECT_FALSE(a->isViewLoaded());
  bool done = false;
  const auto start = Clock::now();
  platform::TimePoint doneAt;
  // The completion must run on the main queue after A's didAppear, no longer report A as being
  // presented, and note its time so the animation's length can be checked.
  root_->presentViewController(a, true, [&] {
    EXPECT_TRUE(MainQueue::shared()->isCurrent());
    EXPECT_FALSE(a->isBeingPresented());
    a->note("completion");
    done = true;
    doneAt = Clock::now();
  });
  // Linked at once, appearing, but not done before the main queue runs.
  EXPECT_EQ(root_->presentedViewController(), a);
  EXPECT_EQ(a->presentingViewController(), root_);
  EXPECT_TRUE(a->isBeingPresented());
  EXPECT_FALSE(done);
  // Only after settle has run the queue does the completion fire, exactly one animated
  // transition's duration of virtual time after the call.
  ASSERT_TRUE(screen_.settle());
  EXPECT_TRUE(done);
  EXPECT_EQ(doneAt - start, platform::kAnimatedTransitionDuration);
  // The view loads only when presentation starts, then come the appearance calls, then the
  // completion; the view joins the window and is sized to its bounds.
  EXPECT_EQ(*events_, (std::vector<std::string>{"A.load", "A.willAppear", "A.didAppear", "A.completion"}));
  EXPECT_EQ(a->view()->window(), screen_.window());
  EXPECT_EQ(a->view()->frame(), screen_.window()->bounds());
}

TEST_F(Presentation, WithoutAnimationItEndsOnTheNextTurnOfTheMainQueue) {
  auto a = recording("A", events_);
  bool done = false;
  const auto start = Clock::now();
  root_->presentViewController(a, false, [&] { done = true; });
  // Without animation, one drain of the main queue finishes the transition with no virtual time
  // passing.
  MainQueue::shared()->drain();
  EXPECT_TRUE(done);
  EXPECT_EQ(Clock::now(), start);
}

TEST_F(Presentation, RefusalsAreLoggedRecordedAndNeverComplete) {
  auto a = recording("A", events_);
  auto b = recording("B", events_);
  auto loose = recording("Loose", events_);
  platform::LogCapture log;
  int completions = 0;
  auto count = [&] { ++completions; };

  // Only this first request goes through; each later request makes its own refusal, listed in the
  // same order in expected.
  root_->presentViewController(a, true, count);
  root_->presentViewController(b, false, count);  // a transition is under way
  ASSERT_TRUE(screen_.settle());
  EXPECT_EQ(completions, 1);

  root_->presentViewController(b, false, count);  // root already presents A
  a->presentViewController(root_, false, count);  // the root is on screen already
  a->presentViewController(a, false, count);      // itself
  loose->presentViewController(b, false, count);  // not in a window
  b->dismissViewControllerAnimated(false, count);  // neither presents nor is presented
  // A null controller is refused as well, with its own reason.
  a->presentViewController(nullptr, false, count);
  // Refusals never call their completions, so the count stays at the one from A's presentation and
  // the links are unchanged.
  MainQueue::shared()->drain();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(root_->presentedViewController(), a);
  EXPECT_EQ(a->presentedViewController(), nullptr);

  // Each refusal is recorded with the name of the controller asked and a full reason. The loop
  // matches a fragment of each reason and requires the log to carry the same text in the same
  // order.
  const auto refusals = recorder_.refusals();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Root", "while a presentation or dismissal is in progress"},
      {"Root", "which is already presenting A"},
      {"A", "which is already on screen"},
      {"A", "which is already on screen"},
      {"Loose", "whose view is not in the window hierarchy"},
      {"B", "neither presents nor is presented"},
      {"A", "(nothing to present)"},
  };
  ASSERT_EQ(refusals.size(), expected.size());
  const auto logged = log.messages();
  ASSERT_EQ(logged.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(refusals[i].from, expected[i].first) << i;
    EXPECT_NE(refusals[i].reason.find(expected[i].second), std::string::npos) << refusals[i].reason;
    EXPECT_EQ(logged[i], refusals[i].reason) << i;
  }
}

// A dismissal asked for during a transition is neither refused nor lost: it runs when the
// transition ends, in the order asked for, and one whose controller went meanwhile only completes.
TEST_F(Presentation, ADismissalDuringATransitionIsCarriedOutWhenItEnds) {
  // The same two dismissals are asked for either while A is still being presented or while a
  // first, animated dismissal of A is running.
  struct Case {
    const char* name;
    bool duringDismissal;  // else during A's presentation
  };
  for (const Case c : {Case{"during the presentation", false}, Case{"during a dismissal", true}}) {
    SCOPED_TRACE(c.name);
    events_->clear();
    auto a = recording("A", events_);
    platform::LogCapture log;
    TransitionRecorder transitions;
    if (c.duringDismissal) {
      root_->presentViewController(a, false);
      ASSERT_TRUE(screen_.settle());
      root_->dismissViewControllerAnimated(true, [&] { a->note("first dismissal"); });
    } else {
      root_->presentViewController(a, true);
    }
    ASSERT_TRUE(screen_.window()->isTransitionInProgress());
    // Both requests arrive while the window reports a transition in progress: A asks to be
    // dismissed through its presenter, then the root asks directly. Neither may be refused or
    // logged, and both completions must run in the order asked.
    a->dismissViewControllerAnimated(true, [&] { a->note("dismissal of A"); });
    root_->dismissViewControllerAnimated(false, [&] { a->note("dismissal from the root"); });
    // Settling twice with a drain between gives the queued requests time to run after the running
    // transition ends.
    ASSERT_TRUE(screen_.settle());
    MainQueue::shared()->drain();
    ASSERT_TRUE(screen_.settle());

    EXPECT_EQ(root_->presentedViewController(), nullptr);
    EXPECT_EQ(a->presentingViewController(), nullptr);
    EXPECT_FALSE(a->isAppeared());
    EXPECT_TRUE(transitions.refusals().empty());
    EXPECT_TRUE(log.messages().empty());
    std::vector<std::string> completions;
    // Only the completion notes contain "dismissal", so this picks them out of the appearance
    // calls.
    for (const auto& event : *events_) {
      if (event.find("dismissal") != std::string::npos) completions.push_back(event);
    }
    if (c.duringDismissal) {
      EXPECT_EQ(completions, (std::vector<std::string>{"A.first dismissal", "A.dismissal of A", "A.dismissal from the root"}));
    } else {
      EXPECT_EQ(completions, (std::vector<std::string>{"A.dismissal of A", "A.dismissal from the root"}));
      // A came on screen before it left.
      const auto appeared = std::find(events_->begin(), events_->end(), "A.didAppear");
      const auto disappeared = std::find(events_->begin(), events_->end(), "A.didDisappear");
      EXPECT_LT(appeared, disappeared);
    }
  }
}

TEST_F(Presentation, PresentingOverAPresentedControllerAndDismissingTheChainFromBelow) {
  auto a = recording("A", events_);
  auto b = recording("B", events_);
  auto c = recording("C", events_);
  root_->presentViewController(a, false);
  ASSERT_TRUE(screen_.settle());
  a->presentViewController(b, true);
  ASSERT_TRUE(screen_.settle());
  b->presentViewController(c, false);
  ASSERT_TRUE(screen_.settle());
  // presentedChain lists the window's root and then each presented controller in turn, so the last
  // entry is the top one.
  EXPECT_EQ(platform::presentedChain(screen_.window()), (std::vector<std::shared_ptr<ViewController>>{root_, a, b, c}));
  EXPECT_EQ(platform::topPresentedViewController(), c);

  events_->clear();
  std::weak_ptr<ViewController> weakB = b;
  std::weak_ptr<ViewController> weakC = c;
  // Dropping the test's own references leaves the window as the owner of B and C, so their expiry
  // after the dismissal shows it let go of them.
  b.reset();
  c.reset();
  bool done = false;
  // A presents B: dismissing from A takes B and everything above it.
  a->dismissViewControllerAnimated(true, [&] {
    EXPECT_EQ(a->presentedViewController(), nullptr);
    done = true;
  });
  // B and C are both marked as being dismissed at once, before any time passes, because dismissing
  // from A takes everything above it.
  EXPECT_TRUE(weakB.lock()->isBeingDismissed());
  EXPECT_TRUE(weakC.lock()->isBeingDismissed());
  ASSERT_TRUE(screen_.settle());
  EXPECT_TRUE(done);
  // The topmost goes first at each stage: willDisappear for C then B, then didDisappear in the
  // same order.
  EXPECT_EQ(*events_, (std::vector<std::string>{"C.willDisappear", "B.willDisappear", "C.didDisappear",
                                                "B.didDisappear"}));
  EXPECT_TRUE(weakB.expired()) << "the window no longer holds a dismissed controller";
  EXPECT_TRUE(weakC.expired());
  EXPECT_EQ(platform::presentedChain(screen_.window()), (std::vector<std::shared_ptr<ViewController>>{root_, a}));
  EXPECT_EQ(screen_.window()->subviews().back(), a->view()) << "dismissed views leave the window";

  // The presented one dismisses itself through its presenter.
  a->dismissViewControllerAnimated(false);
  ASSERT_TRUE(screen_.settle());
  EXPECT_EQ(root_->presentedViewController(), nullptr);

  // The recorder keeps one record per transition with presenter, presented controller and
  // animation flag. The chain dismissal is a single record from A to B, and A's self-dismissal is
  // recorded as coming from Root.
  const auto records = recorder_.records();
  std::vector<std::tuple<Kind, std::string, std::string, bool>> seen;
  for (const auto& r : records) seen.emplace_back(r.kind, r.from, r.to, r.animated);
  EXPECT_EQ(seen, (std::vector<std::tuple<Kind, std::string, std::string, bool>>{
                      {Kind::present, "Root", "A", false},
                      {Kind::present, "A", "B", true},
                      {Kind::present, "B", "C", false},
                      {Kind::dismiss, "A", "B", true},
                      {Kind::dismiss, "Root", "A", false},
                  }));
}

TEST_F(Presentation, FullScreenCoversThePresenterWhichAppearsAgainOnDismissal) {
  struct Case {
    ModalPresentationStyle style;
    std::vector<std::string> presentEvents;
    std::vector<std::string> dismissEvents;
  };
  // Only fullScreen hides the presenter: Root's disappear calls follow A's will and did calls, and
  // the reverse happens on dismissal. automatic and overFullScreen leave Root's appearance
  // untouched.
  const Case cases[] = {
      {ModalPresentationStyle::fullScreen,
       {"A.load", "A.willAppear", "Root.willDisappear", "A.didAppear", "Root.didDisappear"},
       {"A.willDisappear", "Root.willAppear", "A.didDisappear", "Root.didAppear"}},
      {ModalPresentationStyle::automatic,
       {"A.load", "A.willAppear", "A.didAppear"},
       {"A.willDisappear", "A.didDisappear"}},
      {ModalPresentationStyle::overFullScreen,
       {"A.load", "A.willAppear", "A.didAppear"},
       {"A.willDisappear", "A.didDisappear"}},
  };
  for (const auto& c : cases) {
    // A new A each round, so load appears in every presentEvents list; the previous A was
    // dismissed at the end of the round before.
    auto a = recording("A", events_);
    a->setModalPresentationStyle(c.style);
    events_->clear();
    root_->presentViewController(a, true);
    ASSERT_TRUE(screen_.settle());
    EXPECT_EQ(*events_, c.presentEvents) << int(c.style);
    events_->clear();
    a->dismissViewControllerAnimated(true);
    ASSERT_TRUE(screen_.settle());
    EXPECT_EQ(*events_, c.dismissEvents) << int(c.style);
  }
}

// What the system's callers must do with a refusal: defer and try again until it goes through.
TEST_F(Presentation, ACallerThatRetriesAfterARefusalGetsThrough) {
  auto a = recording("A", events_);
  auto b = recording("B", events_);
  root_->presentViewController(a, true);
  bool presented = false;
  // attempt presents B only once A is fully on screen and not mid-transition; otherwise it reposts
  // itself a tenth of a second later on the main queue. While A's animated presentation runs it
  // keeps deferring, and it must get through within the 5-second limit given to runUntil without a
  // single refusal.
  std::function<void()> attempt = [&] {
    if (root_->presentedViewController() == a && !a->isBeingPresented() && !a->isBeingDismissed()) {
      a->presentViewController(b, false, [&] { presented = true; });
      return;
    }
    MainQueue::shared()->postAfter(platform::seconds(0.1), attempt);
  };
  attempt();
  ASSERT_TRUE(MainQueue::shared()->runUntil([&] { return presented; }, platform::seconds(5)));
  EXPECT_EQ(a->presentedViewController(), b);
  EXPECT_TRUE(recorder_.refusals().empty());
}

TEST_F(Presentation, AChildPresentsThroughItsContainerAndSeesItsLinks) {
  auto top = recording("Top", events_);
  // nav wraps top, so a presentation asked for by top is made by nav, the container.
  auto nav = platform::NavigationController::create(top);
  root_->presentViewController(nav, false);
  ASSERT_TRUE(screen_.settle());
  auto alert = recording("Alert", events_);
  top->presentViewController(alert, false);
  ASSERT_TRUE(screen_.settle());
  // The links are read through the container: nav and top both report alert as presented, and
  // alert's presenter is nav rather than top.
  EXPECT_EQ(nav->presentedViewController(), alert);
  EXPECT_EQ(top->presentedViewController(), alert);
  EXPECT_EQ(alert->presentingViewController(), nav);
  EXPECT_EQ(top->presentingViewController(), root_) << "the nearest presented ancestor's presenter";
  // visibleViewController gives the presented controller while there is one and falls back to the
  // stack's top after dismissal.
  EXPECT_EQ(nav->visibleViewController(), alert);
  EXPECT_EQ(top->window(), screen_.window());

  top->dismissViewControllerAnimated(false);  // the container dismisses what it presents
  ASSERT_TRUE(screen_.settle());
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_EQ(nav->visibleViewController(), top);
}

TEST_F(Presentation, ATransitionStillUnderWayBlocksTapsAndThePresentedViewTakesTheTouches) {
  auto a = recording("A", events_);
  auto button = std::make_shared<platform::Button>();
  button->setTitle("Go");
  int taps = 0;
  button->addAction([&](platform::Control&) { ++taps; }, platform::kControlEventTouchUpInside);
  // The button sits in the root's view, which A covers once presented.
  root_->view()->addSubview(button);
  root_->presentViewController(a, true);
  // Three outcomes in turn: during the animated transition the tap is blocked, and once A is on
  // screen its view takes the touch. After A leaves the tap is delivered, and only that last one
  // counts in taps.
  EXPECT_EQ(platform::tap(button), platform::TapResult::inTransition);
  ASSERT_TRUE(screen_.settle());
  EXPECT_EQ(platform::tap(button), platform::TapResult::covered);
  a->dismissViewControllerAnimated(false);
  ASSERT_TRUE(screen_.settle());
  EXPECT_EQ(platform::tap(button), platform::TapResult::delivered);
  EXPECT_EQ(taps, 1);
}

}  // namespace
