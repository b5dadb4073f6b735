#include "OrvuFramework/UIPlayer/CaptionText.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace orvu {

std::u16string utf16(std::string_view text) {
  const auto s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::string utf8(std::u16string_view text) {
  std::string out;
  icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
  return out;
}

bool isValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  const auto trail = [](unsigned char c) { return (c & 0xc0) == 0x80; };
  while (p < end) {
    // ASCII eight bytes at a time, up to the first byte that is none.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      const std::uint64_t high = word & 0x8080808080808080ull;
      if (high == 0) {
        p += 8;
        continue;
      }
      p += std::countr_zero(high) / 8;  // little-endian: the first byte is the lowest
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
    } else if (c < 0xc2) {  // a trail byte, or a two-byte form of ASCII
      return false;
    } else if (c < 0xe0) {
      if (end - p < 2 || !trail(p[1])) return false;
      p += 2;
    } else if (c < 0xf0) {  // no three-byte form of less, no surrogates
      if (end - p < 3 || !trail(p[1]) || !trail(p[2]) || (c == 0xe0 && p[1] < 0xa0) ||
          (c == 0xed && p[1] > 0x9f))
        return false;
      p += 3;
    } else if (c < 0xf5) {  // no four-byte form of less, nothing past U+10FFFF
      if (end - p < 4 || !trail(p[1]) || !trail(p[2]) || !trail(p[3]) ||
          (c == 0xf0 && p[1] < 0x90) || (c == 0xf4 && p[1] > 0x8f))
        return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

namespace {

bool isWhiteSpace(UChar32 c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0d);
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

}  // namespace

std::u16string_view trimmedWhiteSpace(std::u16string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    UChar32 c;
    U16_NEXT(text.data(), next, text.size(), c);
    if (!isWhiteSpace(c)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t previous = end;
    UChar32 c;
    U16_PREV(text.data(), begin, previous, c);
    if (!isWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(begin, end - begin);
}

std::string_view trimmedWhiteSpace(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, text.size(), c);
    if (!isWhiteSpace(c)) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t previous = end - 1;
    while (previous > begin && (bytes[previous] & 0xc0) == 0x80) --previous;
    std::size_t next = previous;
    UChar32 c;
    U8_NEXT(bytes, next, end, c);
    if (!isWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(begin, end - begin);
}

std::string lowerCasedComposed(std::u16string_view text) {
  icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
  s.toLower(icu::Locale::getRoot());
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    icu::UnicodeString composed = nfc->normalize(s, status);
    if (U_SUCCESS(status)) s = std::move(composed);
  }
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace orvu
