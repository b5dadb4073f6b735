#include "Platform/UIKit/UIColor.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace platform {
void PrintTo(const UIColor& colour, std::ostream* os) {
  *os << "(" << colour.red() << ", " << colour.green() << ", " << colour.blue() << ", "
      << colour.alpha() << ")";
}
}  // namespace platform

namespace {

using platform::UIColor;

struct Bytes {
  int red, green, blue, alpha;
};

UIColor colourOf(Bytes b) {
  return UIColor(b.red / 255.0, b.green / 255.0, b.blue / 255.0, b.alpha / 255.0);
}

TEST(UIColor, ColourTextsReadAndWriteBack) {
  struct Case {
    const char* text;
    std::optional<Bytes> read;  // none: no colour
    const char* written;        // of the colour read
  } cases[] = {
      {"#F00", Bytes{255, 0, 0, 255}, "#FF0000"},
      {"F00", Bytes{255, 0, 0, 255}, "#FF0000"},
      {"abc", Bytes{0xAA, 0xBB, 0xCC, 255}, "#AABBCC"},
      {"#FF0000", Bytes{255, 0, 0, 255}, "#FF0000"},
      {"#FF000080", Bytes{255, 0, 0, 128}, "#FF000080"},
      {"#FFFF", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"#", std::nullopt, ""},
      {"##F00", std::nullopt, ""},  // only one "#" is dropped
      {"#FF00000", std::nullopt, ""},
      // No digit first: each pair on its own, strtoul-style.
      {"#GGHHIIJJ", Bytes{0, 0, 0, 0}, "#00000000"},
      {"+F+F+F+F", Bytes{15, 15, 15, 15}, "#0F0F0F0F"},
      // A sign wraps strtoul round to huge values: capped to 255.
      {"#-1-1-1-1", Bytes{255, 255, 255, 255}, "#FFFFFF"},
      {"-F-1zz80", Bytes{255, 255, 0, 128}, "#FFFF0080"},
      // One number, read up to the first other character.
      {"12zz5678", Bytes{0, 0, 0, 18}, "#00000012"},
      {" 1234567", Bytes{0x01, 0x23, 0x45, 0x67}, "#01234567"},
      // White space as the platform's scanner knows it, not only ASCII.
      {"\u00a01234567", Bytes{0x01, 0x23, 0x45, 0x67}, "#01234567"},
      {"\u30001234567", Bytes{0x01, 0x23, 0x45, 0x67}, "#01234567"},
      {"0x123456", Bytes{0, 0x12, 0x34, 0x56}, "#00123456"},
      {"0xZZZZ12", Bytes{0, 0, 0, 0}, "#00000000"},  // the 0 is the number
      // Characters as a reader sees them: a letter with its combining mark
      // is one, so three of them make a short form.
      {"#e\u0301e\u0301e\u0301", Bytes{0, 0, 0, 0x0E}, "#0000000E"},
      {"#\u00e9\u00e9\u00e9", Bytes{0, 0, 0, 255}, "#000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto colour = UIColor::fromHexString(c.text);
    ASSERT_EQ(colour.has_value(), c.read.has_value());
    if (!colour) continue;
    EXPECT_EQ(*colour, colourOf(*c.read));
    EXPECT_EQ(colour->hexString(), c.written);
    EXPECT_EQ(UIColor::fromHexString(colour->hexString()), colour);
  }
}

TEST(UIColor, ColourTextsOfAnyComponents) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    UIColor colour;
    const char* written;
  } cases[] = {
      {"halves round away from zero", UIColor(0.5, 0.5, 0.5, 0.5), "#80808080"},
      {"just below opaque keeps its alpha digits", UIColor(0, 0, 0, 0.999), "#000000FF"},
      {"opaque", UIColor(0, 0, 0, 1), "#000000"},
      {"out of range", UIColor(2, -1, 7.2e16, 1.5), "#FF00FF"},
      {"infinities", UIColor(inf, -inf, 0, -inf), "#FF000000"},
      {"NaN counts as 0", UIColor(nan, 1, nan, nan), "#00FF0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.colour.hexString(), c.written);
  }
  // Every byte value comes back as itself.
  for (int value = 0; value < 256; ++value) {
    auto colour = colourOf({value, value, value, value});
    EXPECT_EQ(UIColor::fromHexString(colour.hexString()), colour) << value;
  }
}

TEST(UIColor, SheetColoursAreOpaqueAndMadeOnce) {
  struct Case {
    const char* name;
    const UIColor& (*colour)();
    Bytes expected;
  } cases[] = {
      {"separator", UIColor::sheetSeparator, {51, 50, 53, 255}},
      {"accessory tint", UIColor::sheetAccessoryTint, {71, 70, 73, 255}},
      {"selected background", UIColor::sheetSelectedBackground, {58, 58, 60, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.colour(), colourOf(c.expected));
    EXPECT_EQ(&c.colour(), &c.colour());
  }
}

}  // namespace
