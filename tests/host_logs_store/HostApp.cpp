// An app that embeds the SDK, as the tests drive it: built against the shared libraries through their
// installed include form only.
//
//   host_logs_store_app SERVER-URL SERVER-KEY CA.pem DATA-FOLDER APP-ID LOGS
//
// DATA-FOLDER becomes XDG_DATA_HOME (before any thread exists); APP-ID is the app's identifier, which
// names its default keychain; LOGS is "sink" (every line of the SDK to standard output as
// "log <level> <line>"), "silent" (the SDK logs nothing anywhere) or "default".
// Commands on standard input, one a line, each answered with one line on standard output:
//   enroll            -> "enrollment: <status>"
//   enroll <port>     -> "enrollment: <status>"   (against https://127.0.0.1:<port>, where nothing listens)
//   native <session>  -> "authorization: <status>"        (the person taps Confirm)
//   module <session>  -> "module authorization: <status> payments <n>"  (the cross-platform module
//                        approves with a PIN of the length asked; n: payments it was shown)
#include <stdlib.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include <qor/KivAbstractCore/KivData.h>
#include <qor/KivAbstractCore/NativeHandler.h>
#include <qor/KivAbstractCore/Parcel.h>
#include <qor/platform/AppInfo.h>
#include <qor/platform/SystemLog.h>
#include <qor/platform/http/URLSession.h>
#include <qor/platform/security/TrustStore.h>
#include <qor/platform/ui/Interaction.h>
#include <qor/platform/ui/ViewController.h>
#include <qor/platform/ui/Window.h>
#include <qor/sdk/QOR.h>

namespace {

std::mutex outputMutex;

// One line on standard output; the SDK's threads write here too, through the sink.
void say(const std::string& line) {
  std::lock_guard lock(outputMutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void installSink(const std::string& logs) {
  if (logs == "silent") platform::setSystemLogSink(platform::silentSystemLogSink());
  if (logs != "sink") return;
  platform::setSystemLogSink([](platform::LogLevel level, std::string_view message) {
    std::string line = std::string("log ") + platform::logLevelName(level) + " ";
    for (char c : message) line += c == '\n' ? std::string("\\n") : std::string(1, c);
    say(line);
  });
}

// The cross-platform module: it answers every transaction it is shown with a PIN of the length the
// transaction asks for, once the bridge has attached its view.
class HostModule final : public qor::KivApi, public std::enable_shared_from_this<HostModule> {
 public:
  size_t paymentsShown() const { return payments_; }

  void buildUIWithParcel(std::shared_ptr<qor::Parcel> parcel) override {
    const auto packed = platform::Json::parse(parcel ? parcel->pack() : std::string(), nullptr, false);
    const auto* text = packed.is_object() && packed.contains("data") ? &packed["data"]["uiJsonProperties"] : nullptr;
    const auto ui = text && text->is_string() ? platform::Json::parse(text->get<std::string>(), nullptr, false)
                                              : platform::Json();
    payments_ = 0;
    size_t pinLength = 4;
    if (ui.is_object()) {
      if (ui.contains("argGuiData") && ui["argGuiData"].contains("payments")) payments_ = ui["argGuiData"]["payments"].size();
      if (ui.contains("pinLength") && ui["pinLength"].is_number_unsigned()) pinLength = ui["pinLength"].get<size_t>();
    }
    pin_ = std::string(pinLength, '7');
    approve();
  }
  void attachViewWithKivData(std::shared_ptr<qor::KivData> kivData) override {
    handler_ = kivData ? kivData->nativeHandler() : nullptr;
    platform::MainQueue::shared()->post([self = shared_from_this()] {
      if (self->handler_) self->handler_->onScreenReady();
    });
  }
  void displayUIWithParcel(std::shared_ptr<qor::Parcel>) override {}
  void prepareWithFlutterEngineDependency(std::shared_ptr<qor::FlutterEngineDependency>) override {}
  void prepareWithFlutterEngineDependency(std::shared_ptr<qor::FlutterEngineDependency>,
                                          std::shared_ptr<qor::CustomFontConfig>) override {}
  void hideUI() override {}
  void showTransactionApprovedScreen() override {}
  void showTransactionDeclinedScreen() override {}
  void showProgressScreen() override {}
  void hideProgressScreen() override {}
  bool isKivReady() override { return true; }

 private:
  void approve() {
    platform::MainQueue::shared()->post([self = shared_from_this()] {
      if (self->handler_) self->handler_->approveTransactionWithData(platform::SecretBytes::takeFrom(std::string(self->pin_)));
    });
  }
  std::shared_ptr<qor::NativeHandler> handler_;
  std::string pin_;
  size_t payments_ = 0;
};

// The person at the phone: once a screen of the SDK with a button of that title is on top and its
// presentation has ended, tap it.
void tapOnceShown(const std::shared_ptr<platform::ViewController>& appScreen, const std::string& title,
                  const std::optional<qor::QORStatus>& finished) {
  auto shown = [&] {
    auto top = platform::topPresentedViewController();
    return top && top != appScreen && top->isAppeared() && top->window() &&
           !top->window()->isTransitionInProgress() && platform::findButtonWithTitle(top->view(), title);
  };
  platform::MainQueue::shared()->runUntil([&] { return finished.has_value() || shown(); }, platform::seconds(60));
  if (!finished && shown()) platform::tapButtonWithTitle(title);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: host_logs_store_app SERVER-URL SERVER-KEY CA.pem DATA-FOLDER APP-ID sink|silent|default\n";
    return 2;
  }
  const std::string host = argv[1], serverKey = argv[2], caFile = argv[3], appId = argv[5];
  // No thread exists yet. The keychain is the app's default one, whatever the test's environment says.
  ::setenv("XDG_DATA_HOME", argv[4], 1);
  ::unsetenv("QOR_KEYCHAIN_PATH");
  installSink(argv[6]);
  platform::AppInfo::setValue("CFBundleIdentifier", appId);
  if (!platform::URLSession::shared()->addTrustAnchorCertificates(caFile) ||
      !platform::TrustStore::addTestAnchorsFromFile(caFile)) {
    std::cerr << "no PEM certificate in " << caFile << "\n";
    return 2;
  }
  auto appScreen = std::make_shared<platform::ViewController>();
  auto window = std::make_shared<platform::Window>();
  window->setRootViewController(appScreen);
  window->makeKeyAndVisible();
  auto mainQueue = platform::MainQueue::shared();
  auto module = std::make_shared<HostModule>();
  auto settle = [&] {
    mainQueue->runUntil([&] { return platform::topPresentedViewController() == appScreen &&
                                     !window->isTransitionInProgress(); }, platform::seconds(10));
  };

  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream command(line);
    std::string verb;
    int64_t session = 0;
    command >> verb >> session;
    std::optional<qor::QORStatus> status;
    if (verb == "enroll") {
      qor::QORModule::updateDeviceToken(std::string("push-token-") + appId);
      const std::string server = session ? "https://127.0.0.1:" + std::to_string(session) : host;
      qor::QORModule::startEnrollmentWithHost(server, false, "installation-" + appId,
                                              qor::DefaultResourceProvider::create(), serverKey,
                                              [&](qor::QORStatus s) { status = s; });
      mainQueue->runUntil([&] { return status.has_value(); }, platform::seconds(90));
      settle();
      say("enrollment: " + (status ? std::to_string(*status) : std::string("none")));
    } else if (verb == "native") {
      qor::QORModule::startAuthorizationWithTheme(
          nullptr, session, qor::DefaultResourceProvider::create(), nullptr,
          [&](bool, qor::QORStatus s, std::shared_ptr<qor::TransactionInfo>) { status = s; });
      tapOnceShown(appScreen, "Confirm", status);
      mainQueue->runUntil([&] { return status.has_value(); }, platform::seconds(90));
      settle();
      say("authorization: " + (status ? std::to_string(*status) : std::string("none")));
    } else if (verb == "module") {
      qor::QORModule::update(module);
      qor::QORModule::startAuthorizationWithTheme(nullptr, session, [&](bool, qor::QORStatus s) { status = s; });
      mainQueue->runUntil([&] { return status.has_value(); }, platform::seconds(90));
      say("module authorization: " + (status ? std::to_string(*status) : std::string("none")) + " payments " +
          std::to_string(module->paymentsShown()));
    } else {
      say("unknown command: " + line);
    }
  }
  return 0;
}
