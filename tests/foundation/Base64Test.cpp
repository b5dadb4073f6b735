/*
 * Checks a Base64 encoder and its decoder, which is strict by default and can be told to skip
 * unknown characters. Known pairs fix the exact text, a growing buffer covers lengths and byte
 * values, and malformed texts must give no result.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Foundation/Base64.hpp"

using platform::Base64;

namespace {
std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}
}  // namespace

TEST(Base64, KnownVectorsBothWays) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xef\xbe", "/+++"},
  };
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(Base64::encode(bytes(plain)), encoded);
    EXPECT_EQ(Base64::decode(encoded), bytes(plain)) << encoded;
  }
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::vector<std::uint8_t> data;
  for (int n = 0; n < 300; ++n) {
    auto text = Base64::encode(data);
    // Three bytes, or what is left of three, take four characters: 4 bytes give (4 + 2) / 3 * 4 =
    // 8.
    EXPECT_EQ(text.size(), (data.size() + 2) / 3 * 4);
    EXPECT_EQ(Base64::decode(text), data) << n;
    // As 37 is odd, any 256 steps in a row yield all 256 byte values.
    data.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
}

TEST(Base64, StrictDecodeRefusesEveryBreach) {
  for (const char* bad : {"Zg", "Zg=", "Zm9", "Zm9vY", "Z===", "====", "Zg==Zg==", "Z=g=", "=Zg=",
                          "Zm9v\n", " Zm9v", "Zm9v-_==", "Zm.v", "Zg=\0", "\xc3\xa9\x41\x41"}) {
    EXPECT_FALSE(Base64::decode(bad)) << bad;
  }
  // The explicit length carries the NUL in; a plain C string would end at "Zm".
  EXPECT_FALSE(Base64::decode(std::string_view("Zm\0v", 4)));
}

TEST(Base64, IgnoreUnknownCharactersDropsOnlyThem) {
  auto lenient = Base64::Options::ignoreUnknownCharacters;
  EXPECT_EQ(Base64::decode("Zm9v\nYmFy\r\n", lenient), bytes("foobar"));
  EXPECT_EQ(Base64::decode(" Z g = = ", lenient), bytes("f"));
  // Nothing left to decode is a success with zero bytes, not a refusal.
  EXPECT_EQ(Base64::decode("***", lenient), bytes(""));
  // What is left must still be valid.
  EXPECT_FALSE(Base64::decode("Zg", lenient));
  EXPECT_FALSE(Base64::decode("Z=g=", lenient));
}
