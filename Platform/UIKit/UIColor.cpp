#include "Platform/UIKit/UIColor.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// The user-perceived characters of `text` (extended grapheme clusters, so
// "\r\n" or a letter with its combining mark is one); bytes that are no UTF-8
// count one each.
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  UText* utext =
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_SUCCESS(status)) ubrk_setUText(breaks, utext, &status);
  if (U_SUCCESS(status)) {
    std::int32_t start = ubrk_first(breaks);
    for (std::int32_t end = ubrk_next(breaks); end != UBRK_DONE; end = ubrk_next(breaks)) {
      out.push_back(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
      start = end;
    }
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) out.push_back(text.substr(i, 1));
  }
  ubrk_close(breaks);
  utext_close(utext);
  return out;
}

// The length of the white space `text` starts with, Unicode's included (a
// no-break space, U+3000), as the platform's scanner skips it.
std::size_t leadingWhiteSpace(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::int32_t next = static_cast<std::int32_t>(at);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), next,
            static_cast<std::int32_t>(text.size()), c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    at = static_cast<std::size_t>(next);
  }
  return at;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The eight characters as one hexadecimal number: white space skipped, then
// an optional "0x" (a "0x" without a digit after it reads as the digit 0),
// then digits up to the first other character. None without a digit. At most
// eight digits follow, so the value fits 32 bits.
std::optional<std::uint32_t> scanHexNumber(std::string_view text) {
  std::size_t i = leadingWhiteSpace(text);
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      hexDigit(text[i + 2]) >= 0)
    i += 2;
  std::uint64_t value = 0;
  bool any = false;
  for (; i < text.size() && hexDigit(text[i]) >= 0; ++i) {
    value = value * 16 + static_cast<std::uint64_t>(hexDigit(text[i]));
    any = true;
  }
  if (!any) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// One pair as strtoul reads it in base 16; a sign turns small numbers into
// huge ones, so the result is capped to a colour value.
double pairValue(std::string_view pair) {
  const std::string text(pair);
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
  return static_cast<double>(std::min(value, 255ul));
}

// A component as a whole number of 255ths, halves away from zero, computed in
// single precision as the colour text has always been.
long byteOf(double component) {
  const double capped = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
  return std::lroundf(static_cast<float>(capped * 255.0));
}

const UIColor& madeOnce(int red, int green, int blue) {
  // Leaked: the sheets may read them while the process exits.
  return *new UIColor(red / 255.0, green / 255.0, blue / 255.0, 1.0);
}

}  // namespace

UIColor UIColor::fromPatternImage(std::shared_ptr<const UIImage> image) {
  UIColor colour(0, 0, 0, 1);
  colour.patternImage_ = std::move(image);
  return colour;
}

std::optional<UIColor> UIColor::fromHexString(std::string_view hexString) {
  auto chars = characters(hexString);
  // A "#" that carries a combining mark is another character.
  if (!chars.empty() && chars.front() == "#") chars.erase(chars.begin());
  std::vector<std::string_view> eight;
  switch (chars.size()) {
    case 3:
      for (auto c : chars) eight.insert(eight.end(), {c, c});
      eight.insert(eight.end(), {"F", "F"});
      break;
    case 6:
      eight = chars;
      eight.insert(eight.end(), {"F", "F"});
      break;
    case 8:
      eight = chars;
      break;
    default:
      return std::nullopt;
  }
  std::string joined;
  for (auto c : eight) joined += c;
  double parts[4];
  if (auto value = scanHexNumber(joined)) {
    for (int i = 0; i < 4; ++i) parts[i] = static_cast<double>((*value >> (24 - 8 * i)) & 0xFF);
  } else {
    for (int i = 0; i < 4; ++i)
      parts[i] = pairValue(std::string(eight[2 * i]) + std::string(eight[2 * i + 1]));
  }
  return UIColor(parts[0] / 255.0, parts[1] / 255.0, parts[2] / 255.0, parts[3] / 255.0);
}

std::string UIColor::hexString() const {
  char text[16];
  std::snprintf(text, sizeof text, "#%02lX%02lX%02lX", byteOf(red_), byteOf(green_), byteOf(blue_));
  std::string out(text);
  const double alpha = std::isnan(alpha_) ? 0.0 : std::clamp(alpha_, 0.0, 1.0);
  if (alpha < 1.0) {
    std::snprintf(text, sizeof text, "%02lX", byteOf(alpha));
    out += text;
  }
  return out;
}

const UIColor& UIColor::sheetSeparator() {
  static const UIColor& colour = madeOnce(51, 50, 53);
  return colour;
}

const UIColor& UIColor::sheetAccessoryTint() {
  static const UIColor& colour = madeOnce(71, 70, 73);
  return colour;
}

const UIColor& UIColor::sheetSelectedBackground() {
  static const UIColor& colour = madeOnce(58, 58, 60);
  return colour;
}

}  // namespace platform
