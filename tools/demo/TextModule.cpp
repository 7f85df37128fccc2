#include "tools/demo/TextModule.h"

#include <tuple>
#include <utility>

#include "qor/KivAbstractCore/DeclinedTransactionData.h"
#include "qor/KivAbstractCore/FlutterEngineDependency.h"
#include "qor/platform/Json.h"
#include "qor/platform/Queue.h"
#include "tools/demo/Console.h"

namespace demo {

namespace {

// The transaction as the bridge describes it: the JSON text it hands over, and what the module shows
// of it (header, text, payments, PIN length).
struct Transaction {
  // The uiJsonProperties string exactly as received, or empty when the parcel lacks it; printed
  // only in verbose mode.
  std::string json;
  std::string text;
  // Set only for an unsigned length from 1 to 64; when unset, the interactive prompt takes a digit
  // string of any length.
  std::optional<size_t> pinLength;
};

// The parcel holds JSON whose data.uiJsonProperties is itself JSON text, so that text is parsed a
// second time; both parses pass false and so give a non-object instead of throwing on bad input.
Transaction read(const qor::Parcel& parcel) {
  // Only what has the expected type is shown: the text comes from the server.
  const auto member = [](const platform::Json& object, const char* key) {
    // A missing key or a non-object gives a null Json, so nested lookups such as member(member(x,
    // "data"), ...) never throw.
    return object.is_object() && object.contains(key) ? object[key] : platform::Json();
  };
  Transaction transaction;
  const auto properties = member(member(platform::Json::parse(parcel.pack(), nullptr, false), "data"), "uiJsonProperties");
  if (properties.is_string()) transaction.json = properties.get<std::string>();
  const auto ui = platform::Json::parse(transaction.json, nullptr, false);
  // When the inner text is no JSON object, the whole packed parcel is shown so the person still
  // sees what arrived, and pinLength stays unset.
  if (!ui.is_object()) {
    transaction.text = "(a transaction the module cannot read: " + parcel.pack() + ")";
    return transaction;
  }
  const auto header = member(ui, "argGuiHeader"), guiText = member(ui, "argGuiText");
  std::string text = "[cross-platform module] " + (header.is_string() ? header.get<std::string>() : "") + ": " +
                     (guiText.is_string() ? guiText.get<std::string>() : "") + "\n";
  const auto payments = member(member(ui, "argGuiData"), "payments");
  if (payments.is_array()) {
    for (const auto& payment : payments) text += "  payment " + payment.dump() + "\n";
  }
  const auto pinLength = member(ui, "pinLength");
  // For example, 6 prints "PIN of 6 digits", while 0, 100, -1 or the string "6" is ignored and
  // prints "?".
  if (pinLength.is_number_unsigned() && pinLength.get<uint64_t>() > 0 && pinLength.get<uint64_t>() <= 64) {
    transaction.pinLength = pinLength.get<size_t>();
  }
  text += "  PIN of " + (transaction.pinLength ? std::to_string(*transaction.pinLength) : std::string("?")) + " digits";
  transaction.text = std::move(text);
  return transaction;
}

// The person's answer: the PIN (of the transaction's length, when it names one), d or f.
std::optional<std::pair<TextModule::ScriptedAnswer, std::string>> askAnswer(std::optional<size_t> pinLength) {
  // With a length of 4 the prompt says "4 digits" and accepts only text that isDigits passes with
  // exactly four characters; it asks again until the answer fits or input ends.
  const std::string digits = pinLength ? std::to_string(*pinLength) + " digits" : "digits";
  for (;;) {
    auto typed = Console::ask("Type the PIN to approve (" + digits + "), d to decline, f if you forgot the PIN:");
    if (!typed) return std::nullopt;
    const std::string text = normalized(*typed);
    if (text == "d" || text == "decline") return std::make_pair(TextModule::ScriptedAnswer::decline, std::string());
    if (text == "f" || text == "forgot") return std::make_pair(TextModule::ScriptedAnswer::forgotPin, std::string());
    if (isDigits(text) && (!pinLength || text.size() == *pinLength)) {
      return std::make_pair(TextModule::ScriptedAnswer::approve, text);
    }
    Console::line("  please answer a PIN of " + digits + " (0-9), d (decline) or f (forgot)");
  }
}

}  // namespace

std::shared_ptr<TextModule> TextModule::create(bool interactive, std::string pin, ScriptedAnswer scripted,
                                               bool verbose) {
  // Built with new because the constructor is private; it must be owned by a shared_ptr for
  // weak_from_this to work.
  return std::shared_ptr<TextModule>(new TextModule(interactive, std::move(pin), scripted, verbose));
}

std::optional<TextModule::ScriptedAnswer> TextModule::lastAnswer() const {
  std::lock_guard lock(mutex_);
  return lastAnswer_;
}

void TextModule::forgetAnswer() {
  std::lock_guard lock(mutex_);
  lastAnswer_.reset();
  skipReason_.clear();
}

std::string TextModule::skipReason() const {
  std::lock_guard lock(mutex_);
  return skipReason_;
}

bool TextModule::isWaitingForAnswer() const {
  std::lock_guard lock(mutex_);
  return shown_ != nullptr;
}

bool TextModule::answer() {
  std::shared_ptr<qor::Parcel> parcel;
  std::shared_ptr<qor::NativeHandler> handler;
  {
    std::lock_guard lock(mutex_);
    // The parcel is taken out under the lock, so a second call finds none and returns true.
    parcel = std::exchange(shown_, nullptr);
    handler = kivData_ ? kivData_->nativeHandler() : nullptr;
  }
  // With no waiting parcel or no attached handler there is nothing to settle, and it counts as
  // success.
  if (!parcel || !handler) return true;
  const Transaction transaction = read(*parcel);
  if (verbose_) Console::line("  [cross-platform module] JSON received: " + transaction.json);
  Console::block(transaction.text);
  ScriptedAnswer choice = scripted_;
  std::string pin = pin_;
  // Interactive input replaces both the scripted choice and --pin.
  if (interactive_) {
    auto typed = askAnswer(transaction.pinLength);
    if (!typed) return false;
    std::tie(choice, pin) = *typed;
  } else if (choice == ScriptedAnswer::approve && transaction.pinLength && pin.size() != *transaction.pinLength) {
    // Never answered for the user: the server would get a PIN of another length than it asked for.
    std::lock_guard lock(mutex_);
    // For example, a 6-digit transaction with --pin 1234 records "…6 digits, --pin has 4…"; the
    // parcel has already left shown_, so isWaitingForAnswer is then false.
    skipReason_ = "the transaction asks for a PIN of " + std::to_string(*transaction.pinLength) + " digits, --pin has " +
                  std::to_string(pin.size()) + "; the module leaves it unanswered";
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // Recorded before any handler call, so lastAnswer tells which road was taken even if no status
    // follows.
    lastAnswer_ = choice;
  }
  switch (choice) {
    case ScriptedAnswer::approve:
      Console::line("  the module approves with the PIN");
      // Moves the local copy, so pin_ keeps the scripted PIN for later transactions.
      handler->approveTransactionWithData(platform::SecretBytes::takeFrom(std::move(pin)));
      break;
    case ScriptedAnswer::decline:
      Console::line("  the module declines");
      handler->declineTransaction();
      break;
    case ScriptedAnswer::forgotPin:
      Console::line("  the module declines: the PIN is forgotten");
      // Unlike a plain decline, this one carries DeclinedTransactionData.
      handler->declineTransactionWithData(qor::DeclinedTransactionData::create(true));
      break;
  }
  return true;
}

// Shows nothing: only buildUIWithParcel leaves a transaction waiting.
void TextModule::displayUIWithParcel(std::shared_ptr<qor::Parcel>) {}

void TextModule::buildUIWithParcel(std::shared_ptr<qor::Parcel> parcel) {
  std::lock_guard lock(mutex_);
  // A newer parcel replaces one that is still unanswered.
  shown_ = std::move(parcel);
}

void TextModule::attachViewWithKivData(std::shared_ptr<qor::KivData> kivData) {
  {
    std::lock_guard lock(mutex_);
    kivData_ = std::move(kivData);
  }
  Console::line("  [cross-platform module] view attached; screen ready");
  // A real module reports from its own channel, on a later turn of the main queue.
  platform::MainQueue::shared()->postFor(weak_from_this(), [](const std::shared_ptr<TextModule>& self) {
    std::shared_ptr<qor::NativeHandler> handler;
    {
      std::lock_guard lock(self->mutex_);
      handler = self->kivData_ ? self->kivData_->nativeHandler() : nullptr;
    }
    if (handler) handler->onScreenReady();
  });
}

void TextModule::prepareWithFlutterEngineDependency(std::shared_ptr<qor::FlutterEngineDependency> dependency) {
  // Forwards with no font config; both overloads only print the engine identifier.
  prepareWithFlutterEngineDependency(std::move(dependency), nullptr);
}

void TextModule::prepareWithFlutterEngineDependency(std::shared_ptr<qor::FlutterEngineDependency> dependency,
                                                    std::shared_ptr<qor::CustomFontConfig>) {
  if (dependency) Console::line("  [cross-platform module] prepared: engine " + dependency->flutterEngineId());
}

void TextModule::hideUI() {
  {
    std::lock_guard lock(mutex_);
    // Drops a waiting parcel, so a later answer returns true without asking.
    shown_.reset();
  }
  Console::line("  [cross-platform module] hides its screens");
}

// These screens only print a line each.
void TextModule::showTransactionApprovedScreen() { Console::line("  [cross-platform module] approved"); }
void TextModule::showTransactionDeclinedScreen() { Console::line("  [cross-platform module] declined"); }
void TextModule::showProgressScreen() { Console::line("  [cross-platform module] progress shown"); }
void TextModule::hideProgressScreen() { Console::line("  [cross-platform module] progress hidden"); }

}  // namespace demo
