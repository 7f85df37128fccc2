/*
 * Records every KivApi call by its selector, with what its parcel packs to, and then runs the
 * reaction scripted for that selector against the native handler of the KivData it was last given,
 * either inside the call or as a step posted to the main queue. The setters, the readers and
 * `handle` share one mutex; `handle` copies the reaction and the inline flag out under it and lets
 * go before acting, so a reaction may call straight back into the module. The calls that bring a
 * KivData, a dependency or a font config store it before `handle` records the call, so the
 * reaction to that call already sees it.
 */
#include "tests/support/ScriptedKivApi.h"

#include <algorithm>

#include "qor/KivAbstractCore/DeclinedTransactionData.h"
#include "qor/KivAbstractCore/KivData.h"
#include "qor/KivAbstractCore/Parcel.h"
#include "qor/platform/Queue.h"

namespace qortest {

// The constructor is private, so `make_shared` cannot reach it; the module must be owned by a
// shared_ptr because `handle` posts its steps through `weak_from_this`.
std::shared_ptr<ScriptedKivApi> ScriptedKivApi::create() {
  return std::shared_ptr<ScriptedKivApi>(new ScriptedKivApi());
}

// The default script; `on("attachViewWithKivData:", {})` removes it and leaves the module silent
// after an attach.
ScriptedKivApi::ScriptedKivApi() { reactions_["attachViewWithKivData:"] = screenReady(); }

ScriptedKivApi::Reaction ScriptedKivApi::screenReady() {
  return [](qor::NativeHandler& h) { h.onScreenReady(); };
}
ScriptedKivApi::Reaction ScriptedKivApi::approve(std::string answer) {
  // A reaction may run more than once: each run hands over a fresh secret.
  return [answer = std::move(answer)](qor::NativeHandler& h) {
    h.approveTransactionWithData(platform::SecretBytes::copyOf(answer));
  };
}
ScriptedKivApi::Reaction ScriptedKivApi::decline() {
  return [](qor::NativeHandler& h) { h.declineTransaction(); };
}
ScriptedKivApi::Reaction ScriptedKivApi::declineWithData(bool didUserForgetPin) {
  return [didUserForgetPin](qor::NativeHandler& h) {
    h.declineTransactionWithData(qor::DeclinedTransactionData::create(didUserForgetPin));
  };
}
ScriptedKivApi::Reaction ScriptedKivApi::backButton() {
  return [](qor::NativeHandler& h) { h.onBackButtonPressed(); };
}

// An empty reaction erases the entry rather than being stored, so every reaction `handle` finds in
// the map can be called.
void ScriptedKivApi::on(const std::string& callName, Reaction reaction) {
  std::lock_guard lock(mutex_);
  if (reaction) {
    reactions_[callName] = std::move(reaction);
  } else {
    reactions_.erase(callName);
  }
}

void ScriptedKivApi::setAnswersInline(bool answersInline) {
  std::lock_guard lock(mutex_);
  answersInline_ = answersInline;
}

void ScriptedKivApi::setKivReady(bool ready) {
  std::lock_guard lock(mutex_);
  kivReady_ = ready;
}

// Returns a copy made under the lock, so a test can walk it while the system goes on calling.
std::vector<ScriptedKivApi::Call> ScriptedKivApi::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Works on one snapshot from `calls()`, so the lock is taken once and never held while names are
// compared.
std::vector<std::string> ScriptedKivApi::callNames() const {
  std::vector<std::string> names;
  for (const auto& call : calls()) names.push_back(call.name);
  return names;
}

size_t ScriptedKivApi::count(std::string_view callName) const {
  const auto all = calls();
  return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const Call& c) { return c.name == callName; }));
}

std::shared_ptr<qor::KivData> ScriptedKivApi::kivData() const {
  std::lock_guard lock(mutex_);
  return kivData_;
}

std::shared_ptr<qor::Parcel> ScriptedKivApi::lastParcel() const {
  std::lock_guard lock(mutex_);
  return lastParcel_;
}

std::shared_ptr<qor::FlutterEngineDependency> ScriptedKivApi::dependency() const {
  std::lock_guard lock(mutex_);
  return dependency_;
}

std::shared_ptr<qor::CustomFontConfig> ScriptedKivApi::customFontConfig() const {
  std::lock_guard lock(mutex_);
  return customFontConfig_;
}

// The handler is read anew at each run, so a step posted before a later attach acts on the newer
// KivData's handler; the lock is released before `reaction` runs.
bool ScriptedKivApi::act(const Reaction& reaction) {
  auto data = kivData();
  auto handler = data ? data->nativeHandler() : nullptr;
  if (!handler) return false;
  reaction(*handler);
  return true;
}

// `lastParcel_` changes only when a parcel comes with the call, so a parcel-less call such as
// hideUI keeps the earlier one. The reaction is copied out of the map, so an `on` made meanwhile
// does not change this run.
void ScriptedKivApi::handle(std::string name, std::shared_ptr<qor::Parcel> parcel) {
  Call call{name, parcel ? std::optional<std::string>(parcel->pack()) : std::nullopt};
  Reaction reaction;
  bool answersInline;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    if (parcel) lastParcel_ = std::move(parcel);
    if (auto it = reactions_.find(name); it != reactions_.end()) reaction = it->second;
    answersInline = answersInline_;
  }
  if (!reaction) return;
  if (answersInline) {
    act(reaction);
    return;
  }
  // The handler is looked up when the step runs, as a module's channel would find it then.
  platform::MainQueue::shared()->postFor(weak_from_this(), [reaction](const std::shared_ptr<ScriptedKivApi>& self) {
    self->act(reaction);
  });
}

void ScriptedKivApi::displayUIWithParcel(std::shared_ptr<qor::Parcel> parcel) {
  handle("displayUIWithParcel:", std::move(parcel));
}

void ScriptedKivApi::buildUIWithParcel(std::shared_ptr<qor::Parcel> parcel) {
  handle("buildUIWithParcel:", std::move(parcel));
}

// Stored before `handle`, so the default screenReady reaction, inline or posted, finds this
// KivData's handler.
void ScriptedKivApi::attachViewWithKivData(std::shared_ptr<qor::KivData> kivData) {
  {
    std::lock_guard lock(mutex_);
    kivData_ = std::move(kivData);
  }
  handle("attachViewWithKivData:");
}

void ScriptedKivApi::prepareWithFlutterEngineDependency(std::shared_ptr<qor::FlutterEngineDependency> dependency) {
  {
    std::lock_guard lock(mutex_);
    dependency_ = std::move(dependency);
  }
  handle("prepareWithFlutterEngineDependency:");
}

// The two overloads record different selectors, so a test scripts each of them on its own.
void ScriptedKivApi::prepareWithFlutterEngineDependency(std::shared_ptr<qor::FlutterEngineDependency> dependency,
                                                        std::shared_ptr<qor::CustomFontConfig> customFontConfig) {
  {
    std::lock_guard lock(mutex_);
    dependency_ = std::move(dependency);
    customFontConfig_ = std::move(customFontConfig);
  }
  handle("prepareWithFlutterEngineDependency:customFontConfig:");
}

void ScriptedKivApi::hideUI() { handle("hideUI"); }
void ScriptedKivApi::showTransactionApprovedScreen() { handle("showTransactionApprovedScreen"); }
void ScriptedKivApi::showTransactionDeclinedScreen() { handle("showTransactionDeclinedScreen"); }
void ScriptedKivApi::showProgressScreen() { handle("showProgressScreen"); }
void ScriptedKivApi::hideProgressScreen() { handle("hideProgressScreen"); }

// Recorded like the other calls; the answer is the flag from `setKivReady`, true until a test
// clears it, read after any inline reaction has run.
bool ScriptedKivApi::isKivReady() {
  handle("isKivReady");
  std::lock_guard lock(mutex_);
  return kivReady_;
}

}  // namespace qortest
