/*
 * Pins down how qor::integerValueForKey and qor::colorValueForKey read one member of a JSON
 * dictionary. Each test wraps a case's value under a key, reads it back and compares it with the
 * expected result, streaming the case's name into any failure. A missing member and a receiver
 * that is not a dictionary are checked after each table.
 */
#include <gtest/gtest.h>

#include <limits>

#include "qor/common/request/DictionaryQOR.h"

using platform::Color;
using platform::Json;

namespace {

// These bound the saturation cases: numbers and digit texts beyond the int64_t range come back as
// kMax or kMin rather than wrapping.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Numbers truncate toward zero and booleans read as 1 and 0. Text is read as leading blanks, an
// optional sign, then digits up to the first other character, and gives 0 when no digit follows.
// Only an array, an object, null or a missing member gives no value.
TEST(IntegerValueForKey, ReadsNumbersAndDecimalTextsAndSaturates) {
  struct Case {
    const char* name;
    Json value;
    std::optional<int64_t> expected;
  };
  // The unsigned case is 2^64 − 1, above kMax, so it saturates. 9223372036854775808.0 is 2^63, one
  // past kMax, and also saturates rather than being converted out of range.
  const Case cases[] = {
      {"integer", 42, 42},
      {"negative integer", -7, -7},
      {"largest", kMax, kMax},
      {"smallest", kMin, kMin},
      {"unsigned beyond the range", Json(uint64_t{18446744073709551615u}), kMax},
      {"float truncates", 3.99, 3},
      {"negative float truncates toward zero", -3.99, -3},
      {"float 1e300", 1e300, kMax},
      {"float -1e300", -1e300, kMin},
      {"float 2^63", 9223372036854775808.0, kMax},
      {"true", true, 1},
      {"false", false, 0},
      {"text", "123", 123},
      {"text with leading blanks", " \t\n 17", 17},
      {"text with trailing letters", "12abc", 12},
      {"text with a sign", "-45", -45},
      {"text with a plus", "+45", 45},
      {"text without digits", "abc", 0},
      {"empty text", "", 0},
      {"sign only", "-", 0},
      {"text of the largest", "9223372036854775807", kMax},
      {"text of the smallest", "-9223372036854775808", kMin},
      {"text one past the largest", "9223372036854775808", kMax},
      {"text one past the smallest", "-9223372036854775809", kMin},
      {"long digit text", std::string(400, '9'), kMax},
      {"long negative digit text", "-" + std::string(400, '9') + "x", kMin},
      {"text with a decimal point", "12.9", 12},
      {"array", Json::array({1}), std::nullopt},
      {"object", Json::object(), std::nullopt},
      {"null", nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // The case's name goes into the failure message, so a failing row can be told apart without a
    // parameterised suite.
    EXPECT_EQ(qor::integerValueForKey(Json{{"code", c.value}}, "code"), c.expected) << c.name;
  }
  EXPECT_EQ(qor::integerValueForKey(Json{{"other", 1}}, "code"), std::nullopt) << "missing member";
  EXPECT_EQ(qor::integerValueForKey(Json::array({1}), "code"), std::nullopt) << "not a dictionary";
}

// The text's first character is skipped whatever it is, and the rest is read as one hexadecimal
// number. Its low 24 bits give red, green and blue, eight bits each, with alpha 1. For example
// "#FFF" is 0xFFF, which gives red 0, green 0x0F = 15 and blue 0xFF = 255.
TEST(ColorValueForKey, ReadsHashAndSixHexDigits) {
  // Builds an opaque colour from 0–255 channel values, scaled the way the reader scales them.
  auto rgb = [](int r, int g, int b) { return Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1.0); };
  struct Case {
    const char* name;
    Json value;
    Color expected;
  };
  // In "#AB123456" the bits above 24 are dropped, leaving 0x123456. Twelve digits overflow and
  // saturate to all ones, so every channel is 255. In the multi-byte case the whole first
  // character is skipped, not only its first byte. Anything that is not a non-empty text gives the
  // clear colour, not black.
  const Case cases[] = {
      {"orange", "#FF8000", rgb(255, 128, 0)},
      {"lower case", "#0a0b0c", rgb(10, 11, 12)},
      {"short text is one number", "#FFF", rgb(0, 15, 255)},
      {"any first character is skipped", "xFF0000", rgb(255, 0, 0)},
      {"digits stop at the first other character", "#12zz", rgb(0, 0, 0x12)},
      {"letters that are not digits give black", "#GGHHII", rgb(0, 0, 0)},
      {"hash only gives black", "#", rgb(0, 0, 0)},
      {"0x prefix", "#0x00FF00", rgb(0, 255, 0)},
      {"blanks before the digits", "#  0000FF", rgb(0, 0, 255)},
      {"higher bits are ignored", "#AB123456", rgb(0x12, 0x34, 0x56)},
      {"overflow saturates", "#123456789ABC", rgb(255, 255, 255)},
      {"multi-byte first character",
       "\xC3\xA9"
       "102030",
       rgb(0x10, 0x20, 0x30)},
      {"empty text is clear", "", Color::clearColor()},
      {"number is clear", 0xFF0000, Color::clearColor()},
      {"array is clear", Json::array({"#FF0000"}), Color::clearColor()},
      {"null is clear", nullptr, Color::clearColor()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qor::colorValueForKey(Json{{"c", c.value}}, "c"), c.expected) << c.name;
  }
  EXPECT_EQ(qor::colorValueForKey(Json::object(), "c"), Color::clearColor()) << "missing member";
  EXPECT_EQ(qor::colorValueForKey(Json("#FF0000"), "c"), Color::clearColor()) << "not a dictionary";
  // The clear colour differs from black by its alpha of 0.
  EXPECT_EQ(qor::colorValueForKey(Json::object(), "c").alpha, 0.0);
}

}  // namespace
