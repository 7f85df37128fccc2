/*
 * Tests of the notification center and the application's life-cycle posts. Observers register per
 * owner and name, and a post reaches the live matching observers in the order they registered.
 * Owners are held only weakly, and handlers may remove observers and post again from inside a
 * post. Posts from several threads each reach the observer, and each life-cycle call moves the
 * application's state and posts its named notification. Every case builds its own center except
 * the last, which uses the default center and the shared application and so removes its observer
 * at the end.
 */
#include <gtest/gtest.h>

#include <thread>

#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/NotificationCenter.h"

using platform::Notification;
using platform::NotificationCenter;

namespace {

// Observer used through the method-pointer form of addObserver: it records the name of each
// notification it receives so the test can check which posts reached it.
struct Observer {
  std::vector<std::string> seen;
  void onNotification(const Notification& n) { seen.push_back(n.name); }
};

TEST(NotificationCenter, ObserversAreCalledInOrderWhileAliveAndNotOnceGone) {
  auto center = NotificationCenter::create();
  std::vector<std::string> order;
  auto first = std::make_shared<Observer>();
  auto second = std::make_shared<Observer>();
  // Besides recording its turn, the handler checks that the user info given to the post arrives
  // unchanged.
  center->addObserver(first, "ping", [&](const Notification& n) {
    order.push_back("first");
    EXPECT_EQ(n.userInfo, (platform::Json{{"k", 1}}));
  });
  center->addObserver(second, "ping", [&](const Notification&) { order.push_back("second"); });
  // Same owner as the lambda above but another name, so second holds two registrations; the count
  // of 3 below counts registrations, not owners.
  center->addObserver(second, "pong", &Observer::onNotification);
  center->postNotificationName("ping", nullptr, {{"k", 1}});
  center->postNotificationName("pong");
  // No observer listens for "other", so this post reaches nobody and changes neither list.
  center->postNotificationName("other");
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(second->seen, (std::vector<std::string>{"pong"}));
  EXPECT_EQ(center->observerCount(), 3u);

  // Held weakly: an observer that went away is neither kept alive nor called.
  std::weak_ptr<Observer> weakFirst = first;
  // Dropping the test's only strong reference expires the owner, which shows the center kept just
  // a weak one; the next post must skip it.
  first.reset();
  EXPECT_TRUE(weakFirst.expired());
  order.clear();
  center->postNotificationName("ping");
  EXPECT_EQ(order, (std::vector<std::string>{"second"}));
  // After that post only second's two registrations are counted; the expired one is no longer
  // included.
  EXPECT_EQ(center->observerCount(), 2u);

  // Removing by owner and name drops only the "pong" registration, so the post below adds nothing
  // to seen; removing by owner alone then drops the rest.
  center->removeObserver(second.get(), "pong");
  center->postNotificationName("pong");
  EXPECT_EQ(second->seen.size(), 1u);
  center->removeObserver(second.get());
  EXPECT_EQ(center->observerCount(), 0u);
}

TEST(NotificationCenter, AHandlerMayRemoveObserversAndPostAgain) {
  auto center = NotificationCenter::create();
  auto a = std::make_shared<int>(0);
  auto b = std::make_shared<int>(0);
  std::vector<std::string> order;
  // This handler runs inside the post of "go": it removes b before b's turn and posts "again"
  // re-entrantly, so "again" lands before the outer post ends and "b" never shows.
  center->addObserver(a, "go", [&](const Notification&) {
    order.push_back("a");
    center->removeObserver(b.get());  // b must not hear this post any more
    center->postNotificationName("again");
  });
  center->addObserver(b, "go", [&](const Notification&) { order.push_back("b"); });
  center->addObserver(a, "again", [&](const Notification&) { order.push_back("again"); });
  center->postNotificationName("go");
  EXPECT_EQ(order, (std::vector<std::string>{"a", "again"}));
}

TEST(NotificationCenter, PostsFromManyThreadsReachEveryObserver) {
  auto center = NotificationCenter::create();
  auto observer = std::make_shared<int>(0);
  std::atomic<int> calls{0};
  center->addObserver(observer, "tick", [&](const Notification&) { ++calls; });
  std::vector<std::thread> threads;
  // 4 threads of 250 posts each must give exactly 1000 handler calls, so no post may be lost or
  // doubled under contention; the counter is atomic because the handler may be called from any of
  // the threads.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) center->postNotificationName("tick");
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1000);
}

TEST(Application, LifeCycleCallsMoveTheStateAndPostTheirNotifications) {
  // The shared application and the default center outlive this case, so the observer registered
  // here is removed at the end.
  auto& app = platform::Application::shared();
  auto observer = std::make_shared<int>(0);
  std::vector<std::string> seen;
  auto center = NotificationCenter::defaultCenter();
  // One registration per life-cycle notification, all on the same owner, so the single
  // removeObserver at the end takes them all.
  for (const char* name : {platform::ApplicationWillResignActiveNotification, platform::ApplicationDidEnterBackgroundNotification,
                           platform::ApplicationWillEnterForegroundNotification, platform::ApplicationDidBecomeActiveNotification}) {
    center->addObserver(observer, name, [&](const Notification& n) { seen.push_back(n.name); });
  }
  using State = platform::ApplicationState;
  std::vector<State> states;
  // Resigning and entering the foreground both land in inactive; only didBecomeActive returns to
  // active.
  app.willResignActive();
  states.push_back(app.applicationState());
  app.didEnterBackground();
  states.push_back(app.applicationState());
  app.willEnterForeground();
  states.push_back(app.applicationState());
  app.didBecomeActive();
  states.push_back(app.applicationState());
  EXPECT_EQ(states, (std::vector<State>{State::inactive, State::background, State::inactive, State::active}));
  // One post per call, reaching the observer in the order the calls were made.
  EXPECT_EQ(seen, (std::vector<std::string>{"UIApplicationWillResignActiveNotification", "UIApplicationDidEnterBackgroundNotification",
                                            "UIApplicationWillEnterForegroundNotification",
                                            "UIApplicationDidBecomeActiveNotification"}));
  center->removeObserver(observer.get());
}

}  // namespace
