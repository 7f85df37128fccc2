// A real run's secrets must be gone from the process's memory one second after each completion:
// enrollment, re-enrollment, then authorizations by confirm, PIN (plain), PIN under the transaction's
// PIN key and biometrics, against the reference server over HTTPS and over WSS. The presenters and
// controllers stay alive across each scan, as a host app keeps them for a while after a decision.
//
// The secrets come from the server (the keys it shared, each storage key, the PIN it opened) and
// from the run's keychain file (the utility key, the key stores, which the server opens). Allowed
// copies: what libcurl allocated (its allocations are placed in a region of their own), the
// keychain's SQLite page cache and SQLite's other allocations (placed in two more). Every other
// copy is reported with its secret's name, its form and the mapping it lies in.
//
// The program binds its symbols at load (see its CMakeLists.txt): the first call of a lazily bound
// function saves every vector register on the stack, a copy that no code of ours made.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qor/common/storage/QORCommonData.h"
#include "qor/platform/AppInfo.h"
#include "qor/platform/Base64.h"
#include "qor/platform/Bytes.h"
#include "qor/platform/Queue.h"
#include "qor/platform/Random.h"
#include "qor/platform/UUID.h"
#include "qor/platform/devices/SimulatedBiometrics.h"
#include "qor/platform/devices/UNUserNotificationCenter.h"
#include "qor/platform/http/URLSession.h"
#include "qor/platform/keychain/Keychain.h"
#include "qor/platform/security/TrustStore.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/Window.h"
#include "qor/sdk/QOR.h"
#include "tests/http/support/RefServer.h"
#include "tests/support/MemoryScan.h"
#include "tests/support/TestSupport.h"
#include "tools/demo/DemoBackend.h"
#include "qor/ui/controls/QORApprovalViewController.h"
#include "qor/ui/pin/QORPinViewController.h"

namespace qortest {
namespace {

using qor::QORModule;
using qor::QORStatus;

constexpr const char* kPin = "4827";  // read-only data: never found in a writable mapping

// A region that never reuses what it hands out; what lives there is told apart by address.
class Region {
 public:
  explicit Region(size_t size) : size_(size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
#if defined(__SANITIZE_ADDRESS__)
    // What lives here points at the library's heap objects: the leak checker must see it.
    if (base_) __lsan_register_root_region(base_, size_);
#endif
  }
  void* allocate(size_t n) {
    std::lock_guard lock(mutex_);
    const size_t at = (used_ + 15) & ~size_t{15};
    if (!base_ || at + n + 16 > size_) return nullptr;
    used_ = at + n + 16;
    std::memcpy(base_ + at, &n, sizeof n);
    return base_ + at + 16;
  }
  void* reallocate(void* p, size_t n) {
    void* q = allocate(n);
    if (p && q) std::memcpy(q, p, std::min(n, sizeOf(p)));
    return q;
  }
  static size_t sizeOf(const void* p) {
    size_t n;
    std::memcpy(&n, static_cast<const uint8_t*>(p) - 16, sizeof n);
    return n;
  }
  bool contains(uintptr_t address) const {
    const auto b = reinterpret_cast<uintptr_t>(base_);
    return address >= b && address < b + size_;
  }
  uint8_t* base() const { return base_; }
  size_t size() const { return size_; }

 private:
  std::mutex mutex_;
  uint8_t* base_ = nullptr;
  size_t size_;
  size_t used_ = 0;
};

// libcurl's allocations, in a region of their own: libcurl is not ours to wipe.
Region& curlRegion() {
  static Region region(256u << 20);
  return region;
}
void* curlMalloc(size_t n) { return curlRegion().allocate(n); }
void curlFree(void*) {}
void* curlRealloc(void* p, size_t n) { return curlRegion().reallocate(p, n); }
char* curlStrdup(const char* s) {
  const size_t n = std::strlen(s) + 1;
  auto* q = static_cast<char*>(curlMalloc(n));
  if (q) std::memcpy(q, s, n);
  return q;
}
void* curlCalloc(size_t count, size_t n) {
  void* q = curlMalloc(count * n);
  if (q) std::memset(q, 0, count * n);
  return q;
}

// The keychain's page cache, where SQLite keeps the rows it read.
Region& pageCacheRegion() {
  static Region region(16u << 20);
  return region;
}

// SQLite's own allocations (the records it builds, the rows it reads, its statements), as an
// application may place them: SQLite is not ours to wipe either. What the keychain hands SQLite
// from its own buffers stays in the ordinary heap, where it is judged.
Region& sqliteRegion() {
  static Region region(256u << 20);
  return region;
}
void* sqliteMalloc(int n) { return sqliteRegion().allocate(static_cast<size_t>(n)); }
void sqliteFree(void*) {}
void* sqliteRealloc(void* p, int n) { return sqliteRegion().reallocate(p, static_cast<size_t>(n)); }
int sqliteSize(void* p) { return p ? static_cast<int>(Region::sizeOf(p)) : 0; }
int sqliteRoundup(int n) { return (n + 7) & ~7; }
int sqliteInit(void*) { return SQLITE_OK; }
void sqliteShutdown(void*) {}

// The places above must be set before libcurl and SQLite start; false when either had started.
bool placeLibraryMemoryOnce(std::string& why) {
  if (curl_global_init_mem(CURL_GLOBAL_DEFAULT, curlMalloc, curlFree, curlRealloc, curlStrdup, curlCalloc) != CURLE_OK) {
    why = "libcurl's allocator could not be set";
    return false;
  }
  static const sqlite3_mem_methods sqliteMethods{sqliteMalloc, sqliteFree,   sqliteRealloc,  sqliteSize,
                                                 sqliteRoundup, sqliteInit, sqliteShutdown, nullptr};
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &sqliteMethods) != SQLITE_OK) {
    why = "SQLite had started before its allocator could be placed";
    return false;
  }
  int header = 0;
  sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header);
  const int slot = 4096 + header;
  auto& region = pageCacheRegion();
  if (sqlite3_config(SQLITE_CONFIG_PAGECACHE, region.base(), slot, static_cast<int>(region.size() / slot)) != SQLITE_OK) {
    why = "SQLite had started before its page cache could be placed";
    return false;
  }
  return true;
}

bool placeLibraryMemory(std::string& why) {
  static std::string failure;
  static const bool placed = placeLibraryMemoryOnce(failure);
  why = failure;
  return placed;
}

// Each keychain item's data, read into the scanner's arena, by account.
std::map<std::string, std::span<uint8_t>> keychainItems(const std::string& path, MemoryScan& scan) {
  std::map<std::string, std::span<uint8_t>> items;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return items;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT account, data FROM genp", -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* account = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 1));
      const int size = sqlite3_column_bytes(statement, 1);
      if (!account || size <= 0) continue;
      auto copy = scan.scratch(static_cast<size_t>(size));
      std::memcpy(copy.data(), data, copy.size());
      items[account] = copy;
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return items;
}

// One DER element, read in place: its tag and its content; the span moves past it.
std::optional<std::pair<uint8_t, std::span<const uint8_t>>> readDer(std::span<const uint8_t>& rest) {
  if (rest.size() < 2) return std::nullopt;
  const uint8_t tag = rest[0];
  size_t length = rest[1];
  size_t offset = 2;
  if (length & 0x80) {
    const size_t count = length & 0x7F;
    if (count == 0 || count > 4 || rest.size() < 2 + count) return std::nullopt;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = length << 8 | rest[2 + i];
    offset = 2 + count;
  }
  if (rest.size() - offset < length) return std::nullopt;
  auto content = rest.subspan(offset, length);
  rest = rest.subspan(offset + length);
  return std::pair{tag, content};
}

// The private numbers of an RSA key in DER (PKCS #8 or PKCS #1), as big-endian bytes without a
// sign byte, into the arena. Read in place, not by a library: a library's decoder leaves freed
// copies of the key behind, which the scan would then find.
std::vector<std::pair<std::string, std::span<uint8_t>>> rsaNumbers(std::span<const uint8_t> der, MemoryScan& scan) {
  std::vector<std::pair<std::string, std::span<uint8_t>>> out;
  auto top = readDer(der);
  if (!top || top->first != 0x30) return out;
  auto fields = top->second;
  if (!readDer(fields)) return out;  // the version
  std::span<const uint8_t> rsa = top->second;
  if (!fields.empty() && fields[0] == 0x30) {  // PKCS #8: the algorithm, then the key in an octet string
    readDer(fields);
    auto octets = readDer(fields);
    if (!octets || octets->first != 0x04) return out;
    auto inner = octets->second;
    auto sequence = readDer(inner);
    if (!sequence || sequence->first != 0x30) return out;
    rsa = sequence->second;
  }
  std::vector<std::span<const uint8_t>> integers;
  while (!rsa.empty() && integers.size() < 6) {
    auto element = readDer(rsa);
    if (!element || element->first != 0x02) return out;
    integers.push_back(element->second);
  }
  if (integers.size() < 6) return out;  // version, n, e, d, p, q
  const std::pair<const char*, size_t> positions[] = {{"d", 3}, {"p", 4}, {"q", 5}};
  for (const auto& [name, index] : positions) {
    auto number = integers[index];
    while (number.size() > 1 && number[0] == 0) number = number.subspan(1);
    auto bytes = scan.scratch(number.size());
    std::memcpy(bytes.data(), number.data(), number.size());
    out.emplace_back(name, bytes);
  }
  return out;
}

// The thread whose stack lies in a mapping ("thread <name>"), or empty: a blocked thread's stack
// pointer is the next-to-last field of its /proc syscall line.
std::string threadOwning(uintptr_t address, const std::string& mapping) {
  const auto dash = mapping.find('-');
  const uintptr_t begin = std::stoull(mapping.substr(0, dash), nullptr, 16);
  const uintptr_t end = std::stoull(mapping.substr(dash + 1), nullptr, 16);
  if (address < begin || address >= end) return {};
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream syscall(task.path() / "syscall");
    std::vector<std::string> fields;
    for (std::string f; syscall >> f;) fields.push_back(f);
    if (fields.size() < 3) continue;
    const uintptr_t sp = std::stoull(fields[fields.size() - 2], nullptr, 16);
    if (sp < begin || sp >= end) continue;
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    return "thread " + name;
  }
  return {};
}

enum class Transport { https, wss };

struct Finding {
  std::string flow;
  SecretHit hit;
};

class RealRunScan : public testing::TestWithParam<Transport> {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(placeLibraryMemory(why)) << why;
    keychainPath_ = dir_.path() / "keychain.sqlite";
    platform::Keychain::setShared(platform::Keychain::openFile(keychainPath_.string()));
    server_ = std::make_unique<RefServer>();
    ASSERT_TRUE(server_->running());
    platform::URLSession::shared()->addTrustAnchorCertificates(server_->caPath());
    platform::TrustStore::addTestAnchorsFromFile(server_->caPath());
    platform::SimulatedBiometrics::reset();
    platform::UNUserNotificationCenter::setSimulatedSettings({});
    platform::AppInfo::setValue(qor::faceIdUsageDescriptionKey, "Approve payments with Face ID");
    QORModule::updateDeviceToken(std::string("push-") + platform::uuidString());
    if (GetParam() == Transport::wss) qor::QORCommonData::setWebSocketHost(server_->webSocketURL());
    window_ = std::make_unique<platform::HeadlessWindow>();
    installationId_ = platform::uuidString();

    // The mask the server XORs its secrets with, and the controls, live in the arena.
    mask_ = scan_.scratch(32);
    ASSERT_TRUE(platform::secureRandomFill(mask_.data(), mask_.size()));
    auto present = scan_.scratch(32);
    ASSERT_TRUE(platform::secureRandomFill(present.data(), present.size()));
    heldByTest_.assign(present.begin(), present.end());  // a live plain string: must be found
    scan_.add("control: held by the test", present);
    auto absent = scan_.scratch(32);
    ASSERT_TRUE(platform::secureRandomFill(absent.data(), absent.size()));
    scan_.add("control: never placed", absent);
  }

  void TearDown() override {
    window_.reset();
    platform::MainQueue::shared()->clear();
  }

  // Answers every native screen and biometric prompt until `done`.
  void answerScreensUntil(const std::function<bool()>& done) {
    auto main = platform::MainQueue::shared();
    const auto deadline = platform::Clock::now() + platform::seconds(60);
    std::weak_ptr<platform::ViewController> answered;
    while (!done() && platform::Clock::now() < deadline) {
      main->runFor(platform::seconds(0.02));
      if (!platform::SimulatedBiometrics::openPrompts().empty()) {
        platform::SimulatedBiometrics::answerPrompt(platform::BiometricAnswer::success());
        continue;
      }
      auto top = platform::topPresentedViewController();
      if (!top || top == answered.lock() || !top->isAppeared()) continue;
      if (auto window = top->window(); !window || window->isTransitionInProgress()) continue;
      if (auto pin = std::dynamic_pointer_cast<qor::QORPinViewController>(top)) {
        answered = top;
        char digit[2] = {0, 0};
        for (const char* c = kPin; *c; ++c) {
          digit[0] = *c;
          platform::tap(platform::findButtonWithTitle(pin->keyboard(), digit));
        }
        digit[0] = 0;
        platform::tap(pin->confirmButton());
      } else if (auto approval = std::dynamic_pointer_cast<qor::QORApprovalViewController>(top)) {
        answered = top;
        platform::tap(approval->confirmButton());
      }
    }
  }

  void enroll(const std::string& flow) {
    std::optional<QORStatus> status;
    QORModule::startEnrollmentWithHost(server_->host(), true, installationId_, nullptr, server_->pubVtnBase64(),
                                       [&](QORStatus s) { status = s; });
    platform::MainQueue::shared()->runUntil([&] { return status.has_value(); }, platform::seconds(60));
    ASSERT_EQ(status, std::optional<QORStatus>(qor::QORStatusSuccess)) << flow;
    scanAfter(flow);
  }

  void authorize(const std::string& flow, const std::string& kind, bool withPinKey = true) {
    std::string error;
    const auto sessionId = demo::DemoBackend(server_->host()).requestTransaction(installationId_, kind, error);
    ASSERT_TRUE(sessionId) << error;
    if (!withPinKey) server_->script({{{"type", 103}, {"codeBlockRemove", {"argCustomEncryptionPinKey"}}}});
    auto completion = std::make_shared<std::optional<QORStatus>>();
    // The host keeps the summary, as an app shows it after the completion.
    QORModule::startAuthorizationWithTheme(qor::QORTheme::create("Bank"), *sessionId, nullptr, nullptr,
                                           [completion, this](bool, QORStatus s, std::shared_ptr<qor::TransactionInfo> info) {
                                             *completion = s;
                                             summaries_.push_back(std::move(info));
                                           });
    answerScreensUntil([&] { return completion->has_value(); });
    ASSERT_EQ(*completion, std::optional<QORStatus>(qor::QORStatusSuccess)) << flow;
    scanAfter(flow);
  }

  // One second after the completion: gathers the secrets known so far, then scans.
  void scanAfter(const std::string& flow) {
    platform::MainQueue::shared()->runFor(platform::seconds(1));
    gatherKeychainSecrets();
    gatherServerSecrets();
    MemoryScan::wipeStackBelow();  // the test's own calls (the PIN typed, the secrets unmasked)
    const auto hits = scan_.scan();
    bool presentFound = false;
    for (const auto& hit : hits) {
      if (hit.name == "control: held by the test") {
        presentFound = true;
        continue;
      }
      EXPECT_NE(hit.name, "control: never placed") << hit.mapping;
      if (curlRegion().contains(hit.address)) {
        ++allowed_["libcurl's buffers"];
      } else if (pageCacheRegion().contains(hit.address)) {
        ++allowed_["keychain page cache"];
      } else if (sqliteRegion().contains(hit.address)) {
        ++allowed_["SQLite's heap"];
      } else {
        auto found = hit;
        if (const auto owner = threadOwning(hit.address, hit.mapping); !owner.empty()) found.mapping += " (" + owner + ")";
        findings_.push_back({flow, std::move(found)});
      }
    }
    EXPECT_TRUE(presentFound) << flow << ": the positive control was not found";
    flows_.push_back(flow);
  }

  void gatherKeychainSecrets() {
    auto items = keychainItems(keychainPath_.string(), scan_);
    if (flows_.empty()) {
      std::cout << "keychain items:";
      for (const auto& [account, data] : items) std::cout << " " << account << " (" << data.size() << " bytes)";
      std::cout << "\n";
    }
    // A re-enrollment stores a new utility key; each one is searched from then on.
    if (auto it = items.find("utilityPrivateKey"); it != items.end() && !sameBytes(it->second, utilityKey_)) {
      const std::string name = "utility private key " + std::to_string(++utilityKeys_);
      utilityKey_ = it->second;
      addOnce(name + " (DER as stored)", it->second);
      for (const auto& [number, bytes] : rsaNumbers(it->second, scan_)) addOnce(name + " (" + number + ")", bytes);
    }
    // Each stored key store, current and kept, goes to the server, which opens it (sealed bytes only).
    for (const auto& [record, session] : {std::pair{"sensitiveDataEncrypted", "skSessionEncrypted"},
                                          std::pair{"sensitiveDataEncryptedKept", "skSessionEncryptedKept"}}) {
      auto r = items.find(record);
      auto s = items.find(session);
      if (r == items.end() || s == items.end()) continue;
      auto answer = server_->command({{"cmd", "openKeyStore"}, {"installationId", installationId_},
                                      {"skSession", platform::base64Encode(platform::Bytes(s->second.begin(), s->second.end()))},
                                      {"sensitiveData", platform::base64Encode(platform::Bytes(r->second.begin(), r->second.end()))}});
      if (!answer.value("ok", false)) std::cout << "  (key store " << record << ": " << answer.dump() << ")\n";
    }
  }

  void gatherServerSecrets() {
    auto answer = server_->command({{"cmd", "secrets"},
                                    {"mask", platform::base64Encode(platform::Bytes(mask_.begin(), mask_.end()))}});
    ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
    for (const auto& secret : answer["secrets"]) {
      const std::string name = secret.value("name", "");
      auto masked = platform::base64Decode(secret.value("value", ""));
      if (!masked || masked->empty() || added_.count(name)) continue;
      auto plain = scan_.scratch(masked->size());
      for (size_t i = 0; i < plain.size(); ++i) plain[i] = (*masked)[i] ^ mask_[i % mask_.size()];
      addOnce(name, plain);
    }
  }

  static bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
  }

  void addOnce(const std::string& name, std::span<const uint8_t> secret) {
    if (!added_.insert(name).second) return;
    scan_.add(name, secret);
  }

  void report() {
    std::cout << "secrets searched: " << added_.size() << " (after " << flows_.size() << " flows):";
    for (const auto& name : added_) std::cout << " [" << name << "]";
    std::cout << "\n";
    for (const auto& [where, count] : allowed_) std::cout << "allowed: " << count << " hits in " << where << "\n";
    std::map<std::string, std::set<std::string>> bySecret;
    for (const auto& f : findings_) {
      bySecret[f.hit.name].insert(f.flow + ": " + secretFormName(f.hit.form) + " in " + f.hit.mapping);
    }
    std::cout << "secrets found: " << bySecret.size() << "\n";
    for (const auto& [name, places] : bySecret) {
      std::cout << "  " << name << "\n";
      for (const auto& p : places) std::cout << "      " << p << "\n";
    }
  }

  MemoryScan scan_{64u << 20};
  TempDir dir_;
  std::filesystem::path keychainPath_;
  std::unique_ptr<RefServer> server_;
  std::unique_ptr<platform::HeadlessWindow> window_;
  std::string installationId_;
  std::span<uint8_t> mask_;
  std::span<uint8_t> utilityKey_;  // the last one stored, in the arena
  int utilityKeys_ = 0;
  std::string heldByTest_;
  std::set<std::string> added_;
  std::vector<std::shared_ptr<qor::TransactionInfo>> summaries_;
  std::vector<std::string> flows_;
  std::map<std::string, size_t> allowed_;
  std::vector<Finding> findings_;
};

TEST_P(RealRunScan, NoSecretOfTheRunStaysInMemoryAfterItsCompletion) {
  enroll("enrollment");
  enroll("re-enrollment");
  authorize("confirm", "confirm");
  authorize("PIN", "pin", false);
  authorize("PIN under the transaction's PIN key", "pin");
  authorize("biometrics", "biometric");
  report();
  EXPECT_TRUE(findings_.empty()) << findings_.size() << " copies of the run's secrets found (listed above)";
}

INSTANTIATE_TEST_SUITE_P(Transports, RealRunScan, testing::Values(Transport::https, Transport::wss),
                         [](const auto& p) { return p.param == Transport::https ? "HTTPS" : "WSS"; });

}  // namespace
}  // namespace qortest
