/*
 * Tests the sealed key store. saveSensitiveData seals a SensitiveData record under a storage
 * public key as two keychain items: an RSA-encrypted session key and an AES-GCM-encrypted record.
 * getSensitiveDataWithPrvStorage and openStore open it with the matching private key. The fixture
 * shares two storage key pairs across the program and uses an in-memory keychain whose failure
 * hook injects refusals or concurrent writes. The cases cover wrong or damaged input, failed
 * sealings and writes, item names, rotation with its bounded earlier pairs, conflicts with other
 * writers, dropping earlier pairs, and parsing record members.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/keystore/SensitiveDataManager.h"
#include "qor/common/request/QORJsonByteObjectConverter.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/common/storage/QORSecureStorage.h"
#include "qor/platform/Random.h"
#include "tests/keychain/KeychainTestSupport.h"
#include "tests/crypto/KeyBytes.h"

using namespace qor;
using platform::Bytes;
using platform::Json;
using platform::OptBytes;

namespace {

// Wraps raw bytes as a key without checking them; nullopt gives a key object whose bytes read back
// as nullopt.
std::shared_ptr<QORSecretKey> keyOf(const OptBytes& bytes) {
  return QORCryptUtilsAsymmetric::restoreSecretKeyFromData(bytes);
}

// Random 1217-byte client and 294-byte server key bytes with no app instance id; every call
// differs, so two records can be told apart by their bytes.
std::shared_ptr<SensitiveData> clientRecord() {
  return SensitiveData::create(keyOf(platform::secureRandomBytes(1217)), keyOf(platform::secureRandomBytes(294)),
                               std::nullopt);
}

// A null key also gives nullopt, so an absent key compares equal to a key without bytes.
OptBytes bytesOf(const std::shared_ptr<QORSecretKey>& key) { return key ? qortest::keyBytes(key) : std::nullopt; }

// Storage key pairs are slow to make: two per test program.
class KeyStoreTest : public qortest::InMemoryKeychainTest {
 protected:
  // Runs once per suite; the null checks keep pairs that already exist in the static members.
  static void SetUpTestSuite() {
    if (!storageA) storageA = QORCryptUtilsAsymmetric::generateKeyPair();
    if (!storageB) storageB = QORCryptUtilsAsymmetric::generateKeyPair();
  }

  // Both stored items as raw bytes, record first, compared whole so that any change to either
  // shows.
  struct Pair {
    OptBytes record, session;
    bool operator==(const Pair&) const = default;
  };
  static Pair storedPair() { return {QORCommonData::sensitiveDataEncrypted(), QORCommonData::skSessionEncrypted()}; }

  // The ASSERT returns only from this helper, so the calling test keeps running after a failed
  // open.
  static void expectOpens(const std::shared_ptr<QORKeyPair>& storage, const std::shared_ptr<SensitiveData>& expected,
                          const char* what) {
    auto opened = SensitiveDataManager::getSensitiveDataWithPrvStorage(storage->privateKey());
    ASSERT_NE(opened, nullptr) << what;
    EXPECT_EQ(bytesOf(opened->prvClient()), bytesOf(expected->prvClient())) << what;
    EXPECT_EQ(bytesOf(opened->pubSps()), bytesOf(expected->pubSps())) << what;
    EXPECT_EQ(opened->appInstanceId(), expected->appInstanceId()) << what;
  }

  // A failed open does not return null: it gives a record whose two keys exist but have no bytes,
  // and this checks exactly that shape.
  static void expectClosed(const std::shared_ptr<QORSecretKey>& prvStorage, const std::string& what) {
    auto opened = SensitiveDataManager::getSensitiveDataWithPrvStorage(prvStorage);
    ASSERT_NE(opened, nullptr) << what;
    ASSERT_NE(opened->prvClient(), nullptr) << what;
    ASSERT_NE(opened->pubSps(), nullptr) << what;
    EXPECT_EQ(qortest::keyBytes(opened->prvClient()), std::nullopt) << what;
    EXPECT_EQ(qortest::keyBytes(opened->pubSps()), std::nullopt) << what;
  }

  static inline std::shared_ptr<QORKeyPair> storageA, storageB;
};

TEST_F(KeyStoreTest, OpensWithTheMatchingStorageKeyOnly) {
  ASSERT_TRUE(storageA && storageB);
  auto record = clientRecord();
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(record, storageA->publicKey()));
  expectOpens(storageA, record, "the matching key");
  // 256 bytes is one RSA block of a 2048-bit key, and the record is its serialized JSON plus the
  // 16-byte GCM tag.
  EXPECT_EQ(QORCommonData::skSessionEncrypted()->size(), 256u);
  EXPECT_EQ(QORCommonData::sensitiveDataEncrypted()->size(),
            QORJsonByteObjectConverter::dataFromDictionary(record->dictionary())->size() + 16);

  // Each wrong key gives the closed shape rather than null: another pair's private key, the public
  // half, a key without bytes, and no key at all.
  expectClosed(storageB->privateKey(), "another storage key");
  expectClosed(storageA->publicKey(), "the public half");
  expectClosed(keyOf(std::nullopt), "a key without bytes");
  expectClosed(nullptr, "no key");
}

TEST_F(KeyStoreTest, AfterTwoSavesOnlyTheSecondStorageKeyOpens) {
  auto first = clientRecord();
  auto second = clientRecord();
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(first, storageA->publicKey()));
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(second, storageB->publicKey()));
  // The second save replaced the whole pair, so nothing sealed under A remains to open.
  expectClosed(storageA->privateKey(), "the first storage key");
  expectOpens(storageB, second, "the second storage key");
}

TEST_F(KeyStoreTest, NothingStoredOrChangedBytesGiveKeysWithoutBytes) {
  // With nothing saved yet, the store still opens into the closed shape.
  expectClosed(storageA->privateKey(), "an empty store");
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(clientRecord(), storageA->publicKey()));
  const Pair good = storedPair();
  struct Case {
    std::string name;
    std::function<void(Pair&)> change;
  };
  // Flips the lowest bit of one byte; the optional must hold bytes.
  auto flip = [](OptBytes& bytes, size_t at) { (*bytes)[at] ^= 0x01; };
  // Every change to either half must close the store. The cases are bit flips in the record body
  // and tag, truncation (including below the 16-byte tag), an empty or missing record, a flipped
  // session byte, a session one byte short of an RSA block, and a missing session.
  const Case cases[] = {
      {"first record byte", [&](Pair& p) { flip(p.record, 0); }},
      {"middle record byte", [&](Pair& p) { flip(p.record, p.record->size() / 2); }},
      {"last tag byte", [&](Pair& p) { flip(p.record, p.record->size() - 1); }},
      {"record cut short", [](Pair& p) { p.record->pop_back(); }},
      {"record shorter than its tag", [](Pair& p) { p.record->resize(15); }},
      {"record empty", [](Pair& p) { p.record = Bytes{}; }},
      {"record missing", [](Pair& p) { p.record = std::nullopt; }},
      {"session byte", [&](Pair& p) { flip(p.session, 100); }},
      {"session of 255 bytes", [](Pair& p) { p.session->pop_back(); }},
      {"session missing", [](Pair& p) { p.session = std::nullopt; }},
  };
  for (const auto& c : cases) {
    Pair changed = good;
    c.change(changed);
    // Writing the items directly skips sealing, so the open sees exactly the damaged pair.
    ASSERT_TRUE(QORCommonData::setSensitiveDataEncrypted(changed.record));
    ASSERT_TRUE(QORCommonData::setSkSessionEncrypted(changed.session));
    expectClosed(storageA->privateKey(), c.name);
  }
}

TEST_F(KeyStoreTest, AFailedSealingLeavesThePreviousPair) {
  auto record = clientRecord();
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(record, storageA->publicKey()));
  const Pair before = storedPair();
  // Passing a private key where a public one is expected is a sealing failure like the others.
  const std::pair<const char*, std::shared_ptr<QORSecretKey>> badKeys[] = {
      {"no storage key", nullptr},
      {"a storage key without bytes", QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String("*")},
      {"storage key bytes that are no key", keyOf(platform::bytesFromString("not a key"))},
      {"a private key for the public one", storageB->privateKey()},
  };
  for (const auto& [name, key] : badKeys) {
    EXPECT_FALSE(SensitiveDataManager::saveSensitiveData(clientRecord(), key)) << name;
    // A failed sealing must leave both stored items byte for byte as they were.
    EXPECT_EQ(storedPair(), before) << name;
  }
  EXPECT_FALSE(SensitiveDataManager::saveSensitiveData(nullptr, storageB->publicKey())) << "no record";
  auto unwritable = clientRecord();
  // A lone 0xFF byte is not valid UTF-8, so the record cannot be written as JSON and sealing
  // fails.
  unwritable->setAppInstanceId(std::string("\xFF"));
  EXPECT_FALSE(SensitiveDataManager::saveSensitiveData(unwritable, storageB->publicKey())) << "invalid UTF-8";
  EXPECT_EQ(storedPair(), before);
  expectOpens(storageA, record, "after the failed saves");
}

TEST_F(KeyStoreTest, AFailedWriteLeavesThePreviousPair) {
  // Runs each item failing in turn, both over an earlier pair and on a first save. In the
  // first-save case, before holds two nullopts and must stay so: no half pair is left behind.
  for (bool hadPair : {true, false}) {
    for (const char* failing : {kQORSecureStorageSensitiveDataEncrypted, kQORSecureStorageSkSessionEncrypted}) {
      const std::string what = std::string(hadPair ? "over a pair, " : "first save, ") + "failing " + failing;
      // Clearing both items makes each iteration start from nothing, or from exactly one fresh
      // save.
      ASSERT_TRUE(QORSecureStorage::deleteDataForKey(kQORSecureStorageSensitiveDataEncrypted));
      ASSERT_TRUE(QORSecureStorage::deleteDataForKey(kQORSecureStorageSkSessionEncrypted));
      auto record = clientRecord();
      if (hadPair) {
        ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(record, storageA->publicKey()));
      }
      const Pair before = storedPair();

      // Refuses every operation other than CopyMatching on the item named by failing, while reads
      // and the other item succeed, so a half-written pair would show.
      keychain->setFailureHook([&](platform::KeychainOperation op, const platform::KeychainQuery& q) {
        bool write = op != platform::KeychainOperation::CopyMatching;
        return write && q.service == failing ? platform::errSecInteractionNotAllowed : platform::errSecSuccess;
      });
      EXPECT_FALSE(SensitiveDataManager::saveSensitiveData(clientRecord(), storageB->publicKey())) << what;
      keychain->setFailureHook(nullptr);
      EXPECT_EQ(storedPair(), before) << what;
      if (hadPair) expectOpens(storageA, record, what.c_str());
    }
  }
}

// The pair is read as it is written, in one transaction: a new pair written between the reads of
// its two halves (by another process) must not give the old session key with the new record.
TEST_F(KeyStoreTest, APairWrittenWhileTheStoreIsReadOpensWhole) {
  auto first = clientRecord();
  auto second = clientRecord();
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(second, storageA->publicKey()));
  // secondPair keeps the bytes of an older sealing to replay later, after first has replaced it as
  // the stored pair.
  const Pair secondPair = storedPair();
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(first, storageA->publicKey()));

  bool written = false;
  keychain->setFailureHook([&](platform::KeychainOperation op, const platform::KeychainQuery& q) {
    // When the record is asked for, after the session key, the other writer replaces the pair.
    if (op == platform::KeychainOperation::CopyMatching && q.service == kQORSecureStorageSensitiveDataEncrypted &&
        !written) {
      // The flag makes the replacement happen only once, on the first read of the record item.
      written = true;
      EXPECT_TRUE(QORSecureStorage::setDataItems({{kQORSecureStorageSensitiveDataEncrypted, *secondPair.record},
                                                  {kQORSecureStorageSkSessionEncrypted, *secondPair.session}}));
    }
    return platform::errSecSuccess;
  });
  auto opened = SensitiveDataManager::getSensitiveDataWithPrvStorage(storageA->privateKey());
  keychain->setFailureHook(nullptr);
  ASSERT_TRUE(written);
  ASSERT_NE(opened, nullptr);
  // Either pair may come back, as long as both halves come from the same save.
  const bool isFirst = bytesOf(opened->prvClient()) == bytesOf(first->prvClient());
  const auto& expected = isFirst ? first : second;
  // A session key from one pair with the record of the other would fail GCM and leave prvClient
  // without bytes; this check catches that.
  EXPECT_TRUE(bytesOf(opened->prvClient()).has_value()) << "the store did not open";
  EXPECT_EQ(bytesOf(opened->prvClient()), bytesOf(expected->prvClient()));
  EXPECT_EQ(bytesOf(opened->pubSps()), bytesOf(expected->pubSps()));
}

// The items of the store are part of the persisted format: the first earlier pair keeps the names
// devices already hold.
TEST(KeyStoreItems, NameTheCurrentPairThenEachEarlierOne) {
  // The current pair comes first, then the unnumbered Kept pair, then Kept1 to Kept3: five pairs,
  // record item before session item in each.
  EXPECT_EQ(SensitiveDataManager::itemKeys(),
            (std::vector<std::string>{"sensitiveDataEncrypted", "skSessionEncrypted",
                                      "sensitiveDataEncryptedKept", "skSessionEncryptedKept",
                                      "sensitiveDataEncryptedKept1", "skSessionEncryptedKept1",
                                      "sensitiveDataEncryptedKept2", "skSessionEncryptedKept2",
                                      "sensitiveDataEncryptedKept3", "skSessionEncryptedKept3"}));
}

using SealedPair = SensitiveDataManager::SealedPair;
using StoredPairs = SensitiveDataManager::StoredPairs;

// A pair that no storage key of the tests opens: one sealed under another key.
SealedPair otherPair(int n) {
  // Plain text bytes, not a sealing, so no test storage key opens them; the number keeps the pairs
  // distinct in comparisons.
  const std::string number = std::to_string(n);
  return {platform::bytesFromString("record " + number), platform::bytesFromString("session " + number)};
}

// The wake-up's rotation with the key that opens one pair of the store: the pairs the server may
// still hold stay, the older ones go, and the bound keeps the one that opened and the newest.
TEST_F(KeyStoreTest, ARotationKeepsThePairsTheServerMayHold) {
  auto record = clientRecord();
  const auto underA = SensitiveDataManager::sealSensitiveData(record, storageA->publicKey());
  ASSERT_TRUE(underA);
  // kCurrent marks the current pair in opens and earlier; any other value indexes before.earlier.
  constexpr int kCurrent = -1;
  const struct {
    const char* name;
    int earlierPairs;
    int opens;                  // the pair under A: kCurrent or an earlier one's index
    std::vector<int> earlier;   // after the rotation: kCurrent for the old current pair, else an earlier index
    size_t dropped;
  } cases[] = {
      {"the current pair opens: only it stays", 3, kCurrent, {kCurrent}, 0},
      {"the first earlier pair opens", 3, 0, {kCurrent, 0}, 0},
      {"an older earlier pair opens: the ones after it go", 3, 1, {kCurrent, 0, 1}, 0},
      {"the third of four opens", 4, 2, {kCurrent, 0, 1, 2}, 0},
      {"the last of four opens: one beyond the bound goes", 4, 3, {kCurrent, 0, 1, 3}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The opening slot holds the real sealing under A; every other slot holds a distinct pair that
    // does not open, with 100 for a current pair that does not open.
    StoredPairs before{c.opens == kCurrent ? *underA : otherPair(100), {}};
    for (int i = 0; i < c.earlierPairs; ++i) before.earlier.push_back(i == c.opens ? *underA : otherPair(i));
    ASSERT_TRUE(SensitiveDataManager::setStoredPairs(before));
    ASSERT_EQ(SensitiveDataManager::storedPairs(), before);

    auto opened = SensitiveDataManager::openStore(storageA->privateKey());
    ASSERT_TRUE(opened);
    // earlierIndex names the earlier pair that opened, and is nullopt when the current pair did.
    EXPECT_EQ(opened->earlierIndex, c.opens == kCurrent ? std::nullopt : std::optional<size_t>(c.opens));
    EXPECT_EQ(bytesOf(opened->data->prvClient()), bytesOf(record->prvClient()));
    // Reseals under B. The old current pair becomes the first earlier one, and earlier pairs up to
    // the one that opened are kept. With four earlier pairs and the last opening, the keep list
    // would be old current plus 0 to 3, five in all. The bound allows four, so pair 2 goes, the
    // opener stays, and droppedPairs is 1. Pairs left out for lying after the opener do not count.
    auto rotation = SensitiveDataManager::rotateSensitiveData(*opened, storageB->publicKey());
    ASSERT_EQ(rotation.outcome, SensitiveDataManager::Rotation::Outcome::resealed);
    EXPECT_EQ(rotation.droppedPairs, c.dropped);

    const auto after = SensitiveDataManager::storedPairs();
    // rotation.current is the new pair as written, so callers need not read the store again.
    EXPECT_EQ(after.current, rotation.current);
    expectOpens(storageB, record, "the new current pair");
    std::vector<SealedPair> expected;
    for (int i : c.earlier) expected.push_back(i == kCurrent ? before.current : before.earlier[static_cast<size_t>(i)]);
    EXPECT_EQ(after.earlier, expected);
  }
}

TEST_F(KeyStoreTest, ARotationThatCannotSealOrWriteLeavesTheStoreAsItWas) {
  auto record = clientRecord();
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(record, storageA->publicKey()));
  ASSERT_TRUE(SensitiveDataManager::setStoredPairs({SensitiveDataManager::storedPairs().current, {otherPair(1)}}));
  const auto before = SensitiveDataManager::storedPairs();
  auto opened = SensitiveDataManager::openStore(storageA->privateKey());
  ASSERT_TRUE(opened);

  // A null key and a private key both fail sealing, reported as notSealed with nothing written.
  for (const auto& key : {std::shared_ptr<QORSecretKey>{}, storageB->privateKey()}) {
    EXPECT_EQ(SensitiveDataManager::rotateSensitiveData(*opened, key).outcome,
              SensitiveDataManager::Rotation::Outcome::notSealed);
    EXPECT_EQ(SensitiveDataManager::storedPairs(), before);
  }
  // The last item of the batch fails: everything before it is rolled back.
  keychain->setFailureHook([](platform::KeychainOperation op, const platform::KeychainQuery& q) {
    // Only one earlier pair is stored, yet the rotation still deletes the fourth earlier session
    // slot as part of its batch, so refusing that delete fails the whole rotation.
    return op == platform::KeychainOperation::Delete && q.service == std::string("skSessionEncryptedKept3")
               ? platform::errSecInteractionNotAllowed
               : platform::errSecSuccess;
  });
  auto rotation = SensitiveDataManager::rotateSensitiveData(*opened, storageB->publicKey());
  keychain->setFailureHook(nullptr);
  EXPECT_EQ(rotation.outcome, SensitiveDataManager::Rotation::Outcome::notWritten);
  // The keychain's own refusal code is passed through in status.
  EXPECT_EQ(rotation.status, platform::errSecInteractionNotAllowed);
  EXPECT_EQ(SensitiveDataManager::storedPairs(), before);
  expectOpens(storageA, record, "after the failed rotations");
}

// Another run or process writes the store between a wake-up's opening and its re-sealing: the
// re-sealing changes nothing, so that it never undoes that write (a new enrollment's store, another
// run's re-sealing).
TEST_F(KeyStoreTest, ARotationAfterAnotherWriteLeavesThatWriteInPlace) {
  auto record = clientRecord();
  const struct {
    const char* name;
    std::function<SensitiveDataManager::StoredPairs(const SensitiveDataManager::StoredPairs&)> meanwhile;
  } cases[] = {
      {"a new store replaced the current pair", [](const auto&) { return SensitiveDataManager::StoredPairs{otherPair(2), {}}; }},
      {"another re-sealing kept the read pair as an earlier one",
       [](const auto& read) { return SensitiveDataManager::StoredPairs{otherPair(2), {read.current}}; }},
      {"an earlier pair went", [](const auto& read) { return SensitiveDataManager::StoredPairs{read.current, {}}; }},
      {"the store was deleted", [](const auto&) { return SensitiveDataManager::StoredPairs{}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts over from a fresh save under A with one unopenable earlier pair.
    ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(record, storageA->publicKey()));
    ASSERT_TRUE(SensitiveDataManager::setStoredPairs({SensitiveDataManager::storedPairs().current, {otherPair(1)}}));
    auto opened = SensitiveDataManager::openStore(storageA->privateKey());
    ASSERT_TRUE(opened);
    // meanwhile gets the pairs openStore read and returns what another writer puts in their place.
    const auto written = c.meanwhile(opened->stored);
    ASSERT_TRUE(SensitiveDataManager::setStoredPairs(written));
    auto rotation = SensitiveDataManager::rotateSensitiveData(*opened, storageB->publicKey());
    // Every kind of change, including deletion of the whole store, makes the rotation write
    // nothing and report changed.
    EXPECT_EQ(rotation.outcome, SensitiveDataManager::Rotation::Outcome::changed);
    EXPECT_EQ(rotation.status, platform::errKeychainChangedSinceRead);
    EXPECT_EQ(SensitiveDataManager::storedPairs(), written);
  }
}

TEST_F(KeyStoreTest, ASeenThroughRunDropsTheEarlierPairsOnlyWhileItsPairIsCurrent) {
  using Drop = SensitiveDataManager::Drop;
  // ours stands for the pair this run sealed; dropEarlierPairs deletes the earlier pairs only
  // while ours is still the current pair.
  const SealedPair ours = otherPair(0);
  const struct {
    const char* name;
    StoredPairs stored;
    platform::OSStatus refused;  // the keychain's answer to the deletion
    SensitiveDataManager::Drop drop;
    bool earlierStay;
  } cases[] = {
      {"still current", {ours, {otherPair(1), otherPair(2)}}, 0, Drop::dropped, false},
      {"nothing to drop", {ours, {}}, 0, Drop::nothingToDrop, false},
      {"another process sealed the store since", {otherPair(3), {ours}}, 0, Drop::currentChanged, true},
      {"the keychain refuses", {ours, {otherPair(1)}}, platform::errSecNotAvailable, Drop::notWritten, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SensitiveDataManager::setStoredPairs(c.stored));
    keychain->setFailureHook([&](platform::KeychainOperation op, const platform::KeychainQuery&) {
      return op == platform::KeychainOperation::Delete ? c.refused : platform::errSecSuccess;
    });
    platform::OSStatus status = platform::errSecSuccess;
    // status gets the keychain's answer to the deletion. It stays errSecSuccess when nothing is
    // refused, including when there is nothing to drop or the current pair has changed.
    EXPECT_EQ(SensitiveDataManager::dropEarlierPairs(ours, &status), c.drop);
    keychain->setFailureHook(nullptr);
    EXPECT_EQ(status, c.refused);
    // Only the dropped case clears the earlier pairs, and the current pair is never touched.
    const StoredPairs expected = c.earlierStay ? c.stored : StoredPairs{c.stored.current, {}};
    EXPECT_EQ(SensitiveDataManager::storedPairs(), expected);
  }
}

TEST_F(KeyStoreTest, ANewStoreHasNoEarlierPairs) {
  // Five pairs fill all ten items before the new save.
  ASSERT_TRUE(
      SensitiveDataManager::setStoredPairs({otherPair(0), {otherPair(1), otherPair(2), otherPair(3), otherPair(4)}}));
  auto record = clientRecord();
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(record, storageA->publicKey()));
  const auto& keys = SensitiveDataManager::itemKeys();
  // Keys from index 2 on are the earlier-pair items, and a fresh save must delete every one of
  // them.
  for (size_t i = 2; i < keys.size(); ++i) EXPECT_FALSE(QORSecureStorage::dataForKey(keys[i])) << keys[i];
  EXPECT_TRUE(SensitiveDataManager::storedPairs().earlier.empty());
  expectOpens(storageA, record, "the new store");
}

TEST_F(KeyStoreTest, RecordsLeaveOutMissingMembersOneByOne) {
  auto record = SensitiveData::create(keyOf(std::nullopt), keyOf(Bytes{1, 2, 3}), std::nullopt);
  // A key without bytes is left out of the dictionary rather than written as null; the bytes 1, 2,
  // 3 appear as base64 AQID.
  EXPECT_EQ(record->dictionary(), (Json{{"pubSps", "AQID"}}));
  ASSERT_TRUE(SensitiveDataManager::saveSensitiveData(record, storageA->publicKey()));
  auto opened = SensitiveDataManager::getSensitiveDataWithPrvStorage(storageA->privateKey());
  EXPECT_EQ(qortest::keyBytes(opened->prvClient()), std::nullopt);
  EXPECT_EQ(qortest::keyBytes(opened->pubSps()), (Bytes{1, 2, 3}));

  // A present appInstanceId is written as a plain string beside the two base64 keys.
  auto full = SensitiveData::create(keyOf(Bytes{1}), keyOf(Bytes{2}), "app");
  EXPECT_EQ(full->dictionary(), (Json{{"prvClient", "AQ=="}, {"pubSps", "Ag=="}, {"appInstanceId", "app"}}));
  EXPECT_EQ(SensitiveData::create(nullptr, nullptr, std::nullopt)->dictionary(), Json::object());
  // SkSessionData follows the same rule: only members that have bytes appear.
  EXPECT_EQ(SkSessionData::create(nullptr, Bytes{0xFF})->dictionary(), (Json{{"nIV", "/w=="}}));
  EXPECT_EQ(SkSessionData::create(keyOf(Bytes{0xFF}), std::nullopt)->dictionary(), (Json{{"skStorage", "/w=="}}));
}

TEST_F(KeyStoreTest, MembersOfTheWrongTypeReadAsMissing) {
  // The inputs have members of the wrong type, no members, or are not an object at all, and even
  // the string AQ under pubSps is read as missing. Parsing still returns a record with every
  // member absent.
  const std::optional<Json> records[] = {
      std::nullopt,
      Json::object(),
      Json{{"prvClient", 5}, {"pubSps", Json::array({"AQ=="})}, {"appInstanceId", true}},
      Json{{"prvClient", nullptr}, {"pubSps", "AQ"}, {"appInstanceId", Json::object()}},
      Json::array({"AQ=="}),
  };
  for (const auto& r : records) {
    auto data = SensitiveData::initWithDictionary(r);
    ASSERT_NE(data, nullptr);
    // prvClient is never null here: a missing member gives a key without bytes.
    ASSERT_NE(data->prvClient(), nullptr);
    EXPECT_EQ(qortest::keyBytes(data->prvClient()), std::nullopt) << (r ? r->dump() : "nil");
    EXPECT_EQ(qortest::keyBytes(data->pubSps()), std::nullopt) << (r ? r->dump() : "nil");
    EXPECT_EQ(data->appInstanceId(), std::nullopt) << (r ? r->dump() : "nil");
  }
  // The same holds for session data, with a number for skStorage and an array for nIV.
  auto session = SkSessionData::initWithDictionary(Json{{"skStorage", 16}, {"nIV", Json::array()}});
  EXPECT_EQ(qortest::keyBytes(session->skStorage()), std::nullopt);
  EXPECT_EQ(session->nIV(), std::nullopt);
  // Well-formed base64 members decode to their exact bytes.
  auto good = SkSessionData::initWithDictionary(Json{{"skStorage", "AAECAw=="}, {"nIV", "BAU="}});
  EXPECT_EQ(qortest::keyBytes(good->skStorage()), (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(good->nIV(), (Bytes{4, 5}));
}

}  // namespace
