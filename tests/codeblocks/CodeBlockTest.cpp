/*
 * Checks how code blocks and the answers that carry them are read. A block's body is Base64 text
 * of a JSON object, and blockWithBody builds such blocks from plain JSON. ActionCodeBlock reads
 * id, lifetime and seed, treating wrongly typed members as absent. The prepare-auth, enrollment
 * and wake-up blocks read their own members and default or drop the rest. The session timer is
 * checked both through fetchTimerSecondsTime with a given time and through the platform clock. The
 * answer tests trace how a decrypted body, its secrets and the top-level answer members each reach
 * the parsed block or accessor.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/request/QORBaseResponse.h"
#include "qor/platform/Base64.h"
#include "qor/platform/Clock.h"
#include "qor/platform/DateFormatter.h"
#include "qor/sdk/authorization/QORHandshakeStep1Response.h"
#include "qor/sdk/authorization/QORWakeUpResponse.h"
#include "qor/sdk/authorization/QorPrepareAuthResponse.h"
#include "qor/sdk/codeblocks/ActionCodeBlock.h"
#include "qor/sdk/codeblocks/EnrollmentActionCodeBlock.h"
#include "qor/sdk/codeblocks/PrepareAuthActionCodeBlock.h"
#include "qor/sdk/codeblocks/WakeUpActionCodeBlock.h"
#include "tests/crypto/KeyBytes.h"

using platform::Json;
using qor::ActionCodeBlock;
using qor::PrepareAuthActionCodeBlock;

namespace {

// 2024-03-01T12:00:00Z
constexpr double kStart = 1709294400.0;
// The same instant as kStart, written in the millisecond and zone format that sessionStarted is
// read in, so that table rows can state a start either as text or as a number of seconds.
constexpr const char* kStartText = "2024-03-01T12:00:00.000+0000";

// Encodes the bytes of the text as they are, with no trailing newline, so decoding gives back
// exactly the JSON that dump() produced.
std::string base64Of(const std::string& text) { return platform::base64Encode(platform::bytesFromString(text)); }

// An "actionCodeBlock" whose body is the JSON text of `body`.
Json blockWithBody(const Json& body, Json id = "B-1") {
  // The id can be replaced by any JSON value so that callers can pass wrongly typed ids; the
  // lifetime is always 300.
  return Json{{"id", std::move(id)}, {"lifeTime", 300}, {"body", base64Of(body.dump())}};
}

// Expected seconds are the timeout (cut toward zero, saturated to 32 bits, then capped at 300)
// minus (now minus start), rounded half away from zero. For example, timeout 600 at kStart + 10
// gives 300 − 10 = 290, and 1e12 saturates, is capped to 300 and also gives 290. An absent timeout
// counts as 0, so now = kStart + 10 gives −10. At kStart + 10.6 there are 109.4 s left, which
// gives 109, and 0.5 s past the end gives −1.
TEST(SessionTimer, RoundsHalfAwayFromZeroAndCapsTheTimeoutAt300) {
  const struct {
    const char* name;
    Json started;  // null: member left out
    Json timeout;  // null: member left out
    double now;
    int64_t seconds;
  } cases[] = {
      {"started 10 s ago, 120 s", kStartText, 120, kStart + 10, 110},
      {"600 s is capped at 300", kStartText, 600, kStart + 10, 290},
      {"300 s is the cap itself", kStartText, 300, kStart + 10, 290},
      {"299 s is kept", kStartText, 299, kStart + 10, 289},
      {"a negative timeout is kept", kStartText, -30, kStart + 10, -40},
      {"a fractional timeout is cut toward zero", kStartText, 120.9, kStart + 10, 110},
      {"a timeout beyond 32 bits saturates, then is capped", kStartText, 1e12, kStart + 10, 290},
      {"a timeout below 32 bits saturates", kStartText, -1e12, kStart + 10, int64_t{INT32_MIN} - 10},
      {"a timeout as text counts as absent", kStartText, "120", kStart + 10, -10},
      {"a boolean timeout counts as absent", kStartText, true, kStart + 10, -10},
      {"no timeout", kStartText, nullptr, kStart + 10, -10},
      {"109.5 s left rounds up", kStartText, 120, kStart + 10.5, 110},
      {"109.6 s left rounds up", kStartText, 120, kStart + 10.4, 110},
      {"109.4 s left rounds down", kStartText, 120, kStart + 10.6, 109},
      {"0.5 s left rounds to 1", kStartText, 120, kStart + 119.5, 1},
      {"0.5 s past rounds to -1", kStartText, 120, kStart + 120.5, -1},
      {"the start's fraction is cut off", "2024-03-01T12:00:00.999+0000", 120, kStart + 10, 110},
      {"the start's zone counts", "2024-03-01T14:00:00.000+0200", 120, kStart + 10, 110},
      {"a start before 1970 is cut toward zero", "1969-12-31T23:59:59.500+0000", 120, 10, 110},
      {"no start counts as 1970", nullptr, 120, kStart, 120 - static_cast<int64_t>(kStart)},
      {"an unreadable start counts as 1970", "yesterday", 120, kStart, 120 - static_cast<int64_t>(kStart)},
      {"a start that is not text counts as 1970", 1709294400, 120, kStart, 120 - static_cast<int64_t>(kStart)},
  };
  // Null in the table stands for "member left out", so only non-null values are written into the
  // body.
  for (const auto& c : cases) {
    Json body = Json::object();
    if (!c.started.is_null()) body["sessionStarted"] = c.started;
    if (!c.timeout.is_null()) body["sessionTimeout"] = c.timeout;
    EXPECT_EQ(ActionCodeBlock::fetchTimerSecondsTime(body, c.now), c.seconds) << c.name;
  }
}

// VirtualTime lets the test move the platform clock by hand, and jump(30) moves it 30 s forward,
// so the same body must then give 30 fewer seconds.
TEST(SessionTimer, ReadsThePlatformClockWhenNoTimeIsGiven) {
  platform::VirtualTime time;
  const auto now = [] {
    return std::chrono::duration<double>(platform::Clock::wallNow().time_since_epoch()).count();
  };
  const platform::DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss.SSSZ");
  // A whole second, so that the start's cut-off fraction plays no part.
  const Json body = {{"sessionStarted", formatter.stringFromDate(std::floor(now()) - 10)},
                     {"sessionTimeout", 120},
                     {"argGuiData", "{}"}};
  // The start is a whole second 10 s back, so 110 s minus the current fractional second are left;
  // llround then applies the same half-away-from-zero rounding as the code.
  const double fraction = now() - std::floor(now());
  const int64_t expected = std::llround(110 - fraction);
  EXPECT_EQ(ActionCodeBlock::fetchTimerSecondsTime(body), expected);
  platform::VirtualTime::jump(platform::seconds(30));
  EXPECT_EQ(ActionCodeBlock::fetchTimerSecondsTime(body), expected - 30);
  // The parsed block computes the timer once, when it is made.
  auto block = PrepareAuthActionCodeBlock::create(blockWithBody(body));
  EXPECT_EQ(block->guiData()->at("timerSecondsTime"), expected - 30);
}

// The argGuiData text is parsed into an object and timerSecondsTime is added to it. The timer is
// 60 − 20 = 40, because now is 20 s after the start. Every other member is copied unchanged.
TEST(GuiDataRewrite, ReplacesTheTextWithItsObjectAndAddsTheTimer) {
  const Json body = {{"seed", "S-1"},
                     {"argGuiData", R"({"operationType":2,"args":{"a":1}})"},
                     {"sessionStarted", kStartText},
                     {"sessionTimeout", 60},
                     {"other", "kept"}};
  const Json rewritten = ActionCodeBlock::setGuiDataDictionary(body, kStart + 20);
  EXPECT_EQ(rewritten, (Json{{"seed", "S-1"},
                             {"argGuiData", {{"operationType", 2}, {"args", {{"a", 1}}}, {"timerSecondsTime", 40}}},
                             {"sessionStarted", kStartText},
                             {"sessionTimeout", 60},
                             {"other", "kept"}}));
}

// Text that is empty, not JSON, cut short, or JSON but not an object is replaced by an object
// holding only the timer. With no start, now 0 and a timeout of 5, the timer is 5 − 0 = 5.
TEST(GuiDataRewrite, TextThatIsNotAJsonObjectGivesOnlyTheTimer) {
  const char* cases[] = {"", "nonsense", "[1,2]", "\"text\"", "42", "{\"unclosed\": 1", "null"};
  for (const char* text : cases) {
    const Json rewritten =
        ActionCodeBlock::setGuiDataDictionary(Json{{"argGuiData", text}, {"sessionTimeout", 5}}, 0);
    EXPECT_EQ(rewritten.at("argGuiData"), (Json{{"timerSecondsTime", 5}})) << text;
  }
}

// Each member is read only when it has the right type: the id and seed must be text and the
// lifetime must be a number. A wrong type makes that member absent without affecting the others,
// so a numeric id still leaves the seed readable. A lifetime of 300.7 is cut to 300, 1e30
// saturates to INT64_MAX, and Base64 with line breaks and blanks still decodes.
TEST(CodeBlock, ParsesIdLifetimeAndSeedTreatingOtherTypesAsAbsent) {
  const Json goodBody = {{"seed", "S-1"}};
  const struct {
    const char* name;
    std::optional<Json> block;
    std::optional<std::string> id;
    int64_t lifeTime;
    std::optional<std::string> seed;
  } cases[] = {
      {"a whole block", blockWithBody(goodBody), "B-1", 300, "S-1"},
      {"no block", std::nullopt, std::nullopt, 0, std::nullopt},
      {"a block that is not an object", Json::array({1}), std::nullopt, 0, std::nullopt},
      {"an id that is a number", Json{{"id", 7}, {"body", base64Of(goodBody.dump())}}, std::nullopt, 0, "S-1"},
      {"a lifetime as text", Json{{"id", "B"}, {"lifeTime", "300"}}, "B", 0, std::nullopt},
      {"a fractional lifetime", Json{{"lifeTime", 300.7}}, std::nullopt, 300, std::nullopt},
      {"a lifetime beyond 64 bits", Json{{"lifeTime", 1e30}}, std::nullopt, INT64_MAX, std::nullopt},
      {"a body that is not text", Json{{"id", "B"}, {"body", goodBody}}, "B", 0, std::nullopt},
      {"a body that is not Base64", Json{{"id", "B"}, {"body", "*not base64"}}, "B", 0, std::nullopt},
      {"a body of a JSON array", Json{{"body", base64Of("[\"seed\"]")}}, std::nullopt, 0, std::nullopt},
      {"a body that is not JSON", Json{{"body", base64Of("seed=1")}}, std::nullopt, 0, std::nullopt},
      {"a seed that is a number", blockWithBody(Json{{"seed", 5}}), "B-1", 300, std::nullopt},
      {"Base64 with line breaks and blanks",
       Json{{"body", base64Of(goodBody.dump()).insert(4, "\r\n ")}}, std::nullopt, 0, "S-1"},
      {"the seed beside GUI data", blockWithBody(Json{{"argGuiData", "{}"}, {"seed", "S-2"}}), "B-1", 300, "S-2"},
  };
  for (const auto& c : cases) {
    // create accepts an absent or non-object block and still returns a block object, with every
    // member empty and the lifetime 0.
    auto block = ActionCodeBlock::create(c.block);
    ASSERT_TRUE(block) << c.name;
    EXPECT_EQ(block->blockId(), c.id) << c.name;
    EXPECT_EQ(block->lifeTime(), c.lifeTime) << c.name;
    EXPECT_EQ(block->seed(), c.seed) << c.name;
  }
}

// guiData merges the parsed argGuiData object, the computed timer, and the header and text
// members. paymentData holds the three payment members. flutterGuiData is the whole body with
// argGuiData replaced.
TEST(PrepareAuthCodeBlock, ReadsTheTransaction) {
  const Json body = {{"seed", "S-1"},
                     {"chainType", "WAKEUP_AUTH_PIN"},
                     {"pinCodeLength", 6},
                     {"argGuiHeader", "Header"},
                     {"argGuiText", "Text"},
                     {"argAmount", "10.00 EUR"},
                     {"argCreditorAccount", "DE01"},
                     {"argCreditorBank", "Bank"},
                     {"argGuiFlutterScreen", {{"mainScreen", {}}}},
                     {"argGuiData", R"({"operationType":1,"payments":[{"amount":5}]})"},
                     {"sessionStarted", kStartText},
                     {"sessionTimeout", 120}};
  auto block = PrepareAuthActionCodeBlock::create(blockWithBody(body));
  EXPECT_EQ(block->seed(), "S-1");
  EXPECT_EQ(block->chainType(), "WAKEUP_AUTH_PIN");
  EXPECT_EQ(block->pinCodeLength(), 6);
  const Json& gui = *block->guiData();
  EXPECT_EQ(gui.at("operationType"), 1);
  EXPECT_EQ(gui.at("payments"), (Json::parse(R"([{"amount":5}])")));
  EXPECT_TRUE(gui.at("timerSecondsTime").is_number_integer());
  EXPECT_EQ(gui.at("argGuiHeader"), "Header");
  EXPECT_EQ(gui.at("argGuiText"), "Text");
  EXPECT_EQ(*block->paymentData(),
            (Json{{"argAmount", "10.00 EUR"}, {"argCreditorAccount", "DE01"}, {"argCreditorBank", "Bank"}}));
  // The whole body, with the GUI data as the rewritten object rather than the text it arrived as.
  const Json& whole = *block->flutterGuiData();
  EXPECT_EQ(whole.at("argGuiData"), (Json{{"operationType", 1},
                                          {"payments", Json::parse(R"([{"amount":5}])")},
                                          {"timerSecondsTime", gui.at("timerSecondsTime")}}));
  EXPECT_EQ(whole.at("argGuiFlutterScreen"), body.at("argGuiFlutterScreen"));
  EXPECT_EQ(whole.at("chainType"), "WAKEUP_AUTH_PIN");
}

// With an object body, a missing or non-numeric PIN length defaults to 4. A fractional length is
// cut (6.7 gives 6), and 1e20 saturates to INT32_MAX. Header, text and payment members that are
// missing or not text become empty text. argGuiData is merged only when it is text, and text that
// is not an object, such as "[]", adds only the timer.
TEST(PrepareAuthCodeBlock, DefaultsMissingAndWronglyTypedMembers) {
  const Json emptyPayments = {{"argAmount", ""}, {"argCreditorAccount", ""}, {"argCreditorBank", ""}};
  const Json headerAndText = {{"argGuiHeader", ""}, {"argGuiText", ""}};
  const struct {
    const char* name;
    Json body;
    int32_t pinCodeLength;
    Json guiData;
    Json paymentData;
    std::optional<std::string> chainType;
  } cases[] = {
      {"an empty body", Json::object(), 4, headerAndText, emptyPayments, std::nullopt},
      {"a PIN length as text", {{"pinCodeLength", "6"}}, 4, headerAndText, emptyPayments, std::nullopt},
      {"a null PIN length", {{"pinCodeLength", nullptr}}, 4, headerAndText, emptyPayments, std::nullopt},
      {"a fractional PIN length", {{"pinCodeLength", 6.7}}, 6, headerAndText, emptyPayments, std::nullopt},
      {"a PIN length beyond 32 bits", {{"pinCodeLength", 1e20}}, INT32_MAX, headerAndText, emptyPayments,
       std::nullopt},
      {"header and text that are not text",
       {{"argGuiHeader", 1}, {"argGuiText", Json::array()}}, 4, headerAndText, emptyPayments, std::nullopt},
      {"payment members that are not text",
       {{"argAmount", 10}, {"argCreditorAccount", nullptr}, {"argCreditorBank", Json::object()}}, 4, headerAndText,
       emptyPayments, std::nullopt},
      {"a chain type that is not text", {{"chainType", 404}}, 4, headerAndText, emptyPayments, std::nullopt},
      {"GUI data as an object counts as absent",
       {{"argGuiData", {{"operationType", 1}}}}, 4, headerAndText, emptyPayments, std::nullopt},
      {"GUI data as a number counts as absent", {{"argGuiData", 3}}, 4, headerAndText, emptyPayments, std::nullopt},
      {"GUI data that is not an object holds the timer",
       {{"argGuiData", "[]"}, {"sessionTimeout", 0}, {"sessionStarted", kStartText}}, 4,
       {{"argGuiHeader", ""}, {"argGuiText", ""}, {"timerSecondsTime", nullptr}}, emptyPayments, std::nullopt},
  };
  for (const auto& c : cases) {
    auto block = PrepareAuthActionCodeBlock::create(blockWithBody(c.body));
    EXPECT_EQ(block->pinCodeLength(), c.pinCodeLength) << c.name;
    ASSERT_TRUE(block->guiData()) << c.name;
    Json gui = *block->guiData();
    // The timer depends on the wall clock, so the test checks only that it is an integer and nulls
    // it before comparing the rest of the object.
    if (c.guiData.contains("timerSecondsTime")) {
      EXPECT_TRUE(gui.at("timerSecondsTime").is_number_integer()) << c.name;
      gui["timerSecondsTime"] = nullptr;
    }
    EXPECT_EQ(gui, c.guiData) << c.name;
    EXPECT_EQ(*block->paymentData(), c.paymentData) << c.name;
    EXPECT_EQ(block->chainType(), c.chainType) << c.name;
    // GUI data of another type than text is left out of the whole body too.
    const Json& whole = *block->flutterGuiData();
    // argGuiData that arrived as anything other than text must be either left out of the whole
    // body or present only as the rewritten object.
    EXPECT_TRUE(!whole.contains("argGuiData") || whole.at("argGuiData").is_object()) << c.name;
  }
}

// Without a body that reads as a JSON object, every optional accessor is empty and the PIN length
// is 0, not the 4 that an object body lacking the member gets.
TEST(PrepareAuthCodeBlock, WithoutABodyEverythingIsNilAndThePinLengthZero) {
  for (const auto& block : {PrepareAuthActionCodeBlock::create(std::nullopt),
                            PrepareAuthActionCodeBlock::create(Json{{"id", "B"}, {"body", "bm90IGpzb24="}})}) {
    EXPECT_EQ(block->pinCodeLength(), 0);
    EXPECT_FALSE(block->guiData());
    EXPECT_FALSE(block->flutterGuiData());
    EXPECT_FALSE(block->paymentData());
    EXPECT_FALSE(block->chainType());
  }
}

// Only the exact text true enables screenshots: other casing, padding, the boolean true, 1 and
// null all leave it off.
TEST(EnrollmentCodeBlock, TheScreenshotFlagIsSetOnlyByTheTextTrue) {
  const std::pair<Json, bool> cases[] = {
      {"true", true}, {"TRUE", false}, {"True", false}, {"1", false}, {" true", false},
      {"true ", false}, {"false", false}, {true, false}, {1, false}, {nullptr, false},
  };
  for (const auto& [flag, expected] : cases) {
    auto block = qor::EnrollmentActionCodeBlock::create(blockWithBody(Json{{"screenshotEnabled", flag}}));
    EXPECT_EQ(block->screenshotEnabled(), expected) << flag.dump();
  }
  // A missing member also leaves screenshots off.
  EXPECT_FALSE(qor::EnrollmentActionCodeBlock::create(blockWithBody(Json::object()))->screenshotEnabled());
}

// The keys are read as text only; the numeric pubStorageInitial comes back as absent rather than
// being converted.
TEST(EnrollmentCodeBlock, ReadsTheKeysAsText) {
  auto block = qor::EnrollmentActionCodeBlock::create(
      blockWithBody(Json{{"seed", "S"}, {"pubSPS", "c3Bz"}, {"pubStorageInitial", 12}}));
  EXPECT_EQ(block->seed(), "S");
  EXPECT_EQ(block->pubSPS(), "c3Bz");
  EXPECT_EQ(block->pubStorageInitial(), std::nullopt);
}

// The wake-up answer's storage private key goes from the opened body's SecretJson to the code block
// as a secret; the body that is then read as plain JSON no longer holds it.
TEST(WakeUpCodeBlock, TakesTheStorageKeyOutOfTheSecretBodyAndReadsTheRestAsText) {
  const struct {
    const char* name;
    Json body;
    std::optional<std::string> current;
    std::optional<std::string> next;
  } cases[] = {
      {"both", {{"prvStorageCurrent", "cHJ2"}, {"pubStorageNext", "cHVi"}, {"seed", "S-1"}}, "cHJ2", "cHVi"},
      {"none", Json::object(), std::nullopt, std::nullopt},
      {"not text", {{"prvStorageCurrent", Json::array()}, {"pubStorageNext", false}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The opened body is parsed as a SecretJson. takeBodySecrets moves the storage private key out
    // of it, and plainRemainder returns what is left as plain JSON. The remainder must not hold
    // the key's text either in the raw dump or inside its decoded block body.
    const Json opened = {{"nonceQOR", "bm9uY2U="}, {"actionCodeBlock", blockWithBody(c.body)}};
    auto answer = qor::QORWakeUpResponse::create();
    ASSERT_TRUE(answer->bodyHoldsSecrets());
    auto secret = platform::secretJSONObjectWithData(platform::bytesFromString(opened.dump()));
    ASSERT_TRUE(secret) << c.name;
    answer->takeBodySecrets(*secret);
    const auto rest = qor::plainRemainder(*secret);
    ASSERT_TRUE(rest) << c.name;
    EXPECT_EQ(rest->dump().find("cHJ2"), std::string::npos) << c.name << ": " << rest->dump();
    const auto restBody = platform::base64Decode(rest->at("actionCodeBlock").at("body").get<std::string>());
    ASSERT_TRUE(restBody) << c.name;
    EXPECT_FALSE(platform::JSONObjectWithData(*restBody)->contains("prvStorageCurrent")) << c.name;

    // The block is parsed from the remainder but still reports the key taken earlier as a secret.
    // exposeSecretText is the only way to read the key back as text.
    answer->setDecryptedBody(rest);
    auto block = answer->codeBlock();
    ASSERT_TRUE(block) << c.name;
    const auto& current = block->prvStorageCurrent();
    EXPECT_EQ(current ? std::optional(std::string(current->exposeSecretText())) : std::nullopt, c.current) << c.name;
    EXPECT_EQ(block->pubStorageNext(), c.next) << c.name;
    EXPECT_EQ(block->seed(), platform::stringMember(c.body, "seed")) << c.name;
    // After dropSecrets the key is gone, while the plain members stay readable.
    block->dropSecrets();
    EXPECT_FALSE(block->prvStorageCurrent()) << c.name;
  }
}

// getDecryptedBody returns the body as it was set, and getCodeBlock and codeBlock return the same
// parsed block.
TEST(CodeBlockAnswers, KeepTheBodyAndParseTheirCodeBlock) {
  const Json body = {{"nonceQOR", "bm9uY2U="}, {"actionCodeBlock", blockWithBody(Json{{"seed", "S-9"}})}};
  auto wakeUp = qor::QORWakeUpResponse::create();
  wakeUp->setDecryptedBody(body);
  EXPECT_EQ(wakeUp->getDecryptedBody(), body);
  ASSERT_TRUE(wakeUp->codeBlock());
  EXPECT_EQ(wakeUp->getCodeBlock(), wakeUp->codeBlock());
  EXPECT_EQ(wakeUp->codeBlock()->seed(), "S-9");

  // A body without a code block (or with one that is not an object) still gives a block, without
  // members; the plain answer class parses none.
  for (const Json& other : {Json{{"nonceQOR", "x"}}, Json{{"actionCodeBlock", "text"}}}) {
    auto prepare = qor::QorPrepareAuthResponse::create();
    prepare->setDecryptedBody(other);
    ASSERT_TRUE(prepare->codeBlock()) << other.dump();
    EXPECT_FALSE(prepare->codeBlock()->blockId()) << other.dump();
    EXPECT_EQ(prepare->codeBlock()->pinCodeLength(), 0) << other.dump();
  }
  // The plain code-block answer keeps the body but returns no block from getCodeBlock.
  auto plain = qor::QorCodeBlockResponse::create();
  plain->setDecryptedBody(body);
  EXPECT_EQ(plain->getDecryptedBody(), body);
  EXPECT_FALSE(plain->getCodeBlock());
}

// skVTN is read only from the top-level answer given to setResponseDictionary, and pubVTNDH only
// from the decrypted body, so an skVTN inside the body is ignored. Non-text values count as
// absent. getDecryptedBody stays empty for this answer even after a body is set.
TEST(HandshakeStep1Answer, TakesTheAnswerKeyFromTheTopLevelAndTheServerKeyFromTheBody) {
  const struct {
    const char* name;
    Json answer;
    std::optional<Json> body;
    std::optional<std::string> skVTN;
    std::optional<std::string> pubVTNDH;
  } cases[] = {
      {"both", {{"skVTN", "c2s="}, {"dataEncryptedResponse", "x"}}, Json{{"pubVTNDH", "cHVi"}}, "c2s=", "cHVi"},
      {"no answer key", {{"dataEncryptedResponse", "x"}}, Json{{"pubVTNDH", "cHVi"}}, std::nullopt, "cHVi"},
      {"members that are not text", {{"skVTN", 5}}, Json{{"pubVTNDH", Json::object()}}, std::nullopt, std::nullopt},
      {"the key inside the body is not the answer key", Json::object(), Json{{"skVTN", "c2s="}}, std::nullopt,
       std::nullopt},
      {"no body", {{"skVTN", "c2s="}}, std::nullopt, "c2s=", std::nullopt},
  };
  for (const auto& c : cases) {
    auto answer = qor::QORHandshakeStep1Response::create();
    answer->setResponseDictionary(c.answer);
    answer->setDecryptedBody(c.body);
    EXPECT_EQ(answer->skVTN(), c.skVTN) << c.name;
    EXPECT_EQ(answer->pubVTNDHBase64(), c.pubVTNDH) << c.name;
    EXPECT_FALSE(answer->getDecryptedBody()) << c.name;
  }
}

}  // namespace
