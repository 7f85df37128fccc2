/*
 * Reads one action code block from a server dictionary: its id, its lifeTime and a body that
 * arrives as base64-encoded JSON. When the body's GUI data is text, it is replaced by the parsed
 * object with a timerSecondsTime member, the remaining seconds of the session computed from
 * sessionStarted, a capped sessionTimeout and the wall clock; GUI data of any other type is
 * removed. The seed is read from the rewritten body, which is then handed to initBody for the
 * block type's own members.
 */
#include "qor/sdk/codeblocks/ActionCodeBlock.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "qor/common/crypto/QORCryptUtilsB64.h"
#include "qor/common/request/QORJsonByteObjectConverter.h"
#include "qor/platform/Clock.h"
#include "qor/platform/DateFormatter.h"
#include "qor/sdk/QORConstants.h"
#include "qor/sdk/codeblocks/internal/NumberMember.h"

namespace qor::inline v2 {
namespace {

constexpr int32_t kMaxSessionTimeout = 300;

double wallSecondsNow() {
  return std::chrono::duration<double>(platform::Clock::wallNow().time_since_epoch()).count();
}

// For example 2.5 rounds to 3 and -2.5 to -3; NaN becomes 0 and values beyond the int64 range
// clamp to its ends.
int64_t saturatedRound(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; everything at or above it saturates.
  if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::round(value));  // halves away from zero
}

}  // namespace

std::shared_ptr<ActionCodeBlock> ActionCodeBlock::create(const std::optional<platform::Json>& dictionary) {
  return make<ActionCodeBlock>(dictionary);
}

void ActionCodeBlock::initBody(const std::optional<platform::Json>&) {}

void ActionCodeBlock::initWithDictionary(const std::optional<platform::Json>& dictionary) {
  std::optional<platform::Json> body;
  // A missing or non-object dictionary leaves the id, lifeTime and seed as they were and passes an
  // empty body to initBody.
  if (dictionary && dictionary->is_object()) {
    blockId_ = platform::stringMember(*dictionary, "id");
    lifeTime_ = internal::int64NumberMember(*dictionary, "lifeTime").value_or(0);
    body = QORJsonByteObjectConverter::dictionaryFromData(
        QORCryptUtilsB64::decodeString(platform::stringMember(*dictionary, "body")));
  }
  if (body) {
    if (platform::stringMember(*body, flutterScreenTransactionDataKey)) {
      body = setGuiDataDictionary(*body);
    } else {
      // GUI data of another type than text is treated as absent, by every reader of the body.
      body->erase(flutterScreenTransactionDataKey);
    }
    seed_ = platform::stringMember(*body, "seed");
  }
  initBody(body);
}

platform::Json ActionCodeBlock::setGuiDataDictionary(const platform::Json& body) {
  return setGuiDataDictionary(body, wallSecondsNow());
}

// Taking the time as an argument makes the result depend only on its inputs.
platform::Json ActionCodeBlock::setGuiDataDictionary(const platform::Json& body, double nowSeconds) {
  platform::Json gui = dictionaryFromJson(platform::stringMember(body, flutterScreenTransactionDataKey));
  gui["timerSecondsTime"] = fetchTimerSecondsTime(body, nowSeconds);
  platform::Json rewritten = body.is_object() ? body : platform::Json::object();
  rewritten[flutterScreenTransactionDataKey] = std::move(gui);
  return rewritten;
}

platform::Json ActionCodeBlock::dictionaryFromJson(const std::optional<std::string>& text) {
  if (!text) return platform::Json::object();
  auto parsed = platform::JSONObjectWithString(*text);
  if (!parsed || !parsed->is_object()) return platform::Json::object();
  return *parsed;
}

int64_t ActionCodeBlock::fetchTimerSecondsTime(const platform::Json& body) {
  return fetchTimerSecondsTime(body, wallSecondsNow());
}

// For example, with sessionStarted at second 1000, a sessionTimeout of 400 capped to 300 and now
// at 1100.4, the result is 1000000 + 300000 - 1100400 = 199600 ms, which gives 199.6 and rounds to
// 200.
int64_t ActionCodeBlock::fetchTimerSecondsTime(const platform::Json& body, double nowSeconds) {
  // Never destroyed: an action's answer may still be read on a queue while the process exits.
  static const auto* formatter = new platform::DateFormatter("yyyy-MM-dd'T'HH:mm:ss.SSSZ");
  double start = 0;
  if (auto text = platform::stringMember(body, "sessionStarted")) {
    // An unparsable or absent start stays 0, which makes the result a large negative number;
    // fractional seconds of the start are dropped.
    if (auto date = formatter->dateFromString(*text)) start = std::trunc(*date);
  }
  int32_t timeout = internal::int32NumberMember(body, "sessionTimeout").value_or(0);
  // Only the upper end is capped; a missing timeout counts as 0 and a negative one is used as is.
  if (timeout >= kMaxSessionTimeout) timeout = kMaxSessionTimeout;
  const double milliseconds = start * 1000.0 + timeout * 1000.0 - nowSeconds * 1000.0;
  return saturatedRound(milliseconds / 1000.0);
}

}  // namespace qor
