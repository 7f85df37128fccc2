/*
 * Checks the platform Base64 codec against fixed vectors, with each vector also decoded back to
 * its plain bytes. It also checks that decoding skips characters outside the alphabet and that
 * malformed groups or misplaced padding decode to nothing.
 */
#include <gtest/gtest.h>

#include "qor/platform/Base64.h"

using platform::base64Decode;
using platform::base64Encode;
using platform::bytesFromString;

namespace {

// RFC 4648 section 10.
TEST(Base64, EncodesTheRfc4648Vectors) {
  // Plain lengths 1 to 6 cover both padded tails: one leftover byte gives two '=' and two leftover
  // bytes give one '='. Whole groups of three give no padding.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(bytesFromString(plain)), encoded) << plain;
    auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(*decoded, bytesFromString(plain)) << encoded;
  }
}

TEST(Base64, EncodesAllByteValuesWithTheStandardAlphabet) {
  platform::Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  const std::string text = base64Encode(all);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(base64Decode(text), all);
}

// Blanks, line breaks, tabs and '*' are dropped before grouping, so a '=' split from its partner
// by a newline still counts as padding, and a lone blank decodes to empty bytes.
TEST(Base64, DecodingSkipsCharactersOutsideTheAlphabet) {
  const std::pair<const char*, const char*> cases[] = {
      {"YW Jj", "abc"}, {"Y\nW\r\nJj", "abc"}, {"  Zm9v\tYmFy  ", "foobar"}, {"Zg=\n=", "f"},
      {"Zm8=  ", "fo"}, {"*Zm9v*", "foo"},     {" ", ""},
  };
  for (auto [encoded, plain] : cases) {
    auto decoded = base64Decode(encoded);
    ASSERT_TRUE(decoded) << encoded;
    EXPECT_EQ(*decoded, bytesFromString(plain)) << encoded;
  }
}

TEST(Base64, TextThatDoesNotDecodeGivesNil) {
  const char* cases[] = {
      "Zg",        // not a whole group
      "Zm9",       // not a whole group
      "Z===",      // padding in the second place
      "====",      // padding only
      "Zg=a",      // data after padding inside the group
      "Zg==Zm9v",  // data after the padded group
      "Zm8==",     // a third '='
      "Zg===",     // padding past the group
      "=Zm9v",     // padding first
  };
  // Each text either leaves a partial group of four or puts '=' somewhere other than the last one
  // or two places of the final group.
  for (const char* encoded : cases) EXPECT_FALSE(base64Decode(encoded)) << encoded;
}

}  // namespace
