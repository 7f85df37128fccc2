/*
 * Exercises the platform keychain in its in-memory and SQLite-file forms. It checks the status
 * each operation returns, how queries match by service, account, synchronizable flag and
 * accessibility, and batch saves and reads. It also covers failures injected with failNextCall and
 * setFailureHook, file and folder permissions, the advisory lock, and the process-wide keychain
 * with the default path built from the environment and the app identifier. The item, query and
 * secretOf helpers build the inputs and turn each read into one comparable string. Tests that
 * change the environment or the shared keychain undo it through setShared(nullptr) or
 * KeychainDefaults, so each later test starts from defaults.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qor/platform/AppInfo.h"
#include "qor/platform/Clock.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/keychain/Keychain.h"
#include "qor/platform/keychain/internal/KeychainPath.h"
#include "tests/support/TestSupport.h"

using namespace platform;

namespace {

// The label is always "label-" plus the account, and accessibility is left unset; later tests rely
// on that label to tell a replaced item from a newly added one.
KeychainItem item(const std::string& service, const std::string& account, const std::string& secret,
                  bool sync = false) {
  return {service, account, sync, "label-" + account, std::nullopt, bytesFromString(secret)};
}

// Without a third argument the flag is No, so such a query matches only items added with sync
// false; no accessibility filter is set.
KeychainQuery query(std::optional<std::string> service, std::optional<std::string> account,
                    KeychainSynchronizable sync = KeychainSynchronizable::No) {
  return {std::move(service), std::move(account), sync, std::nullopt};
}

// Gives the secret as text on success, or the status between angle brackets on failure, so one
// string comparison covers both outcomes.
std::string secretOf(Keychain& k, const KeychainQuery& q) {
  Bytes data;
  // The bracketed status comes from a second copyData call made only when the first one failed.
  return k.copyData(q, data) == errSecSuccess ? stringFromBytes(data) : "<" + std::to_string(k.copyData(q, data)) + ">";
}

// Each step runs on the state the earlier steps left.
TEST(Keychain, OperationsReportThePlatformStatuses) {
  // Each test takes a new in-memory store, so no items or injected failures carry over from
  // another test.
  auto k = Keychain::inMemory();
  Bytes data;
  std::vector<KeychainAttributes> attributes;
  const auto a = query("s", "a");
  // One call and the status it must return; the name goes into the failure message to show which
  // step broke.
  struct Step {
    const char* name;
    std::function<OSStatus()> run;
    OSStatus expected;
  };
  // The steps share k and run in array order, so each expectation depends on the items the earlier
  // steps added or removed.
  const Step steps[] = {
      {"find in an empty store", [&] { return k->find(a); }, errSecItemNotFound},
      {"copy data of a missing item", [&] { return k->copyData(a, data); }, errSecItemNotFound},
      {"copy attributes of nothing", [&] { return k->copyAttributes(query(std::nullopt, std::nullopt), attributes); },
       errSecItemNotFound},
      {"update a missing item",
       [&] {
         // An update that matches nothing reports not found and does not create the item.
         return k->update(a, {bytesFromString("x"), std::nullopt});
       },
       errSecItemNotFound},
      {"delete a missing item", [&] { return k->remove(a); }, errSecItemNotFound},
      {"add", [&] { return k->add(item("s", "a", "one")); }, errSecSuccess},
      {"add the same again", [&] { return k->add(item("s", "a", "two")); }, errSecDuplicateItem},
      {"add it synchronizable", [&] { return k->add(item("s", "a", "sync", true)); }, errSecSuccess},
      {"add another account", [&] { return k->add(item("s", "b", "bee")); }, errSecSuccess},
      {"find", [&] { return k->find(a); }, errSecSuccess},
      {"update",
       [&] {
         return k->update(a, {bytesFromString("new"), std::nullopt});
       },
       errSecSuccess},
      {"delete", [&] { return k->remove(a); }, errSecSuccess},
      {"delete again", [&] { return k->remove(a); }, errSecItemNotFound},
      {"the synchronizable one is still there", [&] { return k->find(query("s", "a", KeychainSynchronizable::Yes)); },
       errSecSuccess},
  };
  // If a step fails, its name appears in the failure message, and the loop still goes on to the
  // steps after it.
  for (const auto& step : steps) EXPECT_EQ(step.run(), step.expected) << step.name;
  EXPECT_EQ(secretOf(*k, query("s", "a", KeychainSynchronizable::Yes)), "sync");
  EXPECT_EQ(secretOf(*k, query("s", "b")), "bee");
  // The delete step removed only the item that is not synchronizable, so this read fails with the
  // not-found status, shown in brackets.
  EXPECT_EQ(secretOf(*k, query("s", "a")), "<-25300>");
}

// Four items: two for s/a that differ only by flag, s/b with an accessibility of its own, and t/a.
TEST(Keychain, QueriesMatchByServiceAccountFlagAndAccessibility) {
  auto k = Keychain::inMemory();
  auto locked = item("s", "b", "bee");
  locked.accessibility = kSecAttrAccessibleWhenUnlockedThisDeviceOnly;
  ASSERT_EQ(k->add(item("s", "a", "plain")), 0);
  ASSERT_EQ(k->add(item("s", "a", "synced", true)), 0);
  ASSERT_EQ(k->add(locked), 0);
  ASSERT_EQ(k->add(item("t", "a", "tee")), 0);

  // A failed lookup counts as zero matches, so an error and an empty result are not told apart
  // here.
  auto count = [&](const KeychainQuery& q) {
    std::vector<KeychainAttributes> found;
    return k->copyAttributes(q, found) == errSecSuccess ? found.size() : 0;
  };
  // Any counts all four items; the default flag No leaves out the synced one (3); service s with
  // Any gives 3; account a with Yes gives only the synced item.
  EXPECT_EQ(count(query(std::nullopt, std::nullopt, KeychainSynchronizable::Any)), 4u);
  EXPECT_EQ(count(query(std::nullopt, std::nullopt)), 3u);
  EXPECT_EQ(count(query("s", std::nullopt, KeychainSynchronizable::Any)), 3u);
  EXPECT_EQ(count(query(std::nullopt, "a", KeychainSynchronizable::Yes)), 1u);
  // Only s/b carries this accessibility, so the accessibility filter narrows the three s items
  // down to one.
  EXPECT_EQ(count({"s", std::nullopt, KeychainSynchronizable::Any, kSecAttrAccessibleWhenUnlockedThisDeviceOnly}), 1u);
  // With either flag, the item that is not synchronizable comes first.
  EXPECT_EQ(secretOf(*k, query("s", "a", KeychainSynchronizable::Any)), "plain");

  // A removal with Any deletes both s/a items, leaving s/b and t/a.
  EXPECT_EQ(k->remove(query("s", "a", KeychainSynchronizable::Any)), 0);
  EXPECT_EQ(count(query(std::nullopt, std::nullopt, KeychainSynchronizable::Any)), 2u);
}

TEST(Keychain, KeepsEmptySecretsLabelsAndDates) {
  // The test runs on virtual time, so the jump below moves the dates the keychain records by
  // exactly the stated amount.
  VirtualTime time;
  auto k = Keychain::inMemory();
  ASSERT_EQ(k->add(item("s", "empty", "")), 0);
  // The buffer starts out non-empty, so the emptiness check proves that copyData replaced its
  // contents.
  Bytes data{1};
  ASSERT_EQ(k->copyData(query("s", "empty"), data), 0);
  EXPECT_TRUE(data.empty());

  std::vector<KeychainAttributes> before;
  ASSERT_EQ(k->copyAttributes(query("s", "empty"), before), 0);
  EXPECT_EQ(before[0].label, "label-empty");
  EXPECT_EQ(before[0].accessibility, std::nullopt);
  // On an add, the creation and modification dates are the same instant.
  EXPECT_EQ(before[0].creationDate, before[0].modificationDate);

  VirtualTime::jump(std::chrono::seconds(90));
  // This update changes the secret and sets an accessibility; the checks below show the label and
  // creation date stay, while the modification date moves by 90 seconds.
  ASSERT_EQ(k->update(query("s", "empty"), {bytesFromString("x"), std::string(kSecAttrAccessibleWhenUnlocked)}), 0);
  std::vector<KeychainAttributes> after;
  ASSERT_EQ(k->copyAttributes(query("s", "empty"), after), 0);
  EXPECT_EQ(after[0].label, "label-empty");
  EXPECT_EQ(after[0].accessibility, kSecAttrAccessibleWhenUnlocked);
  EXPECT_EQ(after[0].creationDate, before[0].creationDate);
  EXPECT_NEAR(std::chrono::duration<double>(after[0].modificationDate - before[0].modificationDate).count(), 90.0,
              0.01);
}

TEST(Keychain, InjectedFailuresReplaceTheCallWithoutTouchingTheStore) {
  auto k = Keychain::inMemory();
  // The injected status takes the place of the next call's result, and that call does nothing to
  // the store.
  k->failNextCall(errSecInteractionNotAllowed);
  EXPECT_EQ(k->add(item("s", "a", "one")), errSecInteractionNotAllowed);
  EXPECT_EQ(k->find(query("s", "a")), errSecItemNotFound) << "the failure is one-shot and the add did not happen";

  std::vector<KeychainOperation> seen;
  // The hook sees every operation with its query; returning errSecSuccess lets the real call go
  // ahead.
  k->setFailureHook([&](KeychainOperation op, const KeychainQuery& q) {
    seen.push_back(op);
    return op == KeychainOperation::Update && q.account == "a" ? errSecAuthFailed : errSecSuccess;
  });
  EXPECT_EQ(k->add(item("s", "a", "one")), 0);
  EXPECT_EQ(k->update(query("s", "a"), {bytesFromString("two"), std::nullopt}), errSecAuthFailed);
  // The failed update left the first secret in place; this read is recorded as CopyMatching.
  EXPECT_EQ(secretOf(*k, query("s", "a")), "one");
  EXPECT_EQ(k->remove(query("s", "a")), 0);
  // secretOf succeeded, so it made only one copyData call, which is why CopyMatching appears once
  // here.
  const std::vector<KeychainOperation> expected = {KeychainOperation::Add, KeychainOperation::Update,
                                                   KeychainOperation::CopyMatching, KeychainOperation::Delete};
  EXPECT_EQ(seen, expected);
}

TEST(Keychain, ABatchSavesEveryItemOrNone) {
  VirtualTime time;
  auto k = Keychain::inMemory();
  ASSERT_EQ(k->add(item("s", "a", "old-a")), 0);
  ASSERT_EQ(k->add(item("s", "a", "synced", true)), 0);
  std::vector<KeychainAttributes> before;
  ASSERT_EQ(k->copyAttributes(query("s", "a"), before), 0);

  // The first item replaces s/a with a new label and accessibility; the second item adds s/b,
  // which does not yet exist.
  auto batch = [](const std::string& a, const std::string& b) {
    auto first = item("s", "a", a);
    first.label = "another label";
    first.accessibility = kSecAttrAccessibleWhenUnlockedThisDeviceOnly;
    return std::vector<KeychainItem>{first, item("s", "b", b)};
  };
  // A failure at either item leaves both as they were: at the second, the first was already
  // written inside the transaction.
  for (const char* failing : {"a", "b"}) {
    // Each item of a batch passes through the hook as a Save carrying that item's query, so the
    // account picks which item fails.
    k->setFailureHook([&](KeychainOperation op, const KeychainQuery& q) {
      return op == KeychainOperation::Save && q.account == failing ? errSecAuthFailed : errSecSuccess;
    });
    EXPECT_EQ(k->saveAll(batch("new-a", "new-b")), errSecAuthFailed) << failing;
    EXPECT_EQ(secretOf(*k, query("s", "a")), "old-a") << failing;
    // A failure at either item leaves s/b absent, which shows the whole batch was rolled back.
    EXPECT_EQ(k->find(query("s", "b")), errSecItemNotFound) << failing;
  }
  k->setFailureHook(nullptr);
  // A one-shot failure set on the batch call fails the whole batch before any item is written.
  k->failNextCall(errSecInteractionNotAllowed);
  EXPECT_EQ(k->saveAll(batch("new-a", "new-b")), errSecInteractionNotAllowed);
  EXPECT_EQ(secretOf(*k, query("s", "a")), "old-a");

  // Moving the clock by 30 seconds makes the modification-date check below a strict increase.
  VirtualTime::jump(std::chrono::seconds(30));
  ASSERT_EQ(k->saveAll(batch("new-a", "new-b")), 0);
  EXPECT_EQ(secretOf(*k, query("s", "a")), "new-a");
  EXPECT_EQ(secretOf(*k, query("s", "b")), "new-b");
  // The batch matched s/a by its flag No, so the synced s/a item keeps its own secret.
  EXPECT_EQ(secretOf(*k, query("s", "a", KeychainSynchronizable::Yes)), "synced") << "another item: another flag";
  std::vector<KeychainAttributes> after;
  ASSERT_EQ(k->copyAttributes(query("s", "a"), after), 0);
  // The existing s/a item was replaced rather than joined by a second one.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].label, before[0].label) << "a replaced item keeps its label";
  // The replacement keeps the stored label but takes the accessibility from the batch item.
  EXPECT_EQ(after[0].accessibility, kSecAttrAccessibleWhenUnlockedThisDeviceOnly);
  EXPECT_EQ(after[0].creationDate, before[0].creationDate);
  EXPECT_GT(after[0].modificationDate, before[0].modificationDate);
  ASSERT_EQ(k->copyAttributes(query("s", "b"), after), 0);
  EXPECT_EQ(after[0].label, "label-b") << "an added item takes its own label";
  // An empty batch changes nothing and succeeds.
  EXPECT_EQ(k->saveAll({}), 0);
}

// Removals belong to the batch: a failure at any change, a removal included, undoes the others.
TEST(Keychain, ABatchRemovesWithItsSavesOrNotAtAll) {
  auto k = Keychain::inMemory();
  ASSERT_EQ(k->add(item("s", "a", "old-a")), 0);
  ASSERT_EQ(k->add(item("s", "gone", "old")), 0);
  const std::vector<KeychainItem> saves = {item("s", "a", "new-a")};
  const std::vector<KeychainQuery> removals = {query("s", "gone"), query("s", "never-there")};
  // Removals pass through the hook as Delete and saves as Save, so each pass fails one kind of
  // change.
  for (KeychainOperation failing : {KeychainOperation::Save, KeychainOperation::Delete}) {
    k->setFailureHook([&](KeychainOperation op, const KeychainQuery&) {
      return op == failing ? errSecAuthFailed : errSecSuccess;
    });
    EXPECT_EQ(k->saveAll(saves, removals), errSecAuthFailed);
    EXPECT_EQ(secretOf(*k, query("s", "a")), "old-a");
    EXPECT_EQ(secretOf(*k, query("s", "gone")), "old");
  }
  k->setFailureHook(nullptr);
  // The query for never-there matches no item, and the batch still succeeds.
  ASSERT_EQ(k->saveAll(saves, removals), 0) << "a removal that matches nothing is no failure";
  EXPECT_EQ(secretOf(*k, query("s", "a")), "new-a");
  EXPECT_EQ(k->find(query("s", "gone")), errSecItemNotFound);
}

// A batch read must be a faster form of the single reads, never a different answer.
TEST(Keychain, ABatchReadAnswersEachQueryAsASingleReadDoes) {
  auto k = Keychain::inMemory();
  ASSERT_EQ(k->add(item("s", "a", "plain")), 0);
  ASSERT_EQ(k->add(item("s", "a", "synced", true)), 0);
  ASSERT_EQ(k->add(item("s", "only-synced", "up", true)), 0);
  ASSERT_EQ(k->add(item("s", "empty", "")), 0);
  auto locked = item("s", "locked", "secret");
  locked.accessibility = kSecAttrAccessibleWhenUnlockedThisDeviceOnly;
  ASSERT_EQ(k->add(locked), 0);
  // Takes a copy of the query, sets its accessibility filter, and returns it.
  auto withAccessibility = [](KeychainQuery q, const char* accessibility) {
    q.accessibility = accessibility;
    return q;
  };
  // The queries cover picking an item by flag, a synced-only item asked for with No, an empty
  // secret, a missing account, a matching and a mismatched accessibility, and a query with several
  // matches.
  const std::vector<KeychainQuery> queries = {
      query("s", "a"),
      query("s", "a", KeychainSynchronizable::Any),
      query("s", "a", KeychainSynchronizable::Yes),
      query("s", "only-synced"),
      query("s", "only-synced", KeychainSynchronizable::Any),
      query("s", "empty"),
      query("s", "missing"),
      withAccessibility(query("s", "locked"), kSecAttrAccessibleWhenUnlockedThisDeviceOnly),
      withAccessibility(query("s", "locked"), kSecAttrAccessibleWhenUnlocked),
      query("s", std::nullopt),
  };
  // Data is recorded only for a zero status, so failed answers compare by status alone.
  auto singleReads = [&](Keychain& keychain) {
    std::vector<std::pair<OSStatus, std::string>> answers;
    for (const auto& q : queries) {
      Bytes data;
      OSStatus status = keychain.copyData(q, data);
      answers.emplace_back(status, status ? "" : stringFromBytes(data));
    }
    return answers;
  };
  auto batchRead = [&](Keychain& keychain) {
    std::vector<std::pair<OSStatus, std::string>> answers;
    for (const auto& result : keychain.copyDataAll(queries)) {
      answers.emplace_back(result.status, result.status ? "" : stringFromBytes(result.data));
    }
    return answers;
  };
  const auto expected = singleReads(*k);
  // Entry 0 shows that the flag No picks the plain item; entry 6 is the missing account.
  ASSERT_EQ(expected[0], std::make_pair(errSecSuccess, std::string("plain")));
  ASSERT_EQ(expected[6].first, errSecItemNotFound);
  EXPECT_EQ(batchRead(*k), expected);
  EXPECT_TRUE(k->copyDataAll({}).empty());

  // An injected failure strikes the query it names (or, one-shot, the first) and no other.
  std::vector<KeychainOperation> seen;
  // Only queries for the account "empty" fail, which is entry 5 of the list.
  k->setFailureHook([&](KeychainOperation op, const KeychainQuery& q) {
    seen.push_back(op);
    return q.account == "empty" ? errSecAuthFailed : errSecSuccess;
  });
  const auto hooked = singleReads(*k);
  EXPECT_EQ(hooked[5].first, errSecAuthFailed);
  seen.clear();
  EXPECT_EQ(batchRead(*k), hooked);
  // The batch asks the hook once per query, each time as CopyMatching, just as the single reads
  // do.
  EXPECT_EQ(seen, std::vector<KeychainOperation>(queries.size(), KeychainOperation::CopyMatching));
  k->setFailureHook(nullptr);
  auto firstFails = expected;
  // A one-shot failure hits only the first query of a batch; every other entry keeps its normal
  // answer.
  firstFails[0] = {errSecInteractionNotAllowed, ""};
  k->failNextCall(errSecInteractionNotAllowed);
  EXPECT_EQ(batchRead(*k), firstFails);
  EXPECT_EQ(batchRead(*k), expected) << "the failure is one-shot";

  // A file that cannot be created under /proc makes every read in both forms report
  // errSecNotAvailable.
  auto unusable = Keychain::openFile("/proc/no-such-folder/keychain.sqlite");
  EXPECT_EQ(batchRead(*unusable), singleReads(*unusable));
  EXPECT_EQ(batchRead(*unusable)[0].first, errSecNotAvailable);
}

TEST(KeychainFile, IsPrivateKeepsItsItemsAndSaysWhenItCannotBeUsed) {
  qortest::TempDir dir;
  // The "deeper" folder does not exist yet; opening the file creates it.
  const std::string path = (dir.path() / "deeper" / "keychain.sqlite").string();
  {
    auto k = Keychain::openFile(path);
    // The keychain object is destroyed at the end of this block, so the reopen below reads from
    // the file alone.
    ASSERT_EQ(k->add(item("s", "a", "kept")), 0);
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read or write the file (0600) and enter its folder (0700).
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir.path() / "deeper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(secretOf(*Keychain::openFile(path), query("s", "a")), "kept");

  const std::string garbage = (dir.path() / "garbage").string();
  // 4096 bytes of 'x' are not an SQLite database, so the first use reports errSecDecode.
  std::ofstream(garbage) << std::string(4096, 'x');
  EXPECT_EQ(Keychain::openFile(garbage)->find(query("s", "a")), errSecDecode);
  EXPECT_EQ(Keychain::openFile("/proc/no-such-folder/keychain.sqlite")->find(query("s", "a")), errSecNotAvailable);
}

// A keychain that cannot be opened says so once, with its path and the system's reason, however
// often it is tried; a failure the tests' seam makes is not SQLite's and is not logged.
TEST(KeychainFile, SaysOnceWhyItCannotBeOpened) {
  qortest::TempDir dir;
  LogCapture log;
  // A directory path cannot be opened as a database; three calls below each fail, and together
  // they log just one line.
  auto folder = Keychain::openFile(dir.path().string());
  EXPECT_EQ(folder->find(query("s", "a")), errSecNotAvailable);
  EXPECT_EQ(folder->add(item("s", "a", "x")), errSecNotAvailable);
  EXPECT_EQ(folder->saveAll({item("s", "b", "y")}), errSecNotAvailable);
  const auto lines = log.messages();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_NE(lines[0].find(dir.path().string()), std::string::npos) << lines[0];
  // "Is a directory" is the system's text for this error, and the line must carry it along with
  // the path.
  EXPECT_NE(lines[0].find("Is a directory"), std::string::npos) << lines[0];

  auto file = Keychain::openFile((dir.path() / "keychain.sqlite").string());
  // Failures made with failNextCall or the hook come from the test seam and add no log line, so
  // the count stays at one.
  file->failNextCall(errSecInteractionNotAllowed);
  EXPECT_EQ(file->add(item("s", "a", "x")), errSecInteractionNotAllowed);
  file->setFailureHook([](KeychainOperation, const KeychainQuery&) { return errSecNotAvailable; });
  EXPECT_EQ(file->saveAll({item("s", "a", "x")}), errSecNotAvailable);
  file->setFailureHook(nullptr);
  EXPECT_EQ(log.messages().size(), 1u) << ::testing::PrintToString(log.messages());
}

// The advisory lock: one holder at a time for a file, whichever keychain object or process asks;
// an in-memory keychain's is its own. A lock may outlive its keychain.
TEST(KeychainLock, HasOneHolderAtATime) {
  qortest::TempDir dir;
  const std::string path = (dir.path() / "keychain.sqlite").string();
  auto first = Keychain::openFile(path);
  auto second = Keychain::openFile(path);
  ASSERT_EQ(first->add(item("s", "a", "kept")), 0);
  OSStatus status = -1;
  // The holder is an object that holds the lock until it is reset; the status is reported through
  // the optional pointer.
  auto held = first->tryLockExclusive(&status);
  ASSERT_TRUE(held);
  EXPECT_EQ(status, errSecSuccess);
  struct stat st {};
  // The lock is a file next to the database, named with a "-lock" suffix, and it is also private.
  ASSERT_EQ(::stat((path + "-lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Even the keychain that holds the lock is refused a second time, so the lock cannot be taken
  // again by its own holder.
  for (auto* keychain : {&first, &second}) {
    EXPECT_FALSE((*keychain)->tryLockExclusive(&status));
    EXPECT_EQ(status, errSecInteractionNotAllowed);
  }
  held.reset();
  held = second->tryLockExclusive(&status);
  EXPECT_TRUE(held);
  // The second keychain goes first while its lock is still held, which shows a lock can outlive
  // its keychain.
  second.reset();
  held.reset();
  // The holder returned here is a temporary, so the lock is released again at the end of the
  // statement.
  EXPECT_TRUE(first->tryLockExclusive());
  EXPECT_EQ(secretOf(*first, query("s", "a")), "kept") << "the lock leaves the store alone";

  auto memory = Keychain::inMemory();
  auto other = Keychain::inMemory();
  auto memoryHeld = memory->tryLockExclusive();
  ASSERT_TRUE(memoryHeld);
  EXPECT_FALSE(memory->tryLockExclusive(&status));
  EXPECT_EQ(status, errSecInteractionNotAllowed);
  // Each in-memory keychain has a lock of its own, so another one is not blocked.
  EXPECT_TRUE(other->tryLockExclusive()) << "another keychain's lock";
  memory.reset();
  memoryHeld.reset();
}

TEST(KeychainLock, ThatCannotBeHadSaysWhy) {
  qortest::TempDir dir;
  const std::string path = (dir.path() / "keychain.sqlite").string();
  // A directory at the lock file's path keeps the lock from being opened, so tryLockExclusive
  // returns errSecNotAvailable and logs the lock path.
  ASSERT_EQ(::mkdir((path + "-lock").c_str(), 0700), 0);
  LogCapture log;
  OSStatus status = 0;
  EXPECT_FALSE(Keychain::openFile(path)->tryLockExclusive(&status));
  EXPECT_EQ(status, errSecNotAvailable);
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_NE(log.messages()[0].find(path + "-lock"), std::string::npos) << log.messages()[0];
}

TEST(KeychainFile, AnExistingFileItsJournalsAndItsLockFileBecomePrivate) {
  qortest::TempDir dir;
  const std::string path = (dir.path() / "keychain.sqlite").string();
  // An open keychain keeps the journal files of WAL mode in place.
  auto first = Keychain::openFile(path);
  ASSERT_EQ(first->add(item("s", "a", "kept")), 0);
  ASSERT_TRUE(first->tryLockExclusive());
  auto modeOf = [](const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  };
  // The lock file, readable by others, would let another user flock it and hold every write off.
  const std::string files[] = {path, path + "-wal", path + "-shm", path + "-lock"};
  // Each file starts out private and is then widened to 0644, so the second open must narrow all
  // four again.
  for (const auto& file : files) {
    ASSERT_EQ(modeOf(file), 0600) << file;
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0) << file;
  }
  auto second = Keychain::openFile(path);
  EXPECT_EQ(secretOf(*second, query("s", "a")), "kept");
  // Locking again narrows the lock file's permissions; opening restores those of the database and
  // its journal files.
  EXPECT_TRUE(second->tryLockExclusive());
  for (const auto& file : files) EXPECT_EQ(modeOf(file), 0600) << file;
}

// Child: drops to a user id that the user database does not know, without the variables that name
// a folder, and uses the process keychain. 0 when it fails with errSecNotAvailable and says why.
QORTEST_CHILD(keychainWithoutHome) {
  // With all three variables unset, no folder for the keychain can be derived.
  for (const char* variable : {Keychain::kPathVariable, "XDG_DATA_HOME", "HOME"}) ::unsetenv(variable);
  constexpr uid_t kUnknownUser = 54321;
  // The group is dropped first, because once the user id changes the process can no longer change
  // its group.
  if (::setgid(kUnknownUser) != 0 || ::setuid(kUnknownUser) != 0) return 2;
  // If the user database knows this id, a home folder could be found, so the test would not prove
  // anything.
  if (::getpwuid(kUnknownUser)) return 3;
  LogCapture log;
  auto k = Keychain::shared();
  if (k->add(item("s", "a", "secret")) != errSecNotAvailable) return 4;
  if (k->find(query("s", "a")) != errSecNotAvailable) return 5;
  const auto messages = log.messages();
  // Exactly one log line is expected, and it must name the variable that would give the keychain a
  // path.
  if (messages.size() != 1 || messages[0].find(Keychain::kPathVariable) == std::string::npos) return 6;
  return 0;
}

TEST(KeychainFile, WithoutAFolderForItTheProcessKeychainFails) {
  // Switching to another user id requires root, so other users skip this test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs to take another user id";
  auto child = qortest::spawnTestChild("keychainWithoutHome");
  EXPECT_EQ(child.wait(), 0) << "2: no other user id, 3: the id is known, 4-5: the keychain worked, 6: no clear log";
}

TEST(KeychainFile, TheProcessKeychainFollowsTheEnvironment) {
  qortest::TempDir dir;
  const std::string path = (dir.path() / "env.sqlite").string();
  ::setenv(Keychain::kPathVariable, path.c_str(), 1);
  Keychain::setShared(nullptr);
  EXPECT_EQ(Keychain::shared()->add(item("s", "a", "x")), 0);
  // Between resets, shared() hands back the same object each time.
  EXPECT_EQ(Keychain::shared(), Keychain::shared());
  // The reset and unsetenv keep later tests from using this file.
  Keychain::setShared(nullptr);
  ::unsetenv(Keychain::kPathVariable);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(secretOf(*Keychain::openFile(path), query("s", "a")), "x");
}

// Letters, digits, '.', '-' and '_' stay as they are, except a leading dot; every other byte, '%'
// included, becomes %XX with uppercase hex. An empty name, or one over 255 bytes once escaped,
// gives no folder.
TEST(KeychainPath, AnAppIdentifierBecomesOneFolderOfItsOwn) {
  const struct {
    std::string identifier;
    std::optional<std::string> folder;
  } cases[] = {
      {"com.example.bank", "com.example.bank"},
      {"Com.Example-Bank_2", "Com.Example-Bank_2"},
      {"a/b", "a%2Fb"},
      {"a%2Fb", "a%252Fb"},  // an escape typed in an identifier is escaped again: no two apps meet
      {"..", "%2E."},
      {".", "%2E"},
      {".hidden", "%2Ehidden"},
      {"app name\n", "app%20name%0A"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"", std::nullopt},
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(256, 'a'), std::nullopt},
      {std::string(100, '/'), std::nullopt},  // 300 bytes once escaped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keychainpath::appFolderName(c.identifier), c.folder) << c.identifier;
  }
}

// The variables and the app identifier as given, for the life of the object; then as they were.
class KeychainDefaults {
 public:
  KeychainDefaults(std::optional<std::string> identifier, std::optional<std::string> dataHome,
                   std::optional<std::string> home) {
    for (const char* name : {Keychain::kPathVariable, "XDG_DATA_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    // The identifier is read from AppInfo under the keychain's key, so the destructor can restore
    // it, even when it was unset.
    savedIdentifier_ = AppInfo::value(Keychain::kAppIdentifierKey);
    ::unsetenv(Keychain::kPathVariable);
    set("XDG_DATA_HOME", dataHome);
    set("HOME", home);
    AppInfo::setValue(Keychain::kAppIdentifierKey, std::move(identifier));
    // Dropping the shared keychain makes the next shared() call use the values set here, and the
    // destructor does the same on restore.
    Keychain::setShared(nullptr);
  }
  ~KeychainDefaults() {
    for (const auto& [name, value] : saved_) set(name, value);
    AppInfo::setValue(Keychain::kAppIdentifierKey, savedIdentifier_);
    Keychain::setShared(nullptr);
  }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::optional<std::string> savedIdentifier_;
};

// An absolute XDG_DATA_HOME is used as the base; when it is unset or relative, the base is
// HOME/.local/share. Below the base come the escaped identifier and then qor/keychain.sqlite. With
// no identifier or an empty one, there is no path.
TEST(KeychainPath, TheDefaultFileIsTheAppsOwnBelowTheUsersDataFolder) {
  const struct {
    std::optional<std::string> identifier, dataHome, home, path;
  } cases[] = {
      {"com.example.bank", "/data", "/home/u", "/data/com.example.bank/qor/keychain.sqlite"},
      {"com.example.bank", std::nullopt, "/home/u", "/home/u/.local/share/com.example.bank/qor/keychain.sqlite"},
      {"com.example.bank", "relative", "/home/u", "/home/u/.local/share/com.example.bank/qor/keychain.sqlite"},
      {"../x", "/data", "/home/u", "/data/%2E.%2Fx/qor/keychain.sqlite"},
      {std::nullopt, "/data", "/home/u", std::nullopt},  // no identifier: no app of its own to name
      {"", "/data", "/home/u", std::nullopt},
  };
  for (const auto& c : cases) {
    KeychainDefaults defaults(c.identifier, c.dataHome, c.home);
    EXPECT_EQ(Keychain::defaultPath(), c.path) << c.identifier.value_or("(none)");
  }
}

// The one file that every app used to share is neither used nor moved: which app's enrollment it
// holds is unknown. The line says where it is and where this app's file is.
TEST(KeychainPath, TheProcessKeychainIsTheAppsOwnAndTheFileAllAppsSharedStaysAsItWas) {
  qortest::TempDir dir;
  const std::string data = dir.path().string();
  // The path without an app folder, where the item written before the block must stay untouched.
  const std::string shared = data + "/qor/keychain.sqlite";
  EXPECT_EQ(Keychain::openFile(shared)->add(item("s", "a", "before")), errSecSuccess);
  {
    KeychainDefaults defaults("com.example.one", data, std::nullopt);
    LogCapture log;
    // The app's own keychain does not see the item in the shared file.
    EXPECT_EQ(secretOf(*Keychain::shared(), query("s", "a")), "<" + std::to_string(errSecItemNotFound) + ">");
    EXPECT_EQ(Keychain::shared()->add(item("s", "a", "one")), errSecSuccess);
    EXPECT_EQ(Keychain::shared()->path(), data + "/com.example.one/qor/keychain.sqlite");
    const auto lines = log.messages();
    // One line names both the old shared file and this app's file.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(shared), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(Keychain::shared()->path()), std::string::npos) << lines[0];
  }
  {
    KeychainDefaults defaults(std::nullopt, data, std::nullopt);
    LogCapture log;
    // With no identifier there is no path, so the add fails; the log has the shared-file line plus
    // a line naming kAppIdentifierKey.
    EXPECT_EQ(Keychain::shared()->add(item("s", "b", "x")), errSecNotAvailable);
    const auto lines = log.messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(shared), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(Keychain::kAppIdentifierKey), std::string::npos) << lines[1];
  }
  // The shared file still holds its own item, and the failed add never wrote to it.
  EXPECT_EQ(secretOf(*Keychain::openFile(shared), query("s", "a")), "before");
  EXPECT_EQ(secretOf(*Keychain::openFile(shared), query("s", "b")), "<" + std::to_string(errSecItemNotFound) + ">");
}

// Statements are kept and used again: one that still held its read would keep the connection on an
// old snapshot of the file, blind to what another connection (or process) wrote since.
TEST(KeychainFile, EveryReadSeesWhatAnotherConnectionWroteBeforeIt) {
  qortest::TempDir dir;
  const std::string path = (dir.path() / "k.sqlite").string();
  // Two objects open the same file, acting as two separate connections.
  auto reader = Keychain::openFile(path);
  auto writer = Keychain::openFile(path);
  ASSERT_EQ(writer->add(item("s", "a", "v0")), 0);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(secretOf(*reader, query("s", "a")), "v" + std::to_string(round - 1));
    EXPECT_EQ(reader->find(query("s", "a")), errSecSuccess);
    // A batch reads in a transaction of its own; one left open would hold the reader on this state.
    const auto batch = reader->copyDataAll({query("s", "a"), query("s", "b" + std::to_string(round - 1))});
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(stringFromBytes(batch[0].data), "v" + std::to_string(round - 1));
    // In round 1 no b0 exists; in later rounds the writer added that account during the round
    // before.
    EXPECT_EQ(batch[1].status, round == 1 ? errSecItemNotFound : errSecSuccess);
    std::vector<KeychainAttributes> found;
    EXPECT_EQ(reader->copyAttributes(query("s", std::nullopt), found), errSecSuccess);
    ASSERT_EQ(writer->update(query("s", "a"), {bytesFromString("v" + std::to_string(round)), std::nullopt}), 0);
    ASSERT_EQ(writer->add(item("s", "b" + std::to_string(round), "x")), 0);
    found.clear();
    EXPECT_EQ(reader->copyAttributes(query("s", std::nullopt), found), errSecSuccess);
    // The count is a plus b1 through b(round), which is round + 1 items.
    EXPECT_EQ(found.size(), static_cast<size_t>(round + 1));
  }
  // The reader can write as well, and the writer sees its removal.
  EXPECT_EQ(reader->remove(query("s", "a")), errSecSuccess);
  EXPECT_EQ(writer->find(query("s", "a")), errSecItemNotFound);
}

// More distinct queries than the connection keeps statements for, twice over: a statement that
// left the cache or came back from it answers as a new one would.
TEST(Keychain, AnswersEveryShapeOfQueryAgainAndAgain) {
  auto k = Keychain::inMemory();
  // Item a is not synchronizable and item b is; both have the accessibility "ak", so the
  // accessibility filter never leaves either one out.
  ASSERT_EQ(k->add({"s", "a", false, std::nullopt, std::string("ak"), bytesFromString("1")}), 0);
  ASSERT_EQ(k->add({"s", "b", true, std::nullopt, std::string("ak"), bytesFromString("2")}), 0);
  for (int pass = 0; pass < 2; ++pass) {
    for (int shape = 0; shape < 16; ++shape) {
      SCOPED_TRACE(testing::Message() << "pass " << pass << ", shape " << shape);
      // Bit 1 sets the service, bit 2 asks for account b, bit 4 picks Yes over Any, and bit 8 sets
      // the accessibility; together they give 16 query shapes, and each pass runs them all.
      KeychainQuery q{shape & 1 ? std::optional<std::string>("s") : std::nullopt,
                      shape & 2 ? std::optional<std::string>("b") : std::nullopt,
                      shape & 4 ? KeychainSynchronizable::Yes : KeychainSynchronizable::Any,
                      shape & 8 ? std::optional<std::string>("ak") : std::nullopt};
      // Asking for account b, or for Yes, leaves only b; otherwise both items match and copyData
      // returns the one that is not synchronizable.
      const bool onlyB = (shape & 2) || (shape & 4);
      Bytes data;
      ASSERT_EQ(k->copyData(q, data), errSecSuccess);
      EXPECT_EQ(stringFromBytes(data), onlyB ? "2" : "1");
      std::vector<KeychainAttributes> found;
      ASSERT_EQ(k->copyAttributes(q, found), errSecSuccess);
      EXPECT_EQ(found.size(), onlyB ? 1u : 2u);
      EXPECT_EQ(k->find(q), errSecSuccess);
      // The update keeps the same accessibility, so every shape still matches both items on the
      // next round.
      EXPECT_EQ(k->update(q, {std::nullopt, std::string("ak")}), errSecSuccess);
    }
  }
}

TEST(KeychainFile, ThreadsSharingOneKeychainLoseNoWrite) {
  qortest::TempDir dir;
  auto k = Keychain::openFile((dir.path() / "k.sqlite").string());
  constexpr int kThreads = 8, kItems = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Each thread writes its own accounts, so no add ever meets a duplicate.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kItems; ++i) {
        const std::string account = std::to_string(t) + "-" + std::to_string(i);
        if (k->add(item("s", account, account)) != 0) ++failures;
        if (k->update(query("s", account), {bytesFromString(account + "!"), std::nullopt}) != 0) ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  std::vector<KeychainAttributes> all;
  ASSERT_EQ(k->copyAttributes(query("s", std::nullopt), all), 0);
  // 8 threads times 50 items gives 400 items, so no write was lost.
  EXPECT_EQ(all.size(), size_t{kThreads * kItems});
  // The last item of the last thread carries the update written after it was added.
  EXPECT_EQ(secretOf(*k, query("s", "7-49")), "7-49!");
}

}  // namespace
