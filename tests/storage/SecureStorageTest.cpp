/*
 * Tests QORSecureStorage and QORCommonData against an in-memory keychain fixture, with two more
 * tests on file-backed keychains installed through Keychain::setShared. They check nil versus
 * empty values, the accessibility of saved items, that failed writes keep old values, which keys
 * reset removes, the raw key each accessor uses, header filtering on read and write, and that the
 * batched requestValues read matches the individual getters in every stored state. The file tests
 * open two handles on one SQLite path to play two processes, and set the shared keychain back to
 * nullptr at the end so later tests do not use it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "qor/common/storage/QORCommonData.h"
#include "qor/common/storage/QORSecureStorage.h"
#include "tests/keychain/KeychainTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace qor;
using platform::Bytes;
using platform::Json;

namespace {

using SecureStorageTest = qortest::InMemoryKeychainTest;

TEST_F(SecureStorageTest, TextAndDataValuesKeepNilAndEmptyApart) {
  // A key never written reads as nullopt rather than failing.
  EXPECT_EQ(QORSecureStorage::stringForKey("k"), std::nullopt);
  EXPECT_TRUE(QORSecureStorage::setString("value", "k"));
  EXPECT_EQ(QORSecureStorage::stringForKey("k"), "value");
  // setString and dataForKey see the same item, holding the text's UTF-8 bytes.
  EXPECT_EQ(QORSecureStorage::dataForKey("k"), platform::bytesFromString("value")) << "one item, either view";

  // Empty text still creates an item; only stringForKey turns its zero bytes into nullopt, while
  // dataForKey returns empty Bytes.
  EXPECT_TRUE(QORSecureStorage::setString("", "k"));
  EXPECT_EQ(QORSecureStorage::stringForKey("k"), std::nullopt) << "empty text is zero bytes, which read as nil";
  EXPECT_EQ(QORSecureStorage::dataForKey("k"), Bytes{});

  // A nullopt value deletes the item, so even the raw read is nullopt afterwards.
  EXPECT_TRUE(QORSecureStorage::setString(std::nullopt, "k"));
  EXPECT_EQ(QORSecureStorage::dataForKey("k"), std::nullopt);
  EXPECT_TRUE(QORSecureStorage::setString(std::nullopt, "k")) << "deleting what is gone succeeds";

  // Bytes containing a zero round-trip unchanged.
  EXPECT_TRUE(QORSecureStorage::setData(Bytes{0, 1, 2}, "d"));
  EXPECT_EQ(QORSecureStorage::dataForKey("d"), (Bytes{0, 1, 2}));
  EXPECT_TRUE(QORSecureStorage::setData(std::nullopt, "d"));
  EXPECT_EQ(QORSecureStorage::dataForKey("d"), std::nullopt);
  EXPECT_TRUE(QORSecureStorage::setData(Bytes{7}, "d"));
  // deleteDataForKey removes an item with the same result as setData(nullopt).
  EXPECT_TRUE(QORSecureStorage::deleteDataForKey("d"));
  EXPECT_EQ(QORSecureStorage::dataForKey("d"), std::nullopt);

  // Service and account are both the key.
  auto attributes = attributesOf("k", "k");
  // attributesOf looks up the raw item by service and account, and k was deleted by
  // setString(nullopt).
  EXPECT_FALSE(attributes) << "deleted above";
  QORSecureStorage::setString("x", "k");
  EXPECT_TRUE(attributesOf("k", "k"));
}

TEST_F(SecureStorageTest, EveryItemIsSavedWhenUnlockedThisDeviceOnly) {
  // Writing the host twice checks that a rewrite of an existing item keeps the same accessibility
  // as the first save.
  QORSecureStorage::setString("a", kQORSecureStorageHost);
  QORSecureStorage::setData(Bytes{1}, kQORSecureStorageSkSessionEncrypted);
  QORSecureStorage::setString("b", kQORSecureStorageHost);
  for (const char* key : {kQORSecureStorageHost, kQORSecureStorageSkSessionEncrypted}) {
    auto attributes = attributesOf(key, key);
    ASSERT_TRUE(attributes) << key;
    EXPECT_EQ(attributes->accessibility, platform::kSecAttrAccessibleWhenUnlockedThisDeviceOnly) << key;
  }
}

TEST_F(SecureStorageTest, FailedWritesLeaveTheValueAndTellTheCppCaller) {
  ASSERT_TRUE(QORSecureStorage::setString("old", "k"));
  // The hook lets CopyMatching reads succeed and fails every other keychain operation with
  // errSecNotAvailable, so lookups work while every change fails.
  keychain->setFailureHook([](platform::KeychainOperation op, const platform::KeychainQuery&) {
    return op == platform::KeychainOperation::CopyMatching ? platform::errSecSuccess : platform::errSecNotAvailable;
  });
  EXPECT_FALSE(QORSecureStorage::setString("new", "k"));
  EXPECT_FALSE(QORSecureStorage::setString(std::nullopt, "k"));
  EXPECT_FALSE(QORSecureStorage::setData(Bytes{1}, "other"));
  EXPECT_FALSE(QORSecureStorage::reset());
  keychain->setFailureHook(nullptr);
  // With the hook cleared, the earlier value is intact and the failed write to other left no item
  // behind.
  EXPECT_EQ(QORSecureStorage::stringForKey("k"), "old");
  EXPECT_EQ(QORSecureStorage::dataForKey("other"), std::nullopt);
}

TEST_F(SecureStorageTest, ResetForgetsTheEnrollmentAndKeepsTheDeviceTheHeadersAndTheKeyStore) {
  // Lists each storage key constant, so the loops check reset against all of them.
  const std::string every[] = {kQORSecureStorageHost,
                               kQORSecureStorageWebSocketHost,
                               kQORSecureStoragePubVtnBase64,
                               kQORSecureStorageInstallationId,
                               kQORSecureStorageEnrollmentId,
                               kQORSecureStorageExternalId,
                               kQORSecureStorageSkVTN,
                               kQORSecureStorageAppPNS,
                               kQORSecureStoragePublicQorBase64,
                               kQORSecureStoragePrivateQorBase64,
                               kQORSecureStorageSensitiveDataEncrypted,
                               kQORSecureStorageSkSessionEncrypted,
                               kQORSecureStorageSensitiveDataEncryptedKept,
                               kQORSecureStorageSkSessionEncryptedKept,
                               kQORSecureStorageDeviceId,
                               kQORSecureStorageRsaUtilityPrivate,
                               kQORSecureStorageHttpHeaders};
  // What a new enrollment must not lose: the device's own identifiers, the host app's headers and
  // the sealed key store.
  const std::set<std::string> kept = {kQORSecureStorageExternalId, kQORSecureStorageDeviceId,
                                      kQORSecureStorageHttpHeaders, kQORSecureStorageSensitiveDataEncrypted,
                                      kQORSecureStorageSkSessionEncrypted, kQORSecureStorageSensitiveDataEncryptedKept,
                                      kQORSecureStorageSkSessionEncryptedKept};
  // Each key gets a value it alone has, e.g. "v-" + key, so a kept value can be compared exactly.
  for (const auto& key : every) ASSERT_TRUE(QORSecureStorage::setString("v-" + key, key));
  // A key outside the list checks that reset deletes only its own keys.
  ASSERT_TRUE(QORSecureStorage::setString("host app's own", "unrelated"));

  EXPECT_TRUE(QORSecureStorage::reset());
  for (const auto& key : every) {
    // Kept keys must read their original value; every other key must read nullopt.
    EXPECT_EQ(QORSecureStorage::stringForKey(key), kept.count(key) ? std::optional("v-" + key) : std::nullopt) << key;
  }
  EXPECT_EQ(QORSecureStorage::stringForKey("unrelated"), "host app's own");
  EXPECT_EQ(QORCommonData::skVTN(), std::nullopt) << "the device counts as not enrolled";
  EXPECT_TRUE(QORSecureStorage::reset()) << "a second reset finds nothing to delete, which is fine";
}

TEST_F(SecureStorageTest, CommonDataAccessorsUseTheirKeys) {
  // Pairs each accessor with the raw key it must use, so a wrong key shows as a mismatch between
  // the accessor and stringForKey.
  struct Text {
    const char* key;
    std::function<bool(const std::optional<std::string>&)> set;
    std::function<std::optional<std::string>()> get;
  };
  const Text texts[] = {
      {"host", QORCommonData::setHost, QORCommonData::host},
      {"webSocketHost", QORCommonData::setWebSocketHost, QORCommonData::webSocketHost},
      {"pubVtnBase64", QORCommonData::setPubVtnBase64, QORCommonData::pubVtnBase64},
      {"installationId", QORCommonData::setInstallationId, QORCommonData::installationId},
      {"enrollmentId", QORCommonData::setEnrollmentId, QORCommonData::enrollmentId},
      {"externalId", QORCommonData::setExternalId, QORCommonData::externalId},
      {"skVTN", QORCommonData::setSkVTN, QORCommonData::skVTN},
      {"appPNS", QORCommonData::setAppPNS, QORCommonData::appPNS},
  };
  // For each accessor: set through it, read raw and through its getter, then delete through it
  // with nullopt and check the raw item is gone.
  for (const auto& t : texts) {
    ASSERT_TRUE(t.set(std::string("v-") + t.key)) << t.key;
    EXPECT_EQ(QORSecureStorage::stringForKey(t.key), std::string("v-") + t.key) << t.key;
    EXPECT_EQ(t.get(), std::string("v-") + t.key) << t.key;
    ASSERT_TRUE(t.set(std::nullopt)) << t.key;
    EXPECT_EQ(QORSecureStorage::dataForKey(t.key), std::nullopt) << t.key;
  }
  // The byte accessors are checked both through their raw keys and through their getters.
  ASSERT_TRUE(QORCommonData::setSensitiveDataEncrypted(Bytes{1}));
  ASSERT_TRUE(QORCommonData::setSkSessionEncrypted(Bytes{2}));
  EXPECT_EQ(QORSecureStorage::dataForKey("sensitiveDataEncrypted"), Bytes{1});
  EXPECT_EQ(QORSecureStorage::dataForKey("skSessionEncrypted"), Bytes{2});
  EXPECT_EQ(QORCommonData::sensitiveDataEncrypted(), Bytes{1});
  EXPECT_EQ(QORCommonData::skSessionEncrypted(), Bytes{2});
}

TEST_F(SecureStorageTest, HttpHeadersReadBackOnlyWhatIsSafeToSend) {
  EXPECT_EQ(QORCommonData::httpHeaders(), Json::object()) << "nothing stored";
  // Headers set to nullopt are stored as an empty item instead of deleted, and that reads back as
  // an empty object.
  ASSERT_TRUE(QORCommonData::setHttpHeaders(std::nullopt));
  EXPECT_EQ(QORSecureStorage::dataForKey(kQORSecureStorageHttpHeaders), Bytes{}) << "nil stores zero bytes";
  EXPECT_EQ(QORCommonData::httpHeaders(), Json::object());

  // A tab inside a value is accepted, unlike the control characters rejected below.
  ASSERT_TRUE(QORCommonData::setHttpHeaders(Json{{"X-Tenant", "bank"}, {"Authorization", "Bearer a\tb"}}));
  EXPECT_EQ(QORCommonData::httpHeaders(), (Json{{"X-Tenant", "bank"}, {"Authorization", "Bearer a\tb"}}));

  // Stored bytes are judged when read too: they may come from an older or a changed store.
  struct Case {
    const char* name;
    std::string stored;
    Json expected;
  };
  // Each case writes raw bytes under the headers key, bypassing setHttpHeaders, to check the
  // filter httpHeaders applies when reading: anything but a JSON object gives an empty object, and
  // an entry survives only with a token name and a string value free of control characters; a
  // non-ASCII letter in a value is kept.
  const Case cases[] = {
      {"not JSON", "\x04\x0bstreamtyped", Json::object()},
      {"an array", R"(["X-A","1"])", Json::object()},
      {"non-text values", R"({"X-Num":1,"X-Obj":{"a":"b"},"X-Null":null,"X-Ok":"yes"})", {{"X-Ok", "yes"}}},
      {"names that are not tokens",
       R"({"X Bad":"1","":"2","X:Y":"3","N\u00e4me":"4","X-Good~1":"5"})",
       {{"X-Good~1", "5"}}},
      {"control characters in values",
       R"({"A":"a\r\nSet-Cookie: x","B":"b\n","C":"c\u0000","D":"d\u0001","E":"e\u007f","F":"caf\u00e9"})",
       {{"F", "caf\xC3\xA9"}}},
  };
  for (const auto& c : cases) {
    // setData stores the bytes as given, so no write-side filtering applies.
    ASSERT_TRUE(QORSecureStorage::setData(platform::bytesFromString(c.stored), kQORSecureStorageHttpHeaders));
    EXPECT_EQ(QORCommonData::httpHeaders(), c.expected) << c.name;
  }
  // What cannot be sent is not stored either.
  ASSERT_TRUE(QORCommonData::setHttpHeaders(
      Json{{"X-Ok", "1"}, {"X-Bad", "a\r\nb"}, {"X-Num", 2}, {"X-Not-Utf8", "\xFF\xFE"}}));
  // Of the four entries only X-Ok survives: one value has CR LF, one is a number and one holds
  // bytes that are not valid UTF-8.
  EXPECT_EQ(QORSecureStorage::dataForKey(kQORSecureStorageHttpHeaders), platform::bytesFromString(R"({"X-Ok":"1"})"));
}

// A request reads its stored values in one keychain read; each must be what its own getter gives,
// whatever state the item is in.
TEST_F(SecureStorageTest, ARequestsValuesReadTogetherAreWhatTheGettersGive) {
  auto getters = [] {
    // Builds the expected values one getter at a time, for comparison with the batched read.
    return QORCommonData::RequestValues{QORCommonData::installationId(), QORCommonData::pubVtnBase64(),
                                        QORCommonData::host(),
                                        std::make_shared<const Json>(QORCommonData::httpHeaders()),
                                        QORCommonData::webSocketHost()};
  };
  // Headers are shared pointers, so they are compared by value, not by pointer.
  auto same = [](const QORCommonData::RequestValues& a, const QORCommonData::RequestValues& b) {
    return a.installationId == b.installationId && a.pubVtnBase64 == b.pubVtnBase64 && a.host == b.host &&
           *a.httpHeaders == *b.httpHeaders && a.webSocketHost == b.webSocketHost;
  };
  const std::vector<std::string> keys = {kQORSecureStorageInstallationId, kQORSecureStoragePubVtnBase64,
                                         kQORSecureStorageHost, kQORSecureStorageHttpHeaders,
                                         kQORSecureStorageWebSocketHost};
  // 0xC3 followed by 0x28 is not valid UTF-8, so this item has no text form.
  const Bytes notUtf8 = {0xC3, 0x28};
  struct Case {
    const char* name;
    std::function<void()> store;
  };
  const Case cases[] = {
      {"nothing stored", [] {}},
      {"every value",
       [] {
         QORCommonData::setInstallationId("installation");
         QORCommonData::setPubVtnBase64("a2V5");
         QORCommonData::setHost("https://bank.example");
         QORCommonData::setHttpHeaders(Json{{"X-Tenant", "bank"}});
         QORCommonData::setWebSocketHost("wss://bank.example/ws");
       }},
      {"values of the wrong shape",
       [&] {
         // Invalid UTF-8, zero bytes, a JSON array and non-ASCII text each exercise a different
         // read rule, which both paths must apply the same way.
         QORSecureStorage::setData(notUtf8, kQORSecureStorageInstallationId);
         QORSecureStorage::setData(Bytes{}, kQORSecureStorageHost);
         QORSecureStorage::setData(platform::bytesFromString("[1]"), kQORSecureStorageHttpHeaders);
         QORSecureStorage::setData(platform::bytesFromString("caf\xC3\xA9"), kQORSecureStoragePubVtnBase64);
         // A synchronizable item under the key is found as the getter finds it.
         keychain->add({kQORSecureStorageWebSocketHost, kQORSecureStorageWebSocketHost, true, std::nullopt,
                        std::nullopt, platform::bytesFromString("wss://synced")});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes every item, synchronizable or not, so each case starts from an empty store.
    keychain->remove({std::nullopt, std::nullopt, platform::KeychainSynchronizable::Any, std::nullopt});
    c.store();
    // With true the webSocketHost is read too; with false it must be absent, so the expected value
    // has it cleared.
    EXPECT_TRUE(same(QORCommonData::requestValues(true), getters()));
    auto withoutWebSocket = getters();
    withoutWebSocket.webSocketHost.reset();
    EXPECT_TRUE(same(QORCommonData::requestValues(false), withoutWebSocket));
    // dataForKeys must return one entry per key, in key order, each equal to the single read.
    const auto data = QORSecureStorage::dataForKeys(keys);
    ASSERT_EQ(data.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(data[i], QORSecureStorage::dataForKey(keys[i])) << keys[i];
      EXPECT_EQ(QORSecureStorage::stringFromData(data[i]), QORSecureStorage::stringForKey(keys[i])) << keys[i];
    }
  }
  // The store still holds the last case, so the synchronizable item is found and the non-ASCII
  // text is kept.
  EXPECT_EQ(QORCommonData::requestValues(true).webSocketHost, "wss://synced");
  EXPECT_EQ(QORCommonData::requestValues(true).pubVtnBase64, "caf\xC3\xA9");

  // A keychain that fails one read loses that value alone, as the getter does.
  keychain->setFailureHook([](platform::KeychainOperation, const platform::KeychainQuery& q) {
    // Only reads of the pubVtnBase64 item fail, with errSecInteractionNotAllowed.
    return q.service == kQORSecureStoragePubVtnBase64 ? platform::errSecInteractionNotAllowed : platform::errSecSuccess;
  });
  // The failed read leaves that field nullopt while the other fields, including the synchronizable
  // one, still come back.
  const auto values = QORCommonData::requestValues(true);
  EXPECT_TRUE(same(values, getters()));
  EXPECT_EQ(values.pubVtnBase64, std::nullopt);
  EXPECT_EQ(values.webSocketHost, "wss://synced");
}

// What a request reads is parsed or decoded once per stored value, never served from an earlier
// read: a value another connection (another process) changes between two requests is what the
// second request gets, each time it changes, including back to an earlier value.
TEST(SecureStorageFile, ARequestSeesWhatAnotherConnectionWroteLast) {
  qortest::TempDir dir;
  const std::string path = (dir.path() / "store.sqlite").string();
  // Two separate handles on one file: ours does every read, other plays a second process that
  // writes.
  auto ours = platform::Keychain::openFile(path);
  auto other = platform::Keychain::openFile(path);
  // Switches the shared keychain to other only for the write, then back, so every QORSecureStorage
  // read in the loop goes through ours.
  auto writeOther = [&](const char* key, const std::string& text) {
    platform::Keychain::setShared(other);
    ASSERT_TRUE(QORSecureStorage::setData(platform::bytesFromString(text), key));
    platform::Keychain::setShared(ours);
  };
  platform::Keychain::setShared(ours);
  // The third text returns to the first, so the read must follow the store rather than a parse
  // remembered from before; the last is not JSON and must read as an empty object.
  const char* const headerTexts[] = {R"({"X-A":"1"})", R"({"X-A":"2"})", R"({"X-A":"1"})", "not json"};
  const Json expected[] = {Json{{"X-A", "1"}}, Json{{"X-A", "2"}}, Json{{"X-A", "1"}}, Json::object()};
  // Headers handed to an earlier request stay as that request read them.
  std::shared_ptr<const Json> earlier;
  for (size_t i = 0; i < std::size(headerTexts); ++i) {
    SCOPED_TRACE(headerTexts[i]);
    writeOther(kQORSecureStorageHttpHeaders, headerTexts[i]);
    writeOther(kQORSecureStoragePubVtnBase64, "a2V5" + std::to_string(i));
    // Two reads per write check that repeated requests agree with each other.
    for (int read = 0; read < 2; ++read) {
      const auto values = QORCommonData::requestValues(false);
      EXPECT_EQ(*values.httpHeaders, expected[i]);
      EXPECT_EQ(values.pubVtnBase64, "a2V5" + std::to_string(i));
      // earlier was taken in the previous round and must keep that round's headers after other
      // rewrote the item, e.g. in round 1 it still holds X-A of 1.
      if (earlier) {
        EXPECT_EQ(*earlier, expected[i - 1]);
      }
    }
    earlier = QORCommonData::requestValues(false).httpHeaders;
  }
  // Drops the shared keychain so later tests do not inherit this file.
  platform::Keychain::setShared(nullptr);
}

TEST(SecureStorageFile, ValuesSurviveReopening) {
  qortest::TempDir dir;
  const std::string path = (dir.path() / "store.sqlite").string();
  // Writes through one handle, then reads through a fresh handle on the same file; a 300-byte
  // value round-trips alongside the short texts.
  platform::Keychain::setShared(platform::Keychain::openFile(path));
  ASSERT_TRUE(QORCommonData::setInstallationId("installation"));
  ASSERT_TRUE(QORCommonData::setHttpHeaders(Json{{"X-A", "1"}}));
  ASSERT_TRUE(QORCommonData::setSensitiveDataEncrypted(Bytes(300, 0xAB)));
  platform::Keychain::setShared(platform::Keychain::openFile(path));
  EXPECT_EQ(QORCommonData::installationId(), "installation");
  EXPECT_EQ(QORCommonData::httpHeaders(), (Json{{"X-A", "1"}}));
  EXPECT_EQ(QORCommonData::sensitiveDataEncrypted(), Bytes(300, 0xAB));
  platform::Keychain::setShared(nullptr);
}

}  // namespace
