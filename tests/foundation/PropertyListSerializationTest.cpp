/*
 * Tests writing and reading property lists in the binary and XML formats. Valid values go through
 * a round trip that also checks the detected format, while values a format cannot hold must be
 * refused with a message. For the reader, damaged, cyclic and very deep inputs are made by cutting
 * a valid list or by assembling binary lists byte by byte, and they too must end in an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Platform/Foundation/PropertyListSerialization.hpp"

using platform::Date;
using platform::PropertyListFormat;
using platform::PropertyListSerialization;
using platform::PropertyValue;

namespace {

// The span only borrows the bytes, so the string has to outlive its use. A temporary passed within
// one call expression lasts long enough.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Encodes, decodes and returns what came back, leaving the comparison to the caller. ASSERT macros
// cannot be used in a function that returns a value, hence the early return when there is nothing
// to decode.
std::optional<PropertyValue> roundTrip(const PropertyValue& value, PropertyListFormat format) {
  std::string error;
  auto encoded = PropertyListSerialization::data(value, format, &error);
  EXPECT_TRUE(encoded) << error;
  if (!encoded) return std::nullopt;
  PropertyListFormat seen{};
  auto decoded = PropertyListSerialization::propertyList(*encoded, &error, &seen);
  EXPECT_TRUE(decoded) << error;
  EXPECT_EQ(seen, format);
  return decoded;
}

// Every kind, at the top level and nested in arrays and dictionaries.
PropertyValue everyKind(Date date) {
  // Includes a zero byte and bytes that are not valid UTF-8, so data handled as text would not
  // survive.
  PropertyValue::Data bytes{0, 1, 2, 0xFF, 0x80};
  PropertyValue::Dictionary inner{{"text", "héllo <&> \"q\""},
                                  {"empty", ""},
                                  {"int", std::int64_t{-9'000'000'000}},
                                  {"max", std::numeric_limits<std::int64_t>::max()},
                                  {"min", std::numeric_limits<std::int64_t>::min()},
                                  {"real", 0.1},
                                  {"negzero", -0.0},
                                  {"big", 1e300},
                                  {"yes", true},
                                  {"no", false},
                                  {"data", bytes},
                                  {"nodata", PropertyValue::Data{}},
                                  {"date", date}};
  // The inner dictionary recurs here, and this list recurs inside "deeper", so the same values are
  // met at several depths.
  PropertyValue::Array list{
      1, 2.5, "x", inner, PropertyValue::Array{}, PropertyValue::Dictionary{}};
  return PropertyValue::Dictionary{
      {"inner", inner}, {"list", list}, {"deeper", PropertyValue::Array{list}}};
}

}  // namespace

TEST(PropertyListSerialization, RoundTripsEveryKindNestedInBothFormats) {
  // Binary keeps microseconds; XML dates are whole seconds.
  auto binary = everyKind(Date{1'700'000'000.25});
  EXPECT_EQ(roundTrip(binary, PropertyListFormat::binary), binary);
  auto xml = everyKind(Date{1'700'000'000});
  EXPECT_EQ(roundTrip(xml, PropertyListFormat::xml), xml);

  for (auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
    for (const PropertyValue& scalar :
         {PropertyValue("top"), PropertyValue(-1), PropertyValue(2.5), PropertyValue(false),
          PropertyValue(PropertyValue::Data{9}), PropertyValue(Date{0})}) {
      EXPECT_EQ(roundTrip(scalar, format), scalar);
    }
  }
}

TEST(PropertyListSerialization, DatesBeforeTheEpochAndFractionsInBinary) {
  // Binary dates count seconds from the start of 2001, which is 978307200 in Unix time. The second
  // sample is therefore stored as -1.25 and the third as 0.
  for (double t : {-1'000'000.5, 978'307'198.75, 978'307'200.0, 2'000'000'000.000001}) {
    auto back = roundTrip(PropertyValue(Date{t}), PropertyListFormat::binary);
    ASSERT_TRUE(back && back->date());
    // Near 2e9 neighbouring doubles lie about 2.4e-7 apart and fractions are kept to the
    // microsecond, so exact equality would be too strict.
    EXPECT_NEAR(back->date()->timeIntervalSince1970, t, 2e-6) << t;
  }
}

TEST(PropertyListSerialization, RefusesValuesTheFormatCannotHold) {
  // The length is given so that the NUL and the "b" after it are part of the string.
  const std::string nul("a\0b", 3);
  // A NUL, broken UTF-8 in a text and in a key, a date some 31,000 years ahead inside an array,
  // and a date that is not a number. The nested ones show that one bad item refuses the whole
  // value.
  const PropertyValue cases[] = {
      PropertyValue(nul),
      PropertyValue("\xff\xfe"),
      PropertyValue(PropertyValue::Dictionary{{"\xc3", 1}}),
      PropertyValue(PropertyValue::Array{PropertyValue(Date{1e12})}),
      PropertyValue(Date{std::nan("")}),
  };
  for (const auto& value : cases) {
    for (auto format : {PropertyListFormat::binary, PropertyListFormat::xml}) {
      std::string error;
      EXPECT_FALSE(PropertyListSerialization::data(value, format, &error));
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(PropertyListSerialization, NestingLimitHoldsBothWays) {
  // Depth counts the arrays, the innermost empty one included: nested(3) is [[[]]], made by two
  // wraps.
  auto nested = [](int depth) {
    PropertyValue value = PropertyValue::Array{};
    for (int i = 1; i < depth; ++i) value = PropertyValue::Array{value};
    return value;
  };
  auto atLimit = nested(PropertyListSerialization::maxDepth);
  EXPECT_EQ(roundTrip(atLimit, PropertyListFormat::binary), atLimit);
  EXPECT_EQ(roundTrip(atLimit, PropertyListFormat::xml), atLimit);
  std::string error;
  // The writer itself refuses one level more, so a list too deep for the reader is never produced.
  EXPECT_FALSE(PropertyListSerialization::data(nested(PropertyListSerialization::maxDepth + 1),
                                               PropertyListFormat::binary, &error));
  EXPECT_EQ(error, "nesting too deep");
}

namespace {

// Puts the highest byte first, as the format requires: 258 in four bytes becomes 00 00 01 02.
void appendBigEndian(std::string& out, std::uint64_t v, int size) {
  for (int i = size - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A binary list of `count` one-element arrays, each holding the next; the
// last refers to `lastRef` (itself for a cycle) or is empty.
std::string arrayChain(std::uint32_t count, std::optional<std::uint32_t> lastRef) {
  // Non-empty arrays take five bytes, a marker and a four-byte reference. With three in a cycle,
  // the objects start at 8, 13 and 18 and the offset table at 23.
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (std::uint32_t i = 0; i < count; ++i) {
    offsets.push_back(out.size());
    bool last = i + 1 == count;
    if (last && !lastRef) {
      // The high four bits of the marker mean an array and the low four give its count: A0 is
      // empty, A1 holds one item.
      out += '\xA0';
    } else {
      out += '\xA1';
      appendBigEndian(out, last ? *lastRef : i + 1, 4);
    }
  }
  std::uint64_t table = out.size();
  for (auto offset : offsets) appendBigEndian(out, offset, 8);
  // The 32-byte trailer: six zero bytes, the offset size, the reference size, then the object
  // count, the root's index and the table's start. The sizes 8 and 4 must agree with the widths
  // used above for offsets and references.
  out += std::string(6, '\0');
  out += '\x08';
  out += '\x04';
  appendBigEndian(out, count, 8);
  appendBigEndian(out, 0, 8);
  appendBigEndian(out, table, 8);
  return out;
}

}  // namespace

TEST(PropertyListSerialization, InvalidInputGivesAnErrorNeverACrash) {
  auto valid = PropertyListSerialization::data(
      PropertyValue::Dictionary{{"a", PropertyValue::Array{1, "two", 3.0}}, {"b", true}},
      PropertyListFormat::binary);
  ASSERT_TRUE(valid);
  const std::string binary(valid->begin(), valid->end());
  const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  std::string deepXml = head;
  for (int i = 0; i < 100'000; ++i) deepXml += "<array>";

  // The zeroed case replaces exactly the trailer's 32 bytes. In arrayChain(3, 0) the last array
  // refers to object 0, so following the references would never end.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"plain text", "hello"},
      {"json", "{\"a\": 1}"},
      {"binary magic only", "bplist00"},
      {"binary truncated by one", binary.substr(0, binary.size() - 1)},
      {"binary truncated in half", binary.substr(0, binary.size() / 2)},
      {"binary with zeroed trailer", binary.substr(0, binary.size() - 32) + std::string(32, '\0')},
      {"binary that refers to itself", arrayChain(3, 0)},
      {"binary nested 100000 deep", arrayChain(100'000, std::nullopt)},
      {"xml nested 100000 deep", deepXml},
      {"xml unclosed", head + "<dict><key>a</key><string>b</string>"},
      {"xml unknown element", head + "<frobnicate/></plist>"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(PropertyListSerialization::propertyList(bytesOf(c.bytes), &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // Every truncation of a valid binary list fails cleanly.
  for (size_t n = 0; n < binary.size(); ++n) {
    EXPECT_FALSE(PropertyListSerialization::propertyList(bytesOf(binary.substr(0, n)))) << n;
  }
  // A chain of 200 from the same builder is accepted, which shows that the long one above fails
  // for its depth and not for a badly built list.
  EXPECT_TRUE(PropertyListSerialization::propertyList(bytesOf(arrayChain(200, std::nullopt))));
}
