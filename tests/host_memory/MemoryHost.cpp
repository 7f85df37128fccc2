// A banking app's process around the SDK, in the ways it may use its own memory: SQLite of its own
// beside the keychain, an SQLite allocator of its own, and small thread stacks through real
// authorizations. Each mode ends with 0 when the host saw what it may expect, 1 (and a line on
// standard error) when not; a crash ends it by its signal.
//
//   sqlite-race <µs>             a host thread opens and queries its own database while the SDK opens
//                                and writes its keychain ($QOR_KEYCHAIN_PATH), starting <µs> later
//   own-allocator                the host installs a counting SQLite allocator before any SDK call;
//                                it must still be called once the SDK opened and wrote its keychain
//   flow <stack> <https|wss> <host> <CA file> <public key> <wss URL>
//                                every thread gets <stack> bytes of stack (the host's default for new
//                                threads, and the host thread that drives the SDK); an enrollment and
//                                two authorizations against the reference server
#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <qor/common/storage/QORCommonData.h>
#include <qor/platform/Bytes.h>
#include <qor/platform/Json.h>
#include <qor/platform/URL.h>
#include <qor/platform/URLRequest.h>
#include <qor/platform/http/URLSession.h>
#include <qor/platform/keychain/Keychain.h>
#include <qor/platform/security/TrustStore.h>
#include <qor/platform/ui/Interaction.h>
#include <qor/platform/ui/Window.h>
#include <qor/sdk/QOR.h>

namespace {

int failed(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

// The host's own use of SQLite: a database in memory, a table, a query.
bool hostQuery() {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open(":memory:", &db) == SQLITE_OK &&
            sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2); SELECT sum(x) FROM t;", nullptr,
                         nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The SDK opens its keychain (at the path of QOR_KEYCHAIN_PATH) and writes an item.
bool sdkOpensAndWritesKeychain() {
  platform::MainQueue::shared()->drain();
  qor::QORModule::isEnrolled();
  platform::KeychainItem item;
  item.service = "host-memory";
  item.account = "probe";
  item.data = {1, 2, 3};
  auto keychain = platform::Keychain::shared();
  return keychain && keychain->add(item) == platform::errSecSuccess;
}

// The host thread starts SQLite `delay` after the SDK's first keychain call, so that runs with
// different delays meet the SDK at different points of its opening.
int sqliteRace(std::chrono::microseconds delay) {
  std::atomic<bool> go{false};
  bool hostOk = false;
  std::thread host([&] {
    while (!go.load()) {
    }
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < delay) {
    }
    hostOk = hostQuery();
  });
  go = true;
  const bool sdkOk = sdkOpensAndWritesKeychain();
  host.join();
  if (!hostOk) return failed("the host's own database failed");
  if (!sdkOk) return failed("the SDK's keychain write failed");
  return 0;
}

// The host's allocator: SQLite's own, counted.
sqlite3_mem_methods defaultMethods;
std::atomic<long> allocations{0};
void* countedMalloc(int n) {
  ++allocations;
  return defaultMethods.xMalloc(n);
}
void* countedRealloc(void* p, int n) {
  ++allocations;
  return defaultMethods.xRealloc(p, n);
}

int ownAllocator() {
  if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &defaultMethods) != SQLITE_OK) return failed("no default allocator");
  sqlite3_mem_methods counted = defaultMethods;
  counted.xMalloc = countedMalloc;
  counted.xRealloc = countedRealloc;
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &counted) != SQLITE_OK) return failed("the allocator was not taken");
  const long before = allocations.load();
  if (!sdkOpensAndWritesKeychain()) return failed("the SDK's keychain write failed");
  const long duringSdk = allocations.load() - before;
  if (!hostQuery()) return failed("the host's own database failed");
  const long afterSdk = allocations.load() - before - duringSdk;
  std::printf("allocations: %ld while the SDK opened and wrote its keychain, %ld by the host's query after it\n",
              duringSdk, afterSdk);
  if (duringSdk == 0 || afterSdk == 0) return failed("the host's allocator was not called");
  return 0;
}

// --- an enrollment and authorizations on small stacks ---------------------------------------------

struct Server {
  std::string host;
  std::string caPath;
  std::string publicKey;
  std::string webSocketURL;
};

bool runMainUntil(const std::function<bool()>& done) {
  return platform::MainQueue::shared()->runUntil(done, platform::seconds(60));
}

// The bank's backend asks the server for a transaction and hands its session identifier over.
std::optional<int64_t> requestTransaction(const Server& server, const std::string& installationId,
                                          const std::string& kind) {
  platform::URLRequest request(platform::URL::parse(server.host + "/demo/transaction"));
  request.setHTTPMethod("POST");
  request.setValue(std::string("application/json"), "Content-Type");
  const platform::Json body{{"installationId", installationId}, {"kind", kind}};
  request.setHTTPBody(platform::bytesFromString(body.dump()));
  auto answer = std::make_shared<std::optional<platform::Json>>();
  auto done = std::make_shared<std::atomic<bool>>(false);
  platform::URLSession::shared()
      ->dataTask(request,
                 [answer, done](platform::OptBytes data, std::optional<platform::HTTPURLResponse>,
                                std::optional<platform::Error>) {
                   if (data) *answer = platform::Json::parse(platform::stringFromBytes(*data), nullptr, false);
                   *done = true;
                 })
      ->resume();
  runMainUntil([&] { return done->load(); });
  if (!done->load() || !*answer || !(*answer)->contains("sessionId")) return std::nullopt;
  return (**answer)["sessionId"].get<int64_t>();
}

// Answers the approval screen as a person would, until `done`.
void answerUntil(const std::function<bool()>& done) {
  const auto deadline = platform::Clock::now() + platform::seconds(60);
  std::weak_ptr<platform::ViewController> answered;
  while (!done() && platform::Clock::now() < deadline) {
    platform::MainQueue::shared()->runFor(platform::seconds(0.02));
    auto top = platform::topPresentedViewController();
    if (!top || top == answered.lock() || !top->isAppeared()) continue;
    if (auto window = top->window(); !window || window->isTransitionInProgress()) continue;
    if (platform::tapButtonWithTitle("Confirm") == platform::TapResult::delivered) answered = top;
  }
}

int flow(const std::string& transport, const Server& server) {
  platform::MainQueue::shared()->drain();  // this thread is the host's main queue
  platform::HeadlessWindow window;
  platform::URLSession::shared()->addTrustAnchorCertificates(server.caPath);
  platform::TrustStore::addTestAnchorsFromFile(server.caPath);
  if (transport == "wss") qor::QORCommonData::setWebSocketHost(server.webSocketURL);
  qor::QORModule::updateDeviceToken(std::string("push-host-memory"));
  const std::string installationId = "host-memory-" + std::to_string(::getpid());

  std::optional<qor::QORStatus> enrolled;
  qor::QORModule::startEnrollmentWithHost(server.host, true, installationId, nullptr, server.publicKey,
                                          [&](qor::QORStatus s) { enrolled = s; });
  runMainUntil([&] { return enrolled.has_value(); });
  if (enrolled != qor::QORStatusSuccess) return failed("the enrollment did not succeed");

  for (const char* kind : {"confirm", "confirm"}) {
    const auto sessionId = requestTransaction(server, installationId, kind);
    if (!sessionId) return failed(std::string("no transaction of kind ") + kind);
    std::optional<qor::QORStatus> status;
    qor::QORModule::startAuthorizationWithTheme(qor::QORTheme::create("Bank"), *sessionId, nullptr, nullptr,
                                                [&](bool, qor::QORStatus s, std::shared_ptr<qor::TransactionInfo>) {
                                                  status = s;
                                                });
    answerUntil([&] { return status.has_value(); });
    if (status != qor::QORStatusSuccess) return failed(std::string("the authorization did not succeed: ") + kind);
  }
  // Connections end a little after their last use: the host lives on past that.
  platform::MainQueue::shared()->runFor(platform::seconds(3));
  std::printf("enrolled and authorized over %s\n", transport.c_str());
  return 0;
}

int smallStacks(size_t stackSize, const std::string& transport, const Server& server) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (pthread_attr_setstacksize(&attr, stackSize) != 0) return failed("stack size refused");
  // Threads the SDK starts get the host's default, as on a system whose default is small.
  if (pthread_setattr_default_np(&attr) != 0) return failed("default stack size refused");
  struct Run {
    std::string transport;
    Server server;
    int result = 1;
  } run{transport, server};
  pthread_t thread;
  const auto body = [](void* arg) -> void* {
    auto* r = static_cast<Run*>(arg);
    r->result = flow(r->transport, r->server);
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &run) != 0) return failed("no host thread");
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return run.result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "sqlite-race") return sqliteRace(std::chrono::microseconds(std::stoi(args[1])));
  if (args.size() == 1 && args[0] == "own-allocator") return ownAllocator();
  if (args.size() == 7 && args[0] == "flow") {
    return smallStacks(std::stoul(args[1]), args[2], Server{args[3], args[4], args[5], args[6]});
  }
  return failed("usage: sqlite-race <µs> | own-allocator | flow <stack bytes> <https|wss> <host> <CA file> <key> <wss URL>");
}
