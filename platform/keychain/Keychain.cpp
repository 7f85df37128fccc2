#include "qor/platform/keychain/Keychain.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "qor/platform/AppInfo.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/keychain/internal/KeychainPath.h"
#include "qor/platform/keychain/internal/SqliteDatabase.h"

namespace platform::inline qor_v2 {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS genp ("
    " service TEXT NOT NULL, account TEXT NOT NULL, sync INTEGER NOT NULL,"
    " label TEXT, accessibility TEXT, data BLOB NOT NULL,"
    " cdat REAL NOT NULL, mdat REAL NOT NULL,"
    " PRIMARY KEY (service, account, sync))";

double secondsSinceEpoch(WallTime time) { return std::chrono::duration<double>(time.time_since_epoch()).count(); }

WallTime wallTimeFromSeconds(double seconds) {
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds)));
}

// The WHERE clause of a query and the values to bind to it, in order. The texts point into the
// query, which outlives every statement it is bound to.
struct Filter {
  unsigned shape;  // which conditions the WHERE clause has (clauseOf gives its text)
  std::array<std::string_view, 3> texts;
  int textCount = 0;
  std::optional<int64_t> sync;
};

constexpr unsigned kShapes = 16;

// The clause for each combination of conditions, built once: a read then costs no text building.
const std::string& clauseOf(unsigned shape) {
  static const auto* clauses = [] {
    auto* made = new std::array<std::string, kShapes>;  // never destroyed: a read during exit stays safe
    for (unsigned each = 0; each < made->size(); ++each) {
      std::string& conditions = (*made)[each];
      auto add = [&](const char* condition) {
        conditions += conditions.empty() ? " WHERE " : " AND ";
        conditions += condition;
      };
      if (each & 1) add("service = ?");
      if (each & 2) add("account = ?");
      if (each & 4) add("accessibility = ?");
      if (each & 8) add("sync = ?");
    }
    return made;
  }();
  return (*clauses)[shape];
}

// The whole text of a read of one item's data, per shape: the read every request makes several
// times builds no text either.
const std::string& copyDataSql(const Filter& filter) {
  static const auto* texts = [] {
    auto* made = new std::array<std::string, kShapes>;  // never destroyed, as above
    for (unsigned shape = 0; shape < made->size(); ++shape) {
      (*made)[shape] = "SELECT data FROM genp" + clauseOf(shape) + " ORDER BY sync, service, account LIMIT 1";
    }
    return made;
  }();
  return (*texts)[filter.shape];
}

Filter filterFor(const KeychainQuery& query) {
  Filter f;
  const bool bySync = query.synchronizable != KeychainSynchronizable::Any;
  f.shape = (query.service ? 1u : 0u) | (query.account ? 2u : 0u) | (query.accessibility ? 4u : 0u) |
            (bySync ? 8u : 0u);
  if (query.service) f.texts[f.textCount++] = *query.service;
  if (query.account) f.texts[f.textCount++] = *query.account;
  if (query.accessibility) f.texts[f.textCount++] = *query.accessibility;
  if (bySync) f.sync = query.synchronizable == KeychainSynchronizable::Yes ? 1 : 0;
  return f;
}

// Binds the filter's values after the first `offset` parameters.
void bindFilter(sqlite::Statement& statement, const Filter& filter, int offset) {
  int index = offset;
  for (int i = 0; i < filter.textCount; ++i) statement.bindBorrowed(++index, filter.texts[i]);
  if (filter.sync) statement.bind(++index, *filter.sync);
}

// The query that addresses exactly this item.
KeychainQuery queryOf(const KeychainItem& item) {
  return {item.service, item.account, item.synchronizable ? KeychainSynchronizable::Yes : KeychainSynchronizable::No,
          item.accessibility};
}

// Makes the missing folders of the path, private to the user.
void makeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

// The flock of a lock file, held while its descriptor is open; the kernel drops it with the process.
class FileLock final : public KeychainLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock() override { ::close(fd_); }

 private:
  int fd_;
};

// The in-memory keychain's flag, cleared when the lock goes.
class FlagLock final : public KeychainLock {
 public:
  explicit FlagLock(std::shared_ptr<std::atomic<bool>> held) : held_(std::move(held)) {}
  ~FlagLock() override { held_->store(false); }

 private:
  std::shared_ptr<std::atomic<bool>> held_;
};

// What log lines call a keychain: "the file <path>", or the in-memory one (no path).
std::string describeStore(const std::string& path) {
  return path.empty() ? std::string("the in-memory keychain") : "the file " + path;
}

struct SharedState {
  std::mutex mutex;
  std::shared_ptr<Keychain> keychain;
};

SharedState& sharedState() {
  static auto* state = new SharedState;  // never destroyed: late users at exit stay safe
  return *state;
}

}  // namespace

namespace keychainpath {

std::optional<std::string> appFolderName(std::string_view identifier) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (size_t i = 0; i < identifier.size(); ++i) {
    const auto byte = static_cast<unsigned char>(identifier[i]);
    // Escaping '%' itself keeps two identifiers from ever naming one folder; a leading '.' is
    // escaped so that neither "." nor ".." (nor a hidden folder) can be named.
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '_' || (byte == '.' && i > 0);
    if (plain) {
      name.push_back(static_cast<char>(byte));
    } else {
      name += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  constexpr size_t kNameMax = 255;
  if (name.empty() || name.size() > kNameMax) return std::nullopt;
  return name;
}

std::optional<std::string> userDataFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return std::string(data);
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return std::string(h) + "/.local/share";
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    return std::string(pw->pw_dir) + "/.local/share";
  }
  return std::nullopt;
}

}  // namespace keychainpath

std::optional<std::string> Keychain::defaultPath() {
  const auto identifier = AppInfo::value(kAppIdentifierKey);
  const auto name = identifier ? keychainpath::appFolderName(*identifier) : std::nullopt;
  const auto folder = keychainpath::userDataFolder();
  if (!name || !folder) return std::nullopt;
  return *folder + "/" + *name + "/qor/keychain.sqlite";
}

namespace {

// Why the process keychain has no default file, for its one log line.
std::string noDefaultReason() {
  const auto identifier = AppInfo::value(Keychain::kAppIdentifierKey);
  std::string reason =
      !identifier ? std::string("the app has no identifier (app information \"") + Keychain::kAppIdentifierKey + "\")"
      : !keychainpath::appFolderName(*identifier) ? std::string("the app identifier is empty or too long")
                                                  : std::string("no folder (XDG_DATA_HOME, HOME)");
  return "keychain: no default file: " + reason + "; set the app identifier, or choose the file with " +
         "Keychain::setShared(Keychain::openFile(path)) or " + Keychain::kPathVariable;
}

// The file that every app shared before each had its own. It is never opened, moved or removed for
// an app: which app's enrollment it holds is not known. The line tells where it is.
void tellOfSharedFile(const std::optional<std::string>& path) {
  const auto folder = keychainpath::userDataFolder();
  if (!folder) return;
  const std::string shared = *folder + "/qor/keychain.sqlite";
  struct stat st {};
  if (::stat(shared.c_str(), &st) != 0 || (path && ::stat(path->c_str(), &st) == 0)) return;
  systemLog(LogLevel::warning,
            "keychain: " + shared + ", the file all apps shared, is not used; " +
                (path ? "this app's keychain is " + *path + " (move the file there"
                      : std::string("(set the app identifier and move the file to the app's folder")) +
                " to keep its enrollment)");
}

}  // namespace

std::shared_ptr<Keychain> Keychain::shared() {
  auto& state = sharedState();
  std::lock_guard lock(state.mutex);
  if (!state.keychain) {
    const char* variable = std::getenv(kPathVariable);
    auto path = variable && variable[0] ? std::optional<std::string>(variable) : defaultPath();
    if (!variable || !variable[0]) tellOfSharedFile(path);
    if (path) {
      state.keychain = openFile(std::move(*path));
    } else {
      systemLog(noDefaultReason());
      state.keychain = std::shared_ptr<Keychain>(new Keychain(Store::none, {}));
    }
  }
  return state.keychain;
}

void Keychain::setShared(std::shared_ptr<Keychain> keychain) {
  auto& state = sharedState();
  std::lock_guard lock(state.mutex);
  state.keychain = std::move(keychain);
}

std::shared_ptr<Keychain> Keychain::openFile(std::string path) {
  makeParentFolders(path);
  return std::shared_ptr<Keychain>(new Keychain(Store::file, std::move(path)));
}

std::shared_ptr<Keychain> Keychain::inMemory() { return std::shared_ptr<Keychain>(new Keychain(Store::memory, {})); }

Keychain::Keychain(Store store, std::string path) : store_(store), path_(std::move(path)) {
  std::lock_guard lock(mutex_);
  ensureOpen();
}

Keychain::~Keychain() = default;

OSStatus Keychain::ensureOpen() {
  if (db_) return errSecSuccess;
  if (store_ == Store::none) return errSecNotAvailable;
  OSStatus status = errSecSuccess;
  std::string error;
  const bool isFile = store_ == Store::file;
  auto db = sqlite::Database::open(isFile ? std::optional<std::string>(path_) : std::nullopt, status, error);
  // The busy wait comes first: switching to WAL and creating the table take locks that another
  // process may hold.
  for (const char* setup : {"PRAGMA busy_timeout = 5000", isFile ? "PRAGMA journal_mode = WAL" : "",
                            "PRAGMA synchronous = FULL", kSchema}) {
    if (!db || status != errSecSuccess) break;
    if (!*setup) continue;
    status = db->exec(setup);
    if (status != errSecSuccess) error = db->errorMessage();
  }
  if (status != errSecSuccess) {
    // Every call tries again; the same failure is logged once, not once per call.
    std::string failure = "keychain: cannot open " + describeStore(path_) + ": " + error;
    if (failure != lastOpenFailure_) systemLog(failure);
    lastOpenFailure_ = std::move(failure);
    return status;
  }
  lastOpenFailure_.clear();
  db_ = std::move(db);
  return errSecSuccess;
}

template <class Body>
OSStatus Keychain::writeLocked(Body&& body, const bool* injected) {
  if (OSStatus status = ensureOpen()) return status;
  sqlite::WriteTransaction transaction(*db_);
  OSStatus status = transaction.beginStatus();
  if (!status) status = body(secondsSinceEpoch(Clock::wallNow()));
  if (!status) status = transaction.commit();
  // Not finding or finding an item is an answer, not a failure. SQLite's text is read before the
  // transaction is rolled back, which would replace it.
  const bool byTest = injected && *injected;
  if (status && status != errSecItemNotFound && status != errSecDuplicateItem && !byTest) {
    systemLog("keychain: a write to " + describeStore(path_) + " failed: " + db_->errorMessage());
  }
  return status;
}

std::unique_ptr<KeychainLock> Keychain::tryLockExclusive(OSStatus* status) {
  OSStatus ignored = errSecSuccess;
  OSStatus& result = status ? *status : ignored;
  result = errSecSuccess;
  if (store_ == Store::none) {
    result = errSecNotAvailable;
    return nullptr;
  }
  if (store_ == Store::memory) {
    if (memoryLock_->exchange(true)) {
      result = errSecInteractionNotAllowed;
      return nullptr;
    }
    return std::make_unique<FlagLock>(memoryLock_);
  }
  // A file of its own, so that the lock never touches the store or SQLite's own locks; opened
  // anew each time, so that two keychain objects of one process contend like two processes.
  const std::string lockPath = path_ + "-lock";
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    systemLog("keychain: cannot open the lock file " + lockPath + ": " + std::strerror(errno));
    result = errSecNotAvailable;
    return nullptr;
  }
  sqlite::makePrivate(fd);  // O_CREAT's mode applies only to a file it makes
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return std::make_unique<FileLock>(fd);
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) {
    result = errSecInteractionNotAllowed;
  } else {
    systemLog("keychain: cannot lock " + lockPath + ": " + std::strerror(error));
    result = errSecNotAvailable;
  }
  return nullptr;
}

void Keychain::setFailureHook(FailureHook hook) {
  std::lock_guard lock(hookMutex_);
  hook_ = std::move(hook);
  failureArmed_ = hook_ || nextFailure_ != errSecSuccess;
}

void Keychain::failNextCall(OSStatus status) {
  std::lock_guard lock(hookMutex_);
  nextFailure_ = status;
  failureArmed_ = hook_ || nextFailure_ != errSecSuccess;
}

OSStatus Keychain::injectedFailure(KeychainOperation operation, const KeychainQuery& query) {
  if (!failureArmed_.load(std::memory_order_acquire)) return errSecSuccess;
  FailureHook hook;
  {
    std::lock_guard lock(hookMutex_);
    if (nextFailure_ != errSecSuccess) {
      failureArmed_ = static_cast<bool>(hook_);
      return std::exchange(nextFailure_, errSecSuccess);
    }
    hook = hook_;
  }
  return hook ? hook(operation, query) : errSecSuccess;
}

OSStatus Keychain::insertLocked(const KeychainItem& item, double now) {
  sqlite::Statement insert(*db_,
                           "INSERT INTO genp (service, account, sync, label, accessibility, data, cdat, mdat)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, std::string_view(item.service))
      .bind(2, std::string_view(item.account))
      .bind(3, int64_t{item.synchronizable})
      .bind(4, item.label)
      .bind(5, item.accessibility)
      .bind(6, item.data)
      .bind(7, now)
      .bind(8, now);
  insert.step();
  return insert.status();
}

OSStatus Keychain::updateLocked(const KeychainQuery& query, const KeychainChanges& changes, double now) {
  Filter filter = filterFor(query);
  std::string sql = "UPDATE genp SET mdat = ?";
  if (changes.data) sql += ", data = ?";
  if (changes.accessibility) sql += ", accessibility = ?";
  sqlite::Statement statement(*db_, sql + clauseOf(filter.shape));
  int index = 0;
  statement.bind(++index, now);
  if (changes.data) statement.bind(++index, *changes.data);
  if (changes.accessibility) statement.bind(++index, std::string_view(*changes.accessibility));
  bindFilter(statement, filter, index);
  statement.step();
  if (statement.status()) return statement.status();
  return db_->changes() == 0 ? errSecItemNotFound : errSecSuccess;
}

OSStatus Keychain::add(const KeychainItem& item) {
  if (OSStatus injected = injectedFailure(KeychainOperation::Add, queryOf(item))) return injected;
  std::lock_guard lock(mutex_);
  return writeLocked([&](double now) { return insertLocked(item, now); });
}

OSStatus Keychain::update(const KeychainQuery& query, const KeychainChanges& changes) {
  if (OSStatus injected = injectedFailure(KeychainOperation::Update, query)) return injected;
  std::lock_guard lock(mutex_);
  return writeLocked([&](double now) { return updateLocked(query, changes, now); });
}

OSStatus Keychain::saveAll(const std::vector<KeychainItem>& items, const std::vector<KeychainQuery>& removals) {
  return saveAllIfUnchanged({}, items, removals);
}

OSStatus Keychain::saveAllIfUnchanged(const std::vector<KeychainExpectation>& unchanged,
                                      const std::vector<KeychainItem>& items, const std::vector<KeychainQuery>& removals) {
  std::vector<OSStatus> injected;
  injected.reserve(items.size() + removals.size());
  for (const auto& item : items) injected.push_back(injectedFailure(KeychainOperation::Save, queryOf(item)));
  for (const auto& query : removals) injected.push_back(injectedFailure(KeychainOperation::Delete, query));
  std::lock_guard lock(mutex_);
  // An injected failure strikes when the batch reaches it: the changes before it are rolled back,
  // and nothing is logged, since SQLite did not fail.
  bool struck = false;
  auto changes = [&](double now) {
    // Read under the write transaction's lock, so nothing can change between the check and the write.
    for (const auto& expected : unchanged) {
      bool same = false;
      OSStatus read = errSecSuccess;
      readDataLocked(expected.query, 0, [&](size_t, OSStatus status, std::span<const uint8_t> data) {
        read = status == errSecItemNotFound ? errSecSuccess : status;
        same = status == errSecItemNotFound ? !expected.data
                                            : expected.data && std::ranges::equal(data, *expected.data);
      });
      if (read) return read;
      if (!same) {
        struck = true;  // a changed store is an answer, not a failure of SQLite to log
        return errKeychainChangedSinceRead;
      }
    }
    for (size_t i = 0; i < items.size(); ++i) {
      if (injected[i]) {
        struck = true;
        return injected[i];
      }
      KeychainQuery sameKey = queryOf(items[i]);
      sameKey.accessibility.reset();  // the item it replaces may have had another accessibility
      KeychainChanges replacement{items[i].data, items[i].accessibility};
      OSStatus status = updateLocked(sameKey, replacement, now);
      secureWipe(*replacement.data);  // the data is a secret; this copy goes unwiped otherwise
      if (status == errSecItemNotFound) status = insertLocked(items[i], now);
      if (status) return status;
    }
    for (size_t i = 0; i < removals.size(); ++i) {
      if (injected[items.size() + i]) {
        struck = true;
        return injected[items.size() + i];
      }
      int64_t removed = 0;
      if (OSStatus status = removeLocked(removals[i], removed)) return status;
    }
    return errSecSuccess;
  };
  return writeLocked(changes, &struck);
}

OSStatus Keychain::find(const KeychainQuery& query) {
  if (OSStatus injected = injectedFailure(KeychainOperation::CopyMatching, query)) return injected;
  std::lock_guard lock(mutex_);
  if (OSStatus status = ensureOpen()) return status;
  Filter filter = filterFor(query);
  sqlite::Statement statement(*db_, "SELECT 1 FROM genp" + clauseOf(filter.shape) + " LIMIT 1");
  bindFilter(statement, filter, 0);
  if (statement.step()) return errSecSuccess;
  return statement.status() ? statement.status() : errSecItemNotFound;
}

OSStatus Keychain::copyData(const KeychainQuery& query, Bytes& data) {
  if (OSStatus injected = injectedFailure(KeychainOperation::CopyMatching, query)) return injected;
  std::lock_guard lock(mutex_);
  if (OSStatus status = ensureOpen()) return status;
  return copyDataLocked(query, data);
}

std::vector<KeychainDataResult> Keychain::copyDataAll(const std::vector<KeychainQuery>& queries) {
  std::vector<KeychainDataResult> results(queries.size());
  readDataAll(queries, [&](size_t index, OSStatus status, std::span<const uint8_t> data) {
    results[index].status = status;
    if (!status) results[index].data.assign(data.begin(), data.end());
  });
  return results;
}

void Keychain::readDataAll(const std::vector<KeychainQuery>& queries, const DataReader& take) {
  // Injected failures are drawn before the lock, as for one read; only then is a list kept.
  std::vector<OSStatus> injected;
  if (failureArmed_.load(std::memory_order_acquire)) {
    injected.resize(queries.size());
    for (size_t i = 0; i < queries.size(); ++i) injected[i] = injectedFailure(KeychainOperation::CopyMatching, queries[i]);
  }
  const auto injectedAt = [&](size_t i) { return injected.empty() ? errSecSuccess : injected[i]; };
  std::lock_guard lock(mutex_);
  if (OSStatus status = ensureOpen()) {
    for (size_t i = 0; i < queries.size(); ++i) take(i, injectedAt(i) ? injectedAt(i) : status, {});
    return;
  }
  sqlite::ReadTransaction transaction(*db_);
  for (size_t i = 0; i < queries.size(); ++i) {
    if (OSStatus status = injectedAt(i)) {
      take(i, status, {});
    } else {
      readDataLocked(queries[i], i, take);
    }
  }
}

OSStatus Keychain::copyDataLocked(const KeychainQuery& query, Bytes& data) {
  OSStatus result = errSecSuccess;
  readDataLocked(query, 0, [&](size_t, OSStatus status, std::span<const uint8_t> bytes) {
    result = status;
    if (!status) data.assign(bytes.begin(), bytes.end());
  });
  return result;
}

void Keychain::readDataLocked(const KeychainQuery& query, size_t index, const DataReader& take) {
  Filter filter = filterFor(query);
  sqlite::Statement statement(*db_, copyDataSql(filter));
  bindFilter(statement, filter, 0);
  if (statement.step()) {
    take(index, errSecSuccess, statement.columnBytes(0));
  } else {
    take(index, statement.status() ? statement.status() : errSecItemNotFound, {});
  }
}

OSStatus Keychain::copyAttributes(const KeychainQuery& query, std::vector<KeychainAttributes>& attributes) {
  if (OSStatus injected = injectedFailure(KeychainOperation::CopyMatching, query)) return injected;
  std::lock_guard lock(mutex_);
  if (OSStatus status = ensureOpen()) return status;
  Filter filter = filterFor(query);
  sqlite::Statement statement(*db_, "SELECT service, account, sync, label, accessibility, cdat, mdat FROM genp" +
                                        clauseOf(filter.shape) + " ORDER BY service, account, sync");
  bindFilter(statement, filter, 0);
  std::vector<KeychainAttributes> found;
  while (statement.step()) {
    found.push_back({statement.columnText(0), statement.columnText(1), statement.columnInt(2) != 0,
                     statement.columnOptionalText(3), statement.columnOptionalText(4),
                     wallTimeFromSeconds(statement.columnDouble(5)), wallTimeFromSeconds(statement.columnDouble(6))});
  }
  if (statement.status()) return statement.status();
  if (found.empty()) return errSecItemNotFound;
  attributes = std::move(found);
  return errSecSuccess;
}

OSStatus Keychain::remove(const KeychainQuery& query) {
  if (OSStatus injected = injectedFailure(KeychainOperation::Delete, query)) return injected;
  std::lock_guard lock(mutex_);
  return writeLocked([&](double) {
    int64_t removed = 0;
    if (OSStatus status = removeLocked(query, removed)) return status;
    return removed == 0 ? errSecItemNotFound : errSecSuccess;
  });
}

OSStatus Keychain::removeLocked(const KeychainQuery& query, int64_t& removed) {
  Filter filter = filterFor(query);
  sqlite::Statement statement(*db_, "DELETE FROM genp" + clauseOf(filter.shape));
  bindFilter(statement, filter, 0);
  statement.step();
  if (statement.status()) return statement.status();
  removed = db_->changes();
  return errSecSuccess;
}

}  // namespace platform
