/*
 * Tests the simulated biometric authentication behind LAContext: which policies each device state
 * allows, how scripted answers come back and in what order, how an unanswered prompt waits for
 * answerPrompt, how an empty reason is refused, and what reset releases. SimulatedBiometrics keeps
 * static state that every context shares, so the fixture resets it before and after each test.
 * Replies arrive from the background queue, so the Reply helper records them under a mutex, and
 * the test thread blocks in wait() until a reply arrives or ten seconds pass.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "qor/platform/Queue.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/devices/LAContext.h"
#include "qor/platform/devices/SimulatedBiometrics.h"

using platform::BiometricAnswer;
using platform::LABiometryType;
using platform::LAContext;
using platform::LAPolicy;
using platform::SimulatedBiometrics;

namespace {

constexpr auto kBiometrics = LAPolicy::deviceOwnerAuthenticationWithBiometrics;

// One reply of a prompt, waited for in real time (it comes from the background queue).
struct Reply {
  // The reply block holds this mutex while it writes the fields below from the background queue.
  std::mutex mutex;
  std::condition_variable cv;
  bool arrived = false;
  bool success = false;
  std::optional<platform::Error> error;
  bool onBackgroundQueue = false;

  // The callable captures this by pointer, so this Reply has to stay alive until the callable has
  // run.
  LAContext::Reply block() {
    return [this](bool ok, const std::optional<platform::Error>& e) {
      std::lock_guard lock(mutex);
      arrived = true;
      success = ok;
      error = e;
      // The queue is checked inside the reply itself, because only there is the calling queue
      // known.
      onBackgroundQueue = platform::BackgroundQueue::global()->isCurrent();
      cv.notify_all();
    };
  }
  bool wait() {
    std::unique_lock lock(mutex);
    // The predicate also covers a reply that arrived before wait() started. False means ten
    // seconds passed without one.
    return cv.wait_for(lock, std::chrono::seconds(10), [this] { return arrived; });
  }
  std::optional<int64_t> code() const { return error ? std::optional<int64_t>(error->code) : std::nullopt; }
};

class Biometrics : public testing::Test {
 protected:
  // SimulatedBiometrics is static, so settings and scripts from one test would otherwise reach the
  // next.
  void SetUp() override { SimulatedBiometrics::reset(); }
  void TearDown() override { SimulatedBiometrics::reset(); }
};

TEST_F(Biometrics, TheDeviceStateDecidesWhetherEachPolicyCanBeEvaluated) {
  struct Case {
    const char* what;
    LABiometryType type;
    bool enrolled, lockedOut, passcode;
    std::optional<int64_t> biometricError;  // nullopt: can evaluate
    bool ownerPolicy;
  };
  const Case cases[] = {
      {"face id", LABiometryType::faceID, true, false, true, std::nullopt, true},
      {"touch id", LABiometryType::touchID, true, false, true, std::nullopt, true},
      {"no sensor", LABiometryType::none, true, false, true, platform::LAErrorBiometryNotAvailable, true},
      {"nothing enrolled", LABiometryType::faceID, false, false, true, platform::LAErrorBiometryNotEnrolled, true},
      {"locked out", LABiometryType::touchID, true, true, true, platform::LAErrorBiometryLockout, true},
      {"no passcode", LABiometryType::faceID, true, false, false, platform::LAErrorPasscodeNotSet, false},
  };
  for (const auto& c : cases) {
    SimulatedBiometrics::setBiometryType(c.type);
    SimulatedBiometrics::setEnrolled(c.enrolled);
    SimulatedBiometrics::setLockedOut(c.lockedOut);
    SimulatedBiometrics::setPasscodeSet(c.passcode);
    auto context = LAContext::create();
    // A fresh context reports none until canEvaluatePolicy has been called, even in the face id
    // case.
    EXPECT_EQ(context->biometryType(), LABiometryType::none) << c.what << ": unknown before asking";
    std::optional<platform::Error> error;
    EXPECT_EQ(context->canEvaluatePolicy(kBiometrics, &error), !c.biometricError) << c.what;
    EXPECT_EQ(error ? std::optional<int64_t>(error->code) : std::nullopt, c.biometricError) << c.what;
    if (error) {
      EXPECT_EQ(error->domain, platform::LAErrorDomain);
    }
    EXPECT_EQ(context->biometryType(), c.type) << c.what << ": known once asked, whatever the answer";
    // Owner authentication does not need biometry, so only the no-passcode case expects false. The
    // no-sensor case, for example, fails biometrics but passes here.
    EXPECT_EQ(context->canEvaluatePolicy(LAPolicy::deviceOwnerAuthentication), c.ownerPolicy) << c.what;
  }
}

TEST_F(Biometrics, ScriptedAnswersReplyOnTheBackgroundQueueInOrder) {
  struct Case {
    const char* what;
    BiometricAnswer answer;
    bool success;
    std::optional<int64_t> code;
    bool availableAfter;
  };
  const Case cases[] = {
      {"recognised", BiometricAnswer::success(), true, std::nullopt, true},
      {"fallback button", BiometricAnswer::failure(platform::LAErrorUserFallback), false, -3, true},
      {"cancelled", BiometricAnswer::failure(platform::LAErrorUserCancel), false, -2, true},
      {"no match", BiometricAnswer::failure(platform::LAErrorAuthenticationFailed), false, -1, true},
      {"locked out", BiometricAnswer::failure(platform::LAErrorBiometryLockout), false, -8, false},
      {"refused while locked out", BiometricAnswer::success(), false, -8, false},
  };
  std::vector<BiometricAnswer> script;
  for (const auto& c : cases) script.push_back(c.answer);
  // Answers are taken one per opened prompt, in the order of the cases.
  SimulatedBiometrics::scriptAnswers(script);
  for (const auto& c : cases) {
    auto context = LAContext::create();
    context->setLocalizedFallbackTitle("Authenticate with PIN");
    Reply reply;
    context->evaluatePolicy(kBiometrics, "Approve", reply.block());
    ASSERT_TRUE(reply.wait()) << c.what;
    EXPECT_TRUE(reply.onBackgroundQueue) << c.what;
    EXPECT_EQ(reply.success, c.success) << c.what;
    EXPECT_EQ(reply.code(), c.code) << c.what;
    // The check uses a new context, so the lockout belongs to the device and not to the context
    // that saw it. From the fifth answer on, biometrics stay unavailable.
    EXPECT_EQ(LAContext::create()->canEvaluatePolicy(kBiometrics), c.availableAfter) << c.what;
  }
  // The refused prompt never opened, so it took no scripted answer.
  EXPECT_EQ(SimulatedBiometrics::promptHistory().size(), 5u);
  // The first entry records the policy, the reason and the fallback title set on its context.
  EXPECT_EQ(SimulatedBiometrics::promptHistory().front(),
            (platform::BiometricPrompt{kBiometrics, "Approve", "Authenticate with PIN"}));
}

TEST_F(Biometrics, APromptWithoutAScriptedAnswerWaitsForTheUser) {
  auto context = LAContext::create();
  Reply reply;
  context->evaluatePolicy(kBiometrics, "Sign in", reply.block());
  // With no script, the prompt stays open and is listed here until answerPrompt answers it.
  ASSERT_EQ(SimulatedBiometrics::openPrompts().size(), 1u);
  EXPECT_EQ(SimulatedBiometrics::openPrompts()[0].reason, "Sign in");
  // No fallback title was set on this context, so none is recorded.
  EXPECT_EQ(SimulatedBiometrics::openPrompts()[0].fallbackTitle, std::nullopt);
  EXPECT_FALSE(reply.arrived);
  EXPECT_TRUE(SimulatedBiometrics::answerPrompt(BiometricAnswer::failure(platform::LAErrorUserFallback)));
  ASSERT_TRUE(reply.wait());
  EXPECT_EQ(reply.code(), platform::LAErrorUserFallback);
  EXPECT_TRUE(SimulatedBiometrics::openPrompts().empty());
  // No prompt is left open, so answerPrompt has nothing to answer and returns false.
  EXPECT_FALSE(SimulatedBiometrics::answerPrompt(BiometricAnswer::success()));
}

TEST_F(Biometrics, AnEmptyReasonIsRefusedInsteadOfShowingAPrompt) {
  platform::LogCapture log;
  Reply reply;
  // The refusal still replies asynchronously, so the test has to wait for it.
  LAContext::create()->evaluatePolicy(kBiometrics, "", reply.block());
  ASSERT_TRUE(reply.wait());
  EXPECT_FALSE(reply.success);
  EXPECT_EQ(reply.code(), platform::LAErrorSystemCancel);
  EXPECT_TRUE(SimulatedBiometrics::promptHistory().empty());
  // Exactly one message is logged for the refused prompt.
  EXPECT_EQ(log.messages().size(), 1u);
}

TEST_F(Biometrics, ResetDropsOpenPromptsAndWhatTheirRepliesHold) {
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> weak = held;
  // The reply captures held by value and the context is a temporary, so after held.reset() the
  // open prompt holds the only owner.
  LAContext::create()->evaluatePolicy(kBiometrics, "Approve", [held](bool, const auto&) {});
  held.reset();
  EXPECT_FALSE(weak.expired()) << "an open prompt keeps its reply";
  SimulatedBiometrics::reset();
  // Reset drops the open prompt, and with it the last owner of the int.
  EXPECT_TRUE(weak.expired());
}

}  // namespace
