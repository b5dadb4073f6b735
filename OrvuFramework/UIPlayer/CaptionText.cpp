/*
 * Wraps ICU for the caption search: conversion between UTF-8 and UTF-16, trimming, and the
 * lower-cased composed form that strings are compared in. The trimming functions return views into
 * their argument, so that text must outlive the result; the other functions return strings of
 * their own.
 */
#include "OrvuFramework/UIPlayer/CaptionText.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace orvu {

std::u16string utf16(std::string_view text) {
  // ICU counts lengths in int32_t, so the text must fit in that range.
  const auto s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::string utf8(std::u16string_view text) {
  std::string out;
  // This constructor only borrows the characters and copies nothing; the false says that no
  // terminating zero follows them.
  icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
  return out;
}

namespace {

bool isWhiteSpace(UChar32 c) {
  // The U8 and U16 macros read whole code points. U8_NEXT gives a negative value for malformed
  // bytes, which lands in this branch and counts as no white space, so trimming stops there.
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
  // Going no further back than `begin` keeps a text of white space alone from being trimmed twice:
  // `begin` is then at the end and the result is empty.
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
    // Steps back over continuation bytes to the lead byte. U+3000 is E3 80 80, so `previous` moves
    // from the last 80 to E3 and all three bytes go together.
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
  // The root locale keeps the result independent of the device language: "I" becomes "i" under
  // Turkish settings too.
  s.toLower(icu::Locale::getRoot());
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_SUCCESS(status)) {
    // Composing makes both spellings of "é" equal, the single code point and "e" with U+0301. If
    // ICU reports an error, the text stays lower-cased but not composed.
    icu::UnicodeString composed = nfc->normalize(s, status);
    if (U_SUCCESS(status)) s = std::move(composed);
  }
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace orvu
