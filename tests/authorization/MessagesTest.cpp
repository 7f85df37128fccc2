// Headers, bodies and sealing of the authorization messages, and the hooks of the five actions.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <typeinfo>

#include "qor/common/actions/QORClientActionConstants.h"
#include "qor/common/crypto/QORCryptUtils.h"
#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/crypto/QORCryptUtilsSymmetric.h"
#include "qor/common/request/QORJsonByteObjectConverter.h"
#include "qor/common/storage/QORCommonData.h"
#include "qor/platform/keychain/Keychain.h"
#include "qor/sdk/artifacts/QOROverlayWindowArtifact.h"
#include "qor/sdk/artifacts/QORUserAnswer.h"
#include "qor/sdk/authorization/QORAuthRequest.h"
#include "qor/sdk/authorization/QORAuthRequestHeader.h"
#include "qor/sdk/authorization/QORCommitAuthAction.h"
#include "qor/sdk/authorization/QORCommitAuthRequestData.h"
#include "qor/sdk/authorization/QOREnrollmentRequestHeader.h"
#include "qor/sdk/authorization/QORHandshakeStep1Action.h"
#include "qor/sdk/authorization/QORHandshakeStep1Response.h"
#include "qor/sdk/authorization/QORHandshakeStep2Action.h"
#include "qor/sdk/authorization/QORHandshakeStep2RequestData.h"
#include "qor/sdk/authorization/QORPrepareAuthAction.h"
#include "qor/sdk/authorization/QORWakeUpAction.h"
#include "qor/sdk/authorization/QORWakeUpRequestData.h"
#include "qor/sdk/authorization/QORWakeUpResponse.h"
#include "qor/sdk/authorization/QorPrepareAuthResponse.h"
#include "tests/crypto/KeyBytes.h"

using platform::Json;

namespace {

// Gathers only the member names, so a test checks which members a dictionary has, in any order,
// without looking at their values.
std::set<std::string> keysOf(const Json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// Each test starts from a fresh in-memory shared keychain with the enrollment identifier "E-1",
// which the headers copy into their dictionaries. nonce_ is 16 bytes of 9; key_ is a secret key
// made from 92 bytes of 1.
class MessagesTest : public ::testing::Test {
 protected:
  // The identifier is set after the keychain is replaced, so a test that clears or changes it
  // leaves nothing for the next one.
  void SetUp() override {
    platform::Keychain::setShared(platform::Keychain::inMemory());
    qor::QORCommonData::setEnrollmentId(std::string("E-1"));
  }

  platform::Bytes nonce_ = platform::Bytes(16, 9);
  // The handshake step 2 case passes key_ as both the client's and the server's key, so pubQORDH
  // and pubVTNDH then carry the same Base64 text.
  std::shared_ptr<qor::QORSecretKey> key_ = qor::QORSecretKey::create(platform::Bytes(92, 1), 1);
};

// Type 105 gets an enrollment header that brings its own 16-byte symmetric key. Type 107 gets an
// auth header built on an agreed secret, which carries no such key.
TEST_F(MessagesTest, HeadersCarryExactlyTheirMembers) {
  auto enrollment = qor::QOREnrollmentRequestHeader::create(105);
  const auto plain = enrollment->requestDictionary();
  ASSERT_TRUE(plain);
  EXPECT_EQ(keysOf(*plain), (std::set<std::string>{"type", "nIV", "symmetricKeyQOR", "enrollmentId"}));
  EXPECT_EQ(plain->at("type"), 105);
  EXPECT_EQ(plain->at("enrollmentId"), "E-1");
  // Both nIV and symmetricKeyQOR are Base64 members that decode to 16 bytes each.
  EXPECT_EQ(qor::QORCryptUtilsB64::decodeString(plain->at("nIV").get<std::string>())->size(), 16u);
  EXPECT_EQ(qor::QORCryptUtilsB64::decodeString(plain->at("symmetricKeyQOR").get<std::string>())->size(), 16u);

  auto secret = qor::QORCryptUtilsSymmetric::generateSecretKey();
  auto agreed = qor::QORAuthRequestHeader::create(107, secret);
  const auto agreedPlain = agreed->requestDictionary();
  ASSERT_TRUE(agreedPlain);
  EXPECT_EQ(keysOf(*agreedPlain), (std::set<std::string>{"type", "nIV", "enrollmentId"}));
  // The agreed header keeps the secret it was given rather than making one. It draws a new nIV
  // each time, so two headers over the same secret still differ.
  EXPECT_FALSE(agreed->symmetricKeyQOR());
  EXPECT_EQ(agreed->sharedSecretDh(), secret);
  EXPECT_EQ(agreed->nIV()->size(), 16u);
  EXPECT_NE(agreed->nIV(), qor::QORAuthRequestHeader::create(107, secret)->nIV());

  // Without a stored enrollment identifier neither header has a dictionary.
  qor::QORCommonData::setEnrollmentId(std::nullopt);
  // Without an enrollment identifier, both header kinds return no dictionary, and so does a header
  // created without a type.
  EXPECT_FALSE(qor::QOREnrollmentRequestHeader::create(105)->requestDictionary());
  EXPECT_FALSE(qor::QORAuthRequestHeader::create(103, secret)->requestDictionary());
  EXPECT_FALSE(qor::QOREnrollmentRequestHeader::create(std::nullopt)->requestDictionary());
}

// A body whose required input is missing (session, nonce, key, key bytes, a record's dictionary,
// or a record itself) yields no dictionary at all. It does not simply leave out the member.
TEST_F(MessagesTest, BodiesCarryExactlyTheirMembersOrNone) {
  const std::string nonce = *qor::QORCryptUtilsB64::encodeDataToString(nonce_);
  const std::string key = *qor::QORCryptUtilsB64::encodeDataToString(qortest::keyBytes(key_));
  const auto window = qor::QOROverlayWindowArtifact::create();
  // A 404 answer created without a value has no dictionary, so any wake-up or commit body that
  // lists it also has none.
  const auto unsealed = qor::QORUserAnswer::create(404, std::nullopt);
  // The key object exists, but it has no bytes to encode.
  const auto noBytes = qor::QORSecretKey::create(std::nullopt, 1);
  const struct {
    const char* name;
    std::shared_ptr<qor::QORBaseRequestData> body;
    std::optional<Json> dictionary;
  } cases[] = {
      {"wake-up of a fresh authorization", qor::QORWakeUpRequestData::create(nonce_, 77, {}),
       Json{{"nonceQOR", nonce}, {"sessionId", 77}, {"artifacts", Json::array()}}},
      {"wake-up with records", qor::QORWakeUpRequestData::create(nonce_, 77, {window}),
       Json{{"nonceQOR", nonce}, {"sessionId", 77}, {"artifacts", {*window->requestDictionary()}}}},
      {"wake-up without a session", qor::QORWakeUpRequestData::create(nonce_, std::nullopt, {}), std::nullopt},
      {"wake-up without a nonce", qor::QORWakeUpRequestData::create(std::nullopt, 77, {}), std::nullopt},
      {"wake-up with a record without a dictionary", qor::QORWakeUpRequestData::create(nonce_, 77, {window, unsealed}),
       std::nullopt},
      {"handshake step 1", qor::QORHandshakeStep1RequestData::create(nonce_, key_),
       Json{{"nonceQOR", nonce}, {"pubQORDH", key}}},
      {"handshake step 1 without a key", qor::QORHandshakeStep1RequestData::create(nonce_, nullptr), std::nullopt},
      {"handshake step 1 with a key without bytes", qor::QORHandshakeStep1RequestData::create(nonce_, noBytes),
       std::nullopt},
      {"handshake step 2", qor::QORHandshakeStep2RequestData::create(nonce_, key_, key_),
       Json{{"nonceQOR", nonce}, {"pubQORDH", key}, {"pubVTNDH", key}}},
      {"handshake step 2 without the server's key", qor::QORHandshakeStep2RequestData::create(nonce_, key_, nullptr),
       std::nullopt},
      {"handshake step 2 without the client's key", qor::QORHandshakeStep2RequestData::create(nonce_, nullptr, key_),
       std::nullopt},
      {"commit", qor::QORCommitAuthRequestData::create(nonce_, {window}),
       Json{{"nonceQOR", nonce}, {"artifacts", {*window->requestDictionary()}}}},
      {"commit without records", qor::QORCommitAuthRequestData::create(nonce_, {}),
       Json{{"nonceQOR", nonce}, {"artifacts", Json::array()}}},
      {"commit with an answer that could not be sealed", qor::QORCommitAuthRequestData::create(nonce_, {window, unsealed}),
       std::nullopt},
      {"commit with a missing record", qor::QORCommitAuthRequestData::create(nonce_, {nullptr}), std::nullopt},
  };
  // Both sides are optionals, so a case that expects no dictionary also fails if the body produces
  // one.
  for (const auto& c : cases) EXPECT_EQ(c.body->requestDictionary(), c.dictionary) << c.name;
}

// The envelope holds two Base64 members. dataEncryptedRequest is the body sealed symmetrically
// under the header's secret and nIV. encryptedHeader is the header sealed under the server's
// public key stored with setPubVtnBase64.
TEST_F(MessagesTest, AnAuthRequestSealsItsBodyWithTheAgreedSecret) {
  qor::QORCommonData::setInstallationId(std::string("device-1"));
  auto serverKeys = qor::QORCryptUtilsAsymmetric::generateKeyPair();
  // A fresh key pair stands in for the server, so the test can open the sealed header with its
  // private key.
  qor::QORCommonData::setPubVtnBase64(qor::QORCryptUtilsB64::encodeDataToString(qortest::keyBytes(serverKeys->publicKey())));
  auto secret = qor::QORCryptUtilsSymmetric::generateSecretKey();
  auto request = qor::QORAuthRequest::create();
  auto header = qor::QORAuthRequestHeader::create(103, secret);
  request->setHeader(header);
  request->setRequestData(qor::QORBaseRequestData::create(nonce_));
  const auto envelope = request->requestDictionary();
  ASSERT_TRUE(envelope);
  const auto sealed = qor::QORCryptUtilsB64::decodeString(envelope->at("dataEncryptedRequest").get<std::string>());
  // This decrypts with the very nIV the header put in its dictionary, which shows the body is
  // sealed under that same nIV.
  const auto plain = qor::QORCryptUtilsSymmetric::decryptData(sealed, secret, header->nIV());
  ASSERT_TRUE(plain);
  EXPECT_EQ(qor::QORJsonByteObjectConverter::dictionaryFromData(qortest::plainBytes(plain)),
            (Json{{"nonceQOR", *qor::QORCryptUtilsB64::encodeDataToString(nonce_)}}));
  const auto openedHeader = qor::QORCryptUtilsAsymmetric::decryptData(
      qor::QORCryptUtilsB64::decodeString(envelope->at("encryptedHeader").get<std::string>()), serverKeys->privateKey());
  // The opened header has exactly the agreed header's members, with no symmetricKeyQOR.
  EXPECT_EQ(keysOf(*qor::QORJsonByteObjectConverter::dictionaryFromData(qortest::plainBytes(openedHeader))),
            (std::set<std::string>{"type", "nIV", "enrollmentId"}));

  // Without a secret, or with a header of the base kind, the body cannot be sealed: no request.
  request->setHeader(qor::QORAuthRequestHeader::create(103, nullptr));
  EXPECT_FALSE(request->requestDictionary());
  request->setHeader(qor::QORBaseRequestHeader::create(103));
  EXPECT_FALSE(request->requestDictionary());
}

// The five authorization actions all POST to the auth path over the WebSocket, and only the
// wake-up reconnects it. From handshake step 2 onward the request is a QORAuthRequest, which seals
// its body with the agreed secret. Step 2 and the commit expect exactly the base response type.
TEST(AuthorizationActions, AnswerTheirHooks) {
  const struct {
    const char* name;
    std::shared_ptr<qor::QORBaseClientAction> action;
    int64_t type;
    bool reconnect;
    bool authRequest;
    // A predicate per action, because some answers are checked by subclass and others by exact
    // type.
    std::function<bool(const std::shared_ptr<qor::QORBaseResponse>&)> isAnswer;
  } cases[] = {
      {"wake-up", qor::QORWakeUpAction::create(), 105, true, false,
       [](auto r) { return std::dynamic_pointer_cast<qor::QORWakeUpResponse>(r) != nullptr; }},
      {"handshake step 1", qor::QORHandshakeStep1Action::create(), 106, false, false,
       [](auto r) { return std::dynamic_pointer_cast<qor::QORHandshakeStep1Response>(r) != nullptr; }},
      {"handshake step 2", qor::QORHandshakeStep2Action::create(), 107, false, true,
       [](auto r) { return typeid(*r) == typeid(qor::QORBaseResponse); }},
      {"prepare", qor::QORPrepareAuthAction::create(), 103, false, true,
       [](auto r) { return std::dynamic_pointer_cast<qor::QorPrepareAuthResponse>(r) != nullptr; }},
      {"commit", qor::QORCommitAuthAction::create(), 104, false, true,
       [](auto r) { return typeid(*r) == typeid(qor::QORBaseResponse); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.action->actionType(), c.type) << c.name;
    EXPECT_EQ(c.action->urlPath(), std::string(qor::QORClientActionPathAuth)) << c.name;
    EXPECT_EQ(c.action->httpMethod(), "POST") << c.name;
    EXPECT_TRUE(c.action->shouldUseWebSocket()) << c.name;
    EXPECT_EQ(c.action->shouldReconnectWebsocket(), c.reconnect) << c.name;
    // requestClass and responseClass return factories, and each is called once here to build an
    // instance to inspect.
    auto request = c.action->requestClass()();
    EXPECT_EQ(std::dynamic_pointer_cast<qor::QORAuthRequest>(request) != nullptr, c.authRequest) << c.name;
    EXPECT_TRUE(c.isAnswer(c.action->responseClass()())) << c.name;
    // A newly created action carries no records.
    EXPECT_TRUE(c.action->artifacts().empty()) << c.name;
  }
}

}  // namespace
