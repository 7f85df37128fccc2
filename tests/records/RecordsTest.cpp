/*
 * Checks the session records against a reference server written in Python and against fixed
 * expectations: hash codes, code-block digests, request dictionaries, sealed and plain user
 * answers, shared constants, the motion sampler and the screenshot record. Helpers start a child
 * Python process, write one JSON value or Base64 line per input line and read one result per
 * output line, so results are compared with the C++ side in the same order. Motion tests drive the
 * main queue in virtual time. Some tests write process-wide atomics (prime, type, paddings) and
 * must put them back, because the constants test expects their initial values.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "qor/common/crypto/QORCryptUtilsAsymmetric.h"
#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/platform/Base64.h"
#include "qor/platform/Clock.h"
#include "qor/platform/Queue.h"
#include "qor/platform/devices/SimulatedMotion.h"
#include "qor/sdk/QORConstants.h"
#include "qor/sdk/artifacts/CodeBlockHashArtifact.h"
#include "qor/sdk/artifacts/QORArtifactList.h"
#include "qor/sdk/artifacts/QORCodeBlockCallsArtifact.h"
#include "qor/sdk/artifacts/QOROverlayAlertWindowArtifact.h"
#include "qor/sdk/artifacts/QOROverlayWindowArtifact.h"
#include "qor/sdk/artifacts/QORMotionArtifact.h"
#include "qor/sdk/artifacts/QORScreenshotArtifact.h"
#include "qor/sdk/artifacts/QORUserAnswerFactory.h"
#include "qor/sdk/integrity/QORIntegrityArtifact.h"
#include "tests/support/TestSupport.h"
#include "tests/crypto/KeyBytes.h"

using platform::Json;
using qor::QORSessionArtifact;

namespace {

// Code blocks carry their body as Base64 text, so test bodies are written as plain text and
// encoded here.
std::string base64Of(const std::string& text) { return platform::base64Encode(platform::bytesFromString(text)); }

// Runs Python with the reference server's module loaded as `server`; one JSON value per input
// line in, one per output line back.
std::vector<Json> withServerModule(const std::string& code, const std::vector<Json>& inputs) {
  // The caller's code is appended inside the `for` loop, so it must be indented four spaces and
  // may use `value` and `server`; refserver.py's path comes in as sys.argv[1].
  const std::string script =
      "import importlib.util, json, sys\n"
      "loader = importlib.util.spec_from_file_location('server', sys.argv[1])\n"
      "server = importlib.util.module_from_spec(loader)\n"
      "loader.loader.exec_module(server)\n"
      "for line in sys.stdin:\n"
      "    value = json.loads(line)\n" +
      code;
  std::string input;
  // Each input is dumped on its own line, matching the script's line-by-line json.loads.
  for (const auto& value : inputs) input += value.dump() + "\n";
  // runPython takes the script, its arguments and the text for stdin; a non-zero exit is reported
  // with stderr, but the output is still parsed.
  const auto result = qortest::runPython(script, {qortest::sourcePath("tools/refserver/refserver.py")}, input);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<Json> out;
  std::istringstream lines(result.out);
  // One JSON value per output line; callers compare the count with their inputs before indexing.
  for (std::string line; std::getline(lines, line);) out.push_back(Json::parse(line));
  return out;
}

// The samples cover plain, empty, non-ASCII, long and blank-padded ids and bodies, every record
// kind and integrity findings with empty or long fields, so the hash comparison meets those edge
// cases.
std::vector<std::shared_ptr<QORSessionArtifact>> sampleRecords() {
  // Builds the {id, body} block the code-block records take, with the body Base64-encoded.
  const auto block = [](Json id, const std::string& body) { return Json{{"id", std::move(id)}, {"body", base64Of(body)}}; };
  return {
      qor::CodeBlockHashArtifact::create(block("wakeup-1", R"({"seed":"abc"})")),
      qor::CodeBlockHashArtifact::create(block("A", "")),
      qor::CodeBlockHashArtifact::create(block("\xc3\xa9t\xc3\xa9-\xf0\x9f\x98\x80", R"({"a":1})")),
      qor::CodeBlockHashArtifact::create(block(std::string(40, 'z'), std::string(300, ' '))),
      qor::QORCodeBlockCallsArtifact::create(block("A", "")),
      qor::QORCodeBlockCallsArtifact::create(block("prepare-2", "{}")),
      qor::QORCodeBlockCallsArtifact::create(block("\xf0\x9f\x98\x80\xf0\x9f\x98\x80", "{}")),
      qor::QOROverlayWindowArtifact::create(),
      qor::QOROverlayAlertWindowArtifact::create(),
      qor::QORUserAnswer::create(404, platform::SecretBytes::copyOf("WUVT")),
      qor::QORMotionArtifact::create(),
      qor::QORScreenshotArtifact::create(platform::Image::imageWithPixels(2, 1, platform::Bytes(8, 0x7f))),
      qor::QORIntegrityArtifact::create({320, "DEBUGGER_ATTACHED", "TracerPid 77"}),
      qor::QORIntegrityArtifact::create({321, "INJECTED_LIBRARY", "\xc3\xa9t\xc3\xa9"}),
      qor::QORIntegrityArtifact::create({323, std::string(60, 'Z'), ""}),
  };
}

TEST(RecordHashCodes, MatchTheServersFormulas) {
  const auto records = sampleRecords();
  std::vector<Json> dictionaries;
  // `.value()` throws if a sample has no dictionary, so every sample must be a complete record.
  for (const auto& record : records) dictionaries.push_back(record->requestDictionary().value());
  // The server computes each code from the dictionary alone, so a C++ hash that reads state not in
  // the dictionary would differ here.
  const auto codes = withServerModule("    print(json.dumps(server.record_hash_code(value)))\n", dictionaries);
  ASSERT_EQ(codes.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // On a mismatch the dictionary is printed, so the failing record can be identified.
    EXPECT_EQ(records[i]->getHashCode(), codes[i].get<uint32_t>()) << dictionaries[i].dump();
  }
  // The values the protocol names.
  EXPECT_EQ(records[4]->getHashCode(), 4052239u);
  // The overlay window, overlay alert and motion codes each equal their type from the dictionary
  // test (302, 310, 304) plus 59, the value hashCodePrime starts with.
  EXPECT_EQ(records[7]->getHashCode(), 361u);
  EXPECT_EQ(records[8]->getHashCode(), 369u);
  // The user answer at index 9 hashes to zero.
  EXPECT_EQ(records[9]->getHashCode(), 0u);
  EXPECT_EQ(records[10]->getHashCode(), 363u);
}

// The digest is SHA-256 of the Base64-decoded body, taken before any JSON parsing, so blanks and
// non-JSON bytes change it.
TEST(CodeBlockHashRecord, HashesTheDecodedBodyBytesExactlyAsReceived) {
  const struct {
    const char* name;
    Json block;
  } cases[] = {
      {"compact JSON", {{"id", "B"}, {"body", base64Of(R"({"seed":"s"})")}}},
      {"JSON with blanks, hashed before any parsing", {{"id", "B"}, {"body", base64Of("{ \"seed\" :\n\"s\" }")}}},
      {"bytes that are not JSON", {{"id", "B"}, {"body", base64Of("\x01\x02 not json")}}},
      {"Base64 with line breaks", {{"id", "B"}, {"body", base64Of(R"({"seed":"s"})").insert(8, "\r\n")}}},
      {"no body", {{"id", "B"}}},
      {"a body that is not text", {{"id", "B"}, {"body", 5}}},
  };
  std::vector<Json> inputs;
  for (const auto& c : cases) inputs.push_back(c.block);
  // The Python side drops every character that is not alphanumeric or one of +/= before decoding,
  // so line breaks inside the Base64 are ignored; a missing or non-string body hashes as empty
  // bytes.
  const auto digests = withServerModule(
      "    body = value.get('body')\n"
      "    raw = __import__('base64').b64decode(''.join(c for c in body if c.isalnum() or c in '+/='))"
      " if isinstance(body, str) else b''\n"
      "    print(json.dumps(__import__('base64').b64encode(__import__('hashlib').sha256(raw).digest()).decode()))\n",
      inputs);
  ASSERT_EQ(digests.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The id must survive whatever happens to the body, including a missing or non-text body.
    auto record = qor::CodeBlockHashArtifact::create(cases[i].block);
    EXPECT_EQ(record->b64CodeBlockHash(), digests[i].get<std::string>()) << cases[i].name;
    EXPECT_EQ(record->codeBlockId(), "B") << cases[i].name;
  }
  // A block with only an id yields this fixed digest, the same one the Python side gives for an
  // absent body.
  EXPECT_EQ(qor::CodeBlockHashArtifact::create(Json{{"id", "B"}})->b64CodeBlockHash(),
            "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

// Dictionaries are compared whole, so an extra or missing member fails; records missing an id, a
// block, a value or a type must give nullopt instead of a partial dictionary.
TEST(RecordDictionaries, HaveExactlyTheirMembers) {
  const Json block = {{"id", "A"}, {"body", ""}};
  const struct {
    const char* name;
    std::shared_ptr<QORSessionArtifact> record;
    std::optional<Json> dictionary;
  } cases[] = {
      {"code-block hash",
       qor::CodeBlockHashArtifact::create(block),
       Json{{"type", 1102},
            {"className", "CodeBlockArtifact"},
            {"codeBlockId", "A"},
            {"codeBlockHash", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="}}},
      {"calls", qor::QORCodeBlockCallsArtifact::create(block),
       Json{{"type", 1104}, {"className", "CallArtifact"}, {"codeBlockId", "A"}, {"calls", Json::array()}}},
      {"overlay window", qor::QOROverlayWindowArtifact::create(), Json{{"type", 302}, {"className", "SessionArtifact"}}},
      {"overlay alert", qor::QOROverlayAlertWindowArtifact::create(),
       Json{{"type", 310}, {"className", "SessionArtifact"}}},
      {"user answer", qor::QORUserAnswer::create(401, platform::SecretBytes::copyOf("Tk8=")),
       Json{{"type", 401}, {"className", "UserAnswer"}, {"value", "Tk8="}}},
      {"no motion", qor::QORMotionArtifact::create(), Json{{"type", 304}, {"className", "SessionArtifact"}}},
      {"integrity finding", qor::QORIntegrityArtifact::create({322, "RUNNING_AS_ROOT", "euid 0"}),
       Json{{"type", 322}, {"className", "IntegrityArtifact"}, {"finding", "RUNNING_AS_ROOT"}, {"detail", "euid 0"}}},
      // Without their identifier or value these records have no dictionary.
      {"code-block hash without an id", qor::CodeBlockHashArtifact::create(Json{{"body", ""}}), std::nullopt},
      {"code-block hash with an id that is not text", qor::CodeBlockHashArtifact::create(Json{{"id", 1}}), std::nullopt},
      {"code-block hash of no block", qor::CodeBlockHashArtifact::create(std::nullopt), std::nullopt},
      {"calls without an id", qor::QORCodeBlockCallsArtifact::create(Json::object()), std::nullopt},
      {"calls of no block", qor::QORCodeBlockCallsArtifact::create(std::nullopt), std::nullopt},
      {"user answer without a value", qor::QORUserAnswer::create(404, std::nullopt), std::nullopt},
      {"user answer without a type", qor::QORUserAnswer::create(std::nullopt, platform::SecretBytes::copyOf("WUVT")), std::nullopt},
  };
  // Comparing optionals means a nullopt case fails if any dictionary is built.
  for (const auto& c : cases) EXPECT_EQ(c.record->requestDictionary(), c.dictionary) << c.name;
}

TEST(ArtifactList, RefusesAListWithARecordWithoutADictionary) {
  // An empty list gives an empty array, not nullopt, so "no records" and "a refused list" stay
  // apart.
  EXPECT_EQ(qor::artifactDictionaries({}), Json::array());
  auto good = qor::QOROverlayWindowArtifact::create();
  auto bad = qor::QORUserAnswer::create(404, std::nullopt);
  // Order and duplicates are kept: the same record twice gives two entries.
  EXPECT_EQ(qor::artifactDictionaries({good, good}),
            (Json{good->requestDictionary().value(), good->requestDictionary().value()}));
  // One record without a dictionary refuses the whole list rather than dropping that record.
  EXPECT_FALSE(qor::artifactDictionaries({good, bad}));
  // A null pointer in the list is refused the same way.
  EXPECT_FALSE(qor::artifactDictionaries({nullptr}));
}

class UserAnswerTest : public ::testing::Test {
 protected:
  // One key pair is generated for the whole suite and shared by every test in it.
  static void SetUpTestSuite() { keys_ = qor::QORCryptUtilsAsymmetric::generateKeyPair(); }

  // pyca/cryptography opens each sealed answer with the private key.
  std::vector<std::string> openWithPython(const std::vector<std::string>& valuesB64) {
    // The first stdin line is the private key as Base64 DER; the script splits on whitespace, so
    // every value after it must be whitespace-free Base64.
    std::string input = *qor::QORCryptUtilsB64::encodeDataToString(qortest::keyBytes(keys_->privateKey())) + "\n";
    for (const auto& v : valuesB64) input += v + "\n";
    // Each value is opened with PKCS#1 v1.5 padding and printed as UTF-8, one opened answer per
    // line.
    const auto result = qortest::runPython(
        "import base64, sys\n"
        "from cryptography.hazmat.primitives import serialization\n"
        "from cryptography.hazmat.primitives.asymmetric import padding\n"
        "lines = sys.stdin.read().split()\n"
        "key = serialization.load_der_private_key(base64.b64decode(lines[0]), None)\n"
        "for v in lines[1:]:\n"
        "    print(key.decrypt(base64.b64decode(v), padding.PKCS1v15()).decode('utf-8'))\n",
        {}, input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> out;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
  }

  static std::shared_ptr<qor::QORKeyPair> keys_;
  qor::QORUserAnswerFactory factory_;
};

std::shared_ptr<qor::QORKeyPair> UserAnswerTest::keys_;

// The record's value as the text the commit carries.
std::optional<std::string> valueOf(const qor::QORUserAnswer& answer) {
  // A wiped or failed answer has no value, so this returns nullopt rather than an empty string.
  if (!answer.value()) return std::nullopt;
  return std::string(answer.value()->exposeSecretText());
}

std::shared_ptr<qor::QORUserAnswer> makeAnswer(int64_t type, const std::string& value,
                                               const std::shared_ptr<qor::QORSecretKey>& key, bool seal) {
  // The last two arguments are the sealing key and whether to seal; a fresh factory is used each
  // time.
  return qor::QORUserAnswerFactory().createUserAnswerOfType(type, platform::SecretBytes::copyOf(value), key, seal);
}

// Every answer the screens and the module give (PIN, new PIN, confirm, forgotten PIN, decline, an
// unknown chain's approval) opens, under the key it was sealed for, to the value and a nonce.
TEST_F(UserAnswerTest, SealedAnswersOpenToTheValueAndAFreshNonce) {
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {qor::QORUserAnswerTypeAuthResultOK, "YES"},
      {qor::QORUserAnswerTypeAuthResultCancel, "NO"},
      {qor::QORUserAnswerTypeAuthResultForgotPin, "YES"},
      {qor::QORUserAnswerTypeAuthResultPin, "123456"},
      {qor::QORUserAnswerTypeAuthResultPin, "0042"},
      {qor::QORUserAnswerTypeAuthResultDeviceInfo, "YES"},
      {qor::QORUserAnswerTypeAuthResultSetPin, "0000"},
      {qor::QORUserAnswerTypeAuthResultPin, "p\xc3\xa9n:with:colons"},
      {qor::QORUserAnswerTypeAuthResultOK, ""},
  };
  std::vector<std::string> sealed;
  // Covers colons inside the value, non-ASCII text and an empty value.
  for (const auto& [type, value] : cases) {
    auto answer = makeAnswer(type, value, keys_->publicKey(), true);
    ASSERT_TRUE(answer->value()) << value;
    EXPECT_EQ(answer->requestDictionary()->at("type"), type);
    // The sealed value decodes to 256 bytes, one RSA block of the generated key.
    EXPECT_EQ(platform::base64Decode(*valueOf(*answer))->size(), 256u);
    sealed.push_back(*valueOf(*answer));
  }
  const auto opened = openWithPython(sealed);
  ASSERT_EQ(opened.size(), cases.size());
  std::set<std::string> nonces;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& text = opened[i];
    // The nonce is split off at the last colon, since the value itself may contain colons; an
    // empty value leaves text starting with ':'.
    const auto colon = text.rfind(':');
    ASSERT_NE(colon, std::string::npos) << text;
    EXPECT_EQ(text.substr(0, colon), cases[i].second);
    const auto nonce = platform::base64Decode(text.substr(colon + 1));
    ASSERT_TRUE(nonce) << text;
    // 16 random bytes, which Base64 writes as 24 characters.
    EXPECT_EQ(nonce->size(), 16u);
    nonces.insert(text.substr(colon + 1));
  }
  // Distinct nonces for all nine cases show each sealing draws a new one, even for repeated values
  // such as "YES".
  EXPECT_EQ(nonces.size(), cases.size()) << "every sealing adds a fresh nonce";
}

TEST_F(UserAnswerTest, TheSameValueSealsDifferentlyEachTime) {
  auto first = makeAnswer(404, "YES", keys_->publicKey(), true);
  auto second = makeAnswer(404, "YES", keys_->publicKey(), true);
  // Sealing is randomised, so equal inputs never compare equal as sealed values.
  EXPECT_NE(valueOf(*first), valueOf(*second));
}

// A biometric approval, and a PIN when the transaction has no PIN key, go plain.
TEST_F(UserAnswerTest, PlainAnswersAreTheBase64OfTheValue) {
  // With seal set to false the key is ignored and the value is the Base64 of the text.
  EXPECT_EQ(valueOf(*makeAnswer(405, "YES", keys_->publicKey(), false)), "WUVT");
  EXPECT_EQ(valueOf(*makeAnswer(402, "1234", nullptr, false)), "MTIzNA==");
  EXPECT_EQ(makeAnswer(405, "FACE3DMAP", nullptr, false)->requestDictionary(),
            (Json{{"type", 405}, {"className", "UserAnswer"}, {"value", "RkFDRTNETUFQ"}}));
  // An empty value encodes to an empty string, which still counts as a value.
  EXPECT_EQ(valueOf(*makeAnswer(402, "", nullptr, false)), "");
}

// Once the run is over the record lets go of its value: a plain PIN's Base64 is not kept for the
// rest of the controller's life, and the record can no longer be sent.
TEST_F(UserAnswerTest, AWipedAnswerHasNoValueAndNoDictionary) {
  // Wiping must work the same for plain and sealed answers.
  for (const bool seal : {false, true}) {
    auto answer = makeAnswer(402, "1234", keys_->publicKey(), seal);
    ASSERT_TRUE(answer->requestDictionary()) << seal;
    answer->wipeValue();
    EXPECT_FALSE(answer->value()) << seal;
    EXPECT_FALSE(answer->requestDictionary()) << seal;
    // Once wiped, the answer also makes any list holding it refused.
    EXPECT_FALSE(qor::artifactDictionaries({answer})) << seal;
  }
}

TEST_F(UserAnswerTest, AFailedSealingLeavesNoValueAndNeverFallsBackToPlain) {
  // 220 + 1 for the colon + 24 nonce characters = 245, the most one block of the 256-byte key can
  // seal with this padding.
  const std::string longest(245 - 25, 'x');  // "<value>:" and 24 characters of nonce fill one block
  const struct {
    const char* name;
    std::string value;
    std::shared_ptr<qor::QORSecretKey> key;
    bool sealed;
  } cases[] = {
      {"no key", "YES", nullptr, false},
      {"a key without bytes", "YES", qor::QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String("*"), false},
      {"an empty PIN key", "1234", qor::QORCryptUtilsAsymmetric::restoreSecretKeyFromBase64String(""), false},
      {"a private key in place of a public one", "YES", keys_->privateKey(), false},
      {"bytes that are no key", "YES", qor::QORSecretKey::create(platform::Bytes(92, 7), 1), false},
      {"the longest value that fits", longest, keys_->publicKey(), true},
      {"one byte too long", longest + "x", keys_->publicKey(), false},
  };
  for (const auto& c : cases) {
    // Sealing is always requested; each failing key or length must leave no value and no
    // dictionary rather than a plain Base64 value.
    auto answer = makeAnswer(404, c.value, c.key, true);
    EXPECT_EQ(answer->value().has_value(), c.sealed) << c.name;
    EXPECT_EQ(answer->requestDictionary().has_value(), c.sealed) << c.name;
    // The factory's encryptValue must agree with the record on every case, including the length
    // limit.
    EXPECT_EQ(factory_.encryptValue(platform::SecretBytes::copyOf(c.value), c.key).has_value(), c.sealed) << c.name;
  }
}

// Fixes the protocol numbers and keys shared with the server and the module, so a change to any of
// them fails here.
TEST(Constants, HoldTheValuesTheServerAndTheModuleExpect) {
  EXPECT_EQ(qor::QORUserAnswerTypeAuthResultCancel, 401);
  EXPECT_EQ(qor::QORUserAnswerTypeAuthResultPin, 402);
  EXPECT_EQ(qor::QORUserAnswerTypeAuthResultOK, 404);
  EXPECT_EQ(qor::QORUserAnswerTypeAuthResultBiometric, 405);
  EXPECT_EQ(qor::QORUserAnswerTypeAuthResultDeviceInfo, 412);
  EXPECT_EQ(qor::QORUserAnswerTypeAuthResultSetPin, 413);
  EXPECT_EQ(qor::QORUserAnswerTypeAuthResultForgotPin, 414);
  EXPECT_EQ(qor::QORAuthTypeOk, 101);
  EXPECT_EQ(qor::QORAuthTypePin, 102);
  EXPECT_EQ(qor::QORAuthTypeBio, 105);
  EXPECT_EQ(qor::QORAuthTypeSetPin, 106);
  const std::pair<const char*, const char*> texts[] = {
      {qor::QORAuthControllerOkChainType, "WAKEUP_AUTH_OK"},
      {qor::QORAuthControllerPinChainType, "WAKEUP_AUTH_PIN"},
      {qor::QORAuthControllerBiometricChainType, "WAKEUP_AUTH_BIOMETRIC_OK"},
      {qor::QORAuthControllerSetPinChainType, "WAKEUP_AUTH_SET_PIN"},
      {qor::QORUserAnswerOk, "YES"},
      {qor::QORUserAnswerCancel, "NO"},
      {qor::guiDataResponseTextKey, "argGuiText"},
      {qor::guiDataResponseHeaderKey, "argGuiHeader"},
      {qor::flutterScreenKey, "argGuiFlutterScreen"},
      {qor::flutterScreenPinKey, "pinLength"},
      {qor::flutterScreenTransactionDataKey, "argGuiData"},
      {qor::flutterScreenMainKey, "mainScreen"},
      {qor::flutterScreenDetailsKey, "detailsScreen"},
      {qor::flutterScreenFallbackKey, "fallbackScreen"},
      {qor::flutterScreenProgressKey, "progressScreen"},
      {qor::screenKey, "screen"},
      {qor::screenDataKey, "screenData"},
      {qor::authContentTypeKey, "authContentType"},
      {qor::faceIdUsageDescriptionKey, "NSFaceIDUsageDescription"},
      {qor::flutterViewControllerTitle, "FlutterViewController"},
      {qor::paymentDataAmountKey, "argAmount"},
      {qor::paymentDataCreditorAccountKey, "argCreditorAccount"},
      {qor::paymentDataCreditorBankKey, "argCreditorBank"},
  };
  // EXPECT_STREQ compares the text, not the pointers.
  for (auto [constant, text] : texts) EXPECT_STREQ(constant, text);
  const std::pair<std::atomic<int32_t>*, int32_t> writable[] = {
      {&qor::topSafeAreaPadding, 50}, {&qor::bottomSafeAreaPadding, 150}, {&qor::sidewardSafeAreaPadding, 20},
      {&qor::hashCodePrime, 59},      {&qor::artifactType, 1101},
  };
  // Each atomic is read, written and read back, then restored, so later tests see the initial
  // value.
  for (auto [value, initial] : writable) {
    EXPECT_EQ(value->load(), initial);
    *value = initial + 1;
    EXPECT_EQ(value->load(), initial + 1);
    *value = initial;
  }
}

// The sampler in virtual time: each case moves the device from 0.1 s on and lets 1 s pass.
class MotionRecordTest : public ::testing::Test {
 protected:
  // Clears any acceleration or availability a previous test set on the shared simulated sensor.
  void SetUp() override { platform::SimulatedMotion::reset(); }
  void TearDown() override {
    // Drops timer ticks left on the shared main queue so they cannot run in the next test.
    platform::MainQueue::shared()->clear();
    platform::SimulatedMotion::reset();
  }
  // Runs queued work while virtual time advances by the given seconds.
  static void runFor(double seconds) { platform::MainQueue::shared()->runFor(platform::seconds(seconds)); }
  // Ticks waiting on the main queue after time moved on without it: a live timer leaves some.
  static size_t ticksAfter(double seconds) {
    // The queue is emptied and time advanced without running anything; only a still-running timer
    // posts new ticks, so a non-zero count means sampling is live.
    platform::MainQueue::shared()->clear();
    platform::VirtualTime::advance(platform::seconds(seconds));
    return platform::MainQueue::shared()->pendingCount();
  }

  platform::VirtualTime time_;
};

TEST_F(MotionRecordTest, MotionIsAnAccelerationStrictlyBeyondTheThresholds) {
  const struct {
    const char* name;
    platform::CMAcceleration acceleration;
    bool motion;
  } cases[] = {
      {"lying still", {0, 0, 0}, false},
      {"every axis at its threshold", {0.05, -0.05, -0.12}, false},
      {"vertical 0.13", {0, 0, 0.13}, true},
      {"vertical -0.13", {0, 0, -0.13}, true},
      {"sideways 0.051", {0.051, 0, 0}, true},
      {"forward -0.06", {0, -0.06, 0}, true},
      {"vertical 0.1 is within its wider threshold", {0, 0, 0.1}, false},
      // Single precision, as the samples are read: 0.0500000001 is 0.05f.
      {"just above 0.05 in double only", {0.0500000001, 0, 0}, false},
  };
  // Thresholds are 0.05 sideways and forward and 0.12 vertically; only a value strictly beyond one
  // counts, so exactly 0.05 or -0.12 is not motion.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a still, available sensor, since the previous case's acceleration
    // would otherwise remain.
    platform::SimulatedMotion::reset();
    auto record = qor::QORMotionArtifact::create();
    platform::SimulatedMotion::setUserAccelerationAfter(platform::seconds(0.1), c.acceleration);
    runFor(1);
    EXPECT_EQ(record->hasDetectedMotion(), c.motion);
    // Without motion the sampler is still running after 1 s; with motion it has stopped.
    EXPECT_EQ(record->isTrackingMotions(), !c.motion) << "sampling stops at the first motion";
  }
}

TEST_F(MotionRecordTest, ADeviceWithoutASensorNeverReportsMotion) {
  // With the sensor unavailable, even an acceleration of 1 on every axis must not be reported.
  platform::SimulatedMotion::setAvailable(false);
  platform::SimulatedMotion::setUserAcceleration({1, 1, 1});
  auto record = qor::QORMotionArtifact::create();
  runFor(1);
  EXPECT_FALSE(record->hasDetectedMotion());
}

TEST_F(MotionRecordTest, SamplingStopsWithItsDictionaryAtMotionAndWhenTheRecordGoesAway) {
  auto record = qor::QORMotionArtifact::create();
  EXPECT_TRUE(record->isTrackingMotions());
  // Ten or so ticks fall due in 0.1 s at 0.01 s apart, so a live timer leaves some.
  EXPECT_GT(ticksAfter(0.1), 0u) << "the timer ticks every 0.01 s";

  // Building the dictionary ends sampling, fixing the result the request carries.
  record->requestDictionary();
  EXPECT_FALSE(record->isTrackingMotions());
  EXPECT_EQ(ticksAfter(0.1), 0u);
  // Motion after the dictionary was built is not seen.
  platform::SimulatedMotion::setUserAcceleration({0, 0, 1});
  runFor(0.5);
  EXPECT_FALSE(record->hasDetectedMotion());

  platform::SimulatedMotion::reset();
  auto dropped = qor::QORMotionArtifact::create();
  EXPECT_GT(ticksAfter(0.1), 0u);
  // Destroying the record must cancel its timer.
  dropped.reset();
  EXPECT_EQ(ticksAfter(0.1), 0u) << "a record that goes away leaves no timer behind";

  auto moved = qor::QORMotionArtifact::create();
  platform::SimulatedMotion::setUserAcceleration({0, 0, 1});
  // An acceleration of 1 vertically is detected within 0.1 s, and detection itself stops the
  // timer.
  runFor(0.1);
  EXPECT_TRUE(moved->hasDetectedMotion());
  EXPECT_EQ(ticksAfter(0.1), 0u);
}

TEST(ScreenshotRecord, CarriesThePngItsSizeAndThePlacesInsideThePaddings) {
  // 375 by 812 pixels at four bytes each, all set to 0xff.
  auto image = platform::Image::imageWithPixels(375, 812, platform::Bytes(375 * 812 * 4, 0xff));
  ASSERT_TRUE(image);
  auto record = qor::QORScreenshotArtifact::create(image);
  // Insets come from the paddings: x1 20 and y1 50; x2 is 375 - 20 = 355 and y2 is 812 - 150 =
  // 662.
  EXPECT_EQ(record->placesForScreenshot(), (Json::array({{{"x1", 20}, {"y1", 50}, {"x2", 355}, {"y2", 662}}})));
  const Json dictionary = record->requestDictionary().value();
  EXPECT_EQ(dictionary["type"], 1101);
  EXPECT_EQ(dictionary["className"], "ScreenshotArtifact");
  EXPECT_EQ(dictionary["screenshotWidth"], 375);
  EXPECT_EQ(dictionary["screenshotHeight"], 812);
  // screenshotData is the Base64 of the PNG encoding of the image.
  EXPECT_EQ(platform::base64Decode(dictionary["screenshotData"].get<std::string>()), platform::pngRepresentation(*image));
  // Six members: type, className, screenshotWidth, screenshotHeight, screenshotData and places.
  EXPECT_EQ(dictionary.size(), 6u);

  // A JPEG has no PNG form here: the record goes without its data.
  const platform::Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x20, 0x03,
                                0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
  auto jpegImage = platform::Image::imageWithData(jpeg);
  ASSERT_TRUE(jpegImage);
  const Json withoutData = qor::QORScreenshotArtifact::create(jpegImage)->requestDictionary().value();
  EXPECT_FALSE(withoutData.contains("screenshotData"));
  // The size is still read: width 32 gives x2 = 32 - 20 = 12.
  EXPECT_EQ(withoutData["screenshotWidth"], 32);
  EXPECT_EQ(withoutData["places"][0]["x2"], 12);
}

TEST(ScreenshotRecord, ReadsThePrimeTheTypeAndThePaddingsWhenItComputes) {
  auto image = platform::Image::imageWithPixels(100, 300, platform::Bytes(100 * 300 * 4, 0));
  auto before = qor::QORScreenshotArtifact::create(image);
  const uint32_t hashBefore = before->getHashCode();
  // h is the hash of the screenshot's Base64 text, the part of the code that depends on the image.
  const uint32_t h = static_cast<uint32_t>(QORSessionArtifact::hashFor(before->screenshotB64()));
  // With prime 59 and type 1101: 59 × (59 + 1101) = 68440, plus 59 × h.
  EXPECT_EQ(hashBefore, 59u * (59u + 1101u) + 59u * h);

  // The globals are read when a record is created or hashed, so the new values take effect for the
  // next record.
  qor::hashCodePrime = 61;
  qor::artifactType = 1201;
  qor::topSafeAreaPadding = 10;
  auto after = qor::QORScreenshotArtifact::create(image);
  EXPECT_EQ(after->type(), 1201);
  EXPECT_EQ(after->getHashCode(), 61u * (61u + 1201u) + 61u * h);
  EXPECT_EQ(after->placesForScreenshot()[0]["y1"], 10);
  // The earlier record keeps the type it was created with.
  EXPECT_EQ(before->type(), 1101) << "the type is fixed when the record is made";
  // Restored at the end because the constants test and the other screenshot tests expect the
  // initial values.
  qor::hashCodePrime = 59;
  qor::artifactType = 1101;
  qor::topSafeAreaPadding = 50;
}

}  // namespace
