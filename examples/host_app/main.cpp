// A host app built against the installed SDK, whole: it enrolls against a server and authorizes every
// session identifier it is handed, one a line on standard input (what a push would carry). The README
// quotes it between the markers below; tests/install builds it and runs it against the reference
// server.
//
//   host_app_example SERVER-URL SERVER-KEY-BASE64 CA.pem
//
// It exits 0 when the enrollment and every authorization ended with status 1, else 1 (2 for bad
// arguments).
// README snippet begins
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <qor/platform/AppInfo.h>               // the app's identifier
#include <qor/platform/http/URLSession.h>       // HTTPS trust: addTrustAnchorCertificates
#include <qor/platform/keychain/Keychain.h>     // the keychain's file
#include <qor/platform/security/TrustStore.h>   // WebSocket trust: addTestAnchorsFromFile
#include <qor/platform/ui/Interaction.h>        // the person's taps on the headless screens
#include <qor/platform/ui/ViewController.h>
#include <qor/platform/ui/Window.h>
#include <qor/sdk/QOR.h>                        // QORModule, statuses, themes, providers, the main queue

namespace {

std::string statusText(qor::QORStatus status) {
  // StatusToString has a name for 0 to 64 only, and gaps: check both before reading it.
  const char* name = status >= 0 && static_cast<size_t>(status) < qor::kQORStatusNameCount
                         ? qor::StatusToString[static_cast<size_t>(status)]
                         : nullptr;
  return std::to_string(status) + " (" + (name ? name : "no name") + ")";
}

// The person at the phone, played here since the screens are headless: once a screen of the SDK with
// a button of that title is on top and its presentation has ended, tap the button. Before the
// presentation ends a tap does nothing (platform::TapResult::inTransition).
void tapOnceShown(const std::shared_ptr<platform::ViewController>& appScreen, const std::string& title,
                  const std::optional<qor::QORStatus>& finished) {
  auto mainQueue = platform::MainQueue::shared();
  auto shown = [&] {
    auto top = platform::topPresentedViewController();
    return top && top != appScreen && top->isAppeared() && top->window() &&
           !top->window()->isTransitionInProgress() && platform::findButtonWithTitle(top->view(), title);
  };
  mainQueue->runUntil([&] { return finished.has_value() || shown(); }, platform::seconds(60));
  if (!finished && shown()) {
    std::cout << "tapping " << title << ": " << platform::tapResultName(platform::tapButtonWithTitle(title)) << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: host_app_example SERVER-URL SERVER-KEY-BASE64 CA.pem (session identifiers on standard input)\n";
    return 2;
  }
  const std::string host = argv[1], serverKey = argv[2], caFile = argv[3];

  // The stand-ins: the app's identifier names its own default keychain file (under
  // $XDG_DATA_HOME or ~/.local/share); this example keeps its items in a scratch file instead, so
  // that every run starts unenrolled. Both are set before the first call of the SDK. HTTPS and
  // WebSocket trust the server's CA besides the system's store.
  platform::AppInfo::setValue(platform::Keychain::kAppIdentifierKey, std::string("com.example.hostapp"));
  char folder[] = "/tmp/qor-example-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  auto finish = [&](int exitStatus) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return exitStatus;
  };
  platform::Keychain::setShared(platform::Keychain::openFile(std::string(folder) + "/keychain.sqlite"));
  if (!platform::URLSession::shared()->addTrustAnchorCertificates(caFile) ||
      !platform::TrustStore::addTestAnchorsFromFile(caFile)) {
    std::cerr << "no PEM certificate in " << caFile << "\n";
    return finish(2);
  }

  // The app's own screen: the SDK presents its screens over the key window's root view controller.
  auto appScreen = std::make_shared<platform::ViewController>();
  auto window = std::make_shared<platform::Window>();
  window->setRootViewController(appScreen);
  window->makeKeyAndVisible();
  auto mainQueue = platform::MainQueue::shared();

  // Once, with the push token (before enrollment; a new token on an enrolled device forgets it).
  qor::QORModule::updateDeviceToken(std::string("example-push-token"));

  // Once: the enrollment, shown over the app's screen. Every completion runs on the main queue,
  // which this thread runs until the completion has run.
  std::optional<qor::QORStatus> enrollment;
  qor::QORModule::startEnrollmentWithHost(host, /*invisibly=*/false, std::string("example-installation"),
                                          qor::DefaultResourceProvider::create(), serverKey,
                                          [&](qor::QORStatus s) { enrollment = s; });
  mainQueue->runUntil([&] { return enrollment.has_value(); }, platform::seconds(90));
  std::cout << "enrollment: " << (enrollment ? statusText(*enrollment) : "no status in 90 s") << std::endl;
  // Why a request failed is in the system log, on standard error ("QOR request failed: ...").
  if (enrollment != qor::QORStatusSuccess) return finish(1);
  // The enrollment screen closes after its completion; the app's screen is on top again once it has.
  mainQueue->runUntil([&] { return platform::topPresentedViewController() == appScreen &&
                                   !window->isTransitionInProgress(); }, platform::seconds(10));
  std::cout << "installation identifier: example-installation" << std::endl;

  // For every push: the session identifier it carries.
  bool allApproved = true;
  for (std::string line; std::getline(std::cin, line);) {
    const int64_t sessionId = std::atoll(line.c_str());
    std::optional<qor::QORStatus> authorization;
    qor::QORModule::startAuthorizationWithTheme(
        qor::QORTheme::create("Example Bank"), sessionId, /*resourceProvider=*/nullptr, /*loader=*/nullptr,
        [&](bool cancelled, qor::QORStatus status, std::shared_ptr<qor::TransactionInfo> info) {
          // On the main queue, once: declined or not, the final status, the transaction's summary.
          authorization = status;
          std::cout << "authorization " << (cancelled ? "declined" : "answered") << ", status " << statusText(status)
                    << (info ? ", " + std::to_string(info->payments().size()) + " payment(s)" : "") << std::endl;
        });
    tapOnceShown(appScreen, "Confirm", authorization);
    // A screen nobody answers never completes: the app bounds its wait itself.
    if (!mainQueue->runUntil([&] { return authorization.has_value(); }, platform::seconds(300))) {
      std::cout << "no answer within 300 s for session " << sessionId << std::endl;
    }
    allApproved = allApproved && authorization == qor::QORStatusSuccess;
  }

  return finish(allApproved ? 0 : 1);
}
// README snippet ends
