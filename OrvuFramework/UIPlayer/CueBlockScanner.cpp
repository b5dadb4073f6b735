#include "OrvuFramework/UIPlayer/CueBlockScanner.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <optional>

namespace orvu {
namespace {

using Text = std::u16string_view;

UChar32 codePointAt(Text s, std::size_t i, std::size_t* next) {
  UChar32 c;
  U16_NEXT(s.data(), i, s.size(), c);
  *next = i;
  return c;
}

// ASCII answered directly: caption files are mostly ASCII.
bool isDigit(UChar32 c) {
  if (c < 0x80) return c >= u'0' && c <= u'9';
  return u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}
bool isSpace(UChar32 c) {
  if (c < 0x80) return c == u' ' || (c >= 0x09 && c <= 0x0d);
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}
bool isStampCharacter(UChar32 c) {
  return isDigit(c) || c == u':' || c == u',' || c == u'.';
}
bool isLineTerminator(char16_t c) {
  return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// End of the longest run of code points from `i` that satisfy `pred`.
template <typename Pred>
std::size_t runEnd(Text s, std::size_t i, Pred pred) {
  while (i < s.size()) {
    std::size_t next;
    if (!pred(codePointAt(s, i, &next))) break;
    i = next;
  }
  return i;
}

// End of input, or just before a line end that ends the input (not between
// CR and LF).
bool atEnd(Text s, std::size_t q) {
  const std::size_t n = s.size();
  if (q >= n) return true;
  if (q + 1 == n) return isLineTerminator(s[q]) && !(s[q] == u'\n' && q > 0 && s[q - 1] == u'\r');
  return q + 2 == n && s[q] == u'\r' && s[q + 1] == u'\n';
}

// The block from the LF at `b` on (after any number): its end, or none.
// Every step takes its longest run: a shorter one would leave a character
// that the next step cannot take, so no other split can match.
std::optional<std::size_t> blockFromLineEnd(Text s, std::size_t b) {
  const std::size_t n = s.size();
  if (b >= n || s[b] != u'\n') return std::nullopt;
  std::size_t i = b + 1;
  for (int part = 0; part < 2; ++part) {
    const std::size_t stampEnd = runEnd(s, i, isStampCharacter);
    if (stampEnd == i) return std::nullopt;
    const std::size_t spaceEnd = runEnd(s, stampEnd, isSpace);
    if (part == 1) {
      if (stampEnd >= n || s[stampEnd] != u'\n') return std::nullopt;
      i = stampEnd + 1;
      break;
    }
    if (spaceEnd == stampEnd || spaceEnd + 3 > n || s[spaceEnd] != u'-' ||
        s[spaceEnd + 1] != u'-' || s[spaceEnd + 2] != u'>')
      return std::nullopt;
    const std::size_t afterArrow = spaceEnd + 3;
    i = runEnd(s, afterArrow, isSpace);
    if (i == afterArrow) return std::nullopt;
  }
  // The text: the shortest run up to two LF or the end.
  while (true) {
    if ((i + 1 < n && s[i] == u'\n' && s[i + 1] == u'\n') || atEnd(s, i)) return i;
    std::size_t next;
    codePointAt(s, i, &next);
    i = next;
  }
}

std::vector<CueBlockScanner::Range> blocks(Text s, bool numberOptional) {
  std::vector<CueBlockScanner::Range> out;
  std::size_t p = 0;
  while (p < s.size()) {
    std::size_t next;
    const UChar32 c = codePointAt(s, p, &next);
    std::optional<std::size_t> end;
    if (isDigit(c)) {
      // Every start inside one digit run reaches the same LF, so the whole run
      // shares one outcome.
      const std::size_t digitsEnd = runEnd(s, p, isDigit);
      end = blockFromLineEnd(s, digitsEnd);
      if (!end) next = digitsEnd;
    } else if (numberOptional && c == u'\n') {
      end = blockFromLineEnd(s, p);
    }
    if (end) {
      out.push_back({p, *end});
      next = *end > p ? *end : next;
    }
    p = next;
  }
  return out;
}

// End of one or two digits followed by `separator` accepted by `isSeparator`.
template <typename Sep>
std::optional<std::size_t> digitsThen(Text s, std::size_t i, Sep isSeparator) {
  std::size_t count = 0;
  while (i < s.size() && count < 3) {
    std::size_t next;
    if (!isDigit(codePointAt(s, i, &next))) break;
    i = next;
    ++count;
  }
  if (count == 0 || count > 2 || i >= s.size() || !isSeparator(s[i])) return std::nullopt;
  return i + 1;
}

std::optional<std::size_t> stampAt(Text s, std::size_t p) {
  const auto colon = [](char16_t c) { return c == u':'; };
  auto i = digitsThen(s, p, colon);
  if (i) i = digitsThen(s, *i, colon);
  if (i) i = digitsThen(s, *i, [](char16_t c) { return c == u',' || c == u'.'; });
  if (!i) return std::nullopt;
  std::size_t end = *i;
  for (int count = 0; count < 3 && end < s.size(); ++count) {
    std::size_t next;
    if (!isDigit(codePointAt(s, end, &next))) break;
    end = next;
  }
  if (end == *i) return std::nullopt;
  return end;
}

void replaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (true) {
    const std::size_t hit = text.find(from, i);
    if (hit == std::u16string::npos) break;
    out.append(text, i, hit - i);
    out.append(to);
    i = hit + from.size();
  }
  out.append(text, i, std::u16string::npos);
  text = std::move(out);
}

}  // namespace

std::u16string CueBlockScanner::normalisedLineEnds(std::u16string_view text) {
  std::u16string out(text);
  replaceAll(out, u"\n\r\n", u"\n\n");
  replaceAll(out, u"\n\n\n", u"\n\n");
  replaceAll(out, u"\r\n", u"\n");
  return out;
}

std::vector<CueBlockScanner::Range> CueBlockScanner::numberedBlocks(std::u16string_view text) {
  return blocks(text, false);
}

std::vector<CueBlockScanner::Range> CueBlockScanner::numberOptionalBlocks(
    std::u16string_view text) {
  return blocks(text, true);
}

std::vector<CueBlockScanner::Range> CueBlockScanner::timeStamps(std::u16string_view block,
                                                                std::size_t limit) {
  std::vector<Range> out;
  std::size_t p = 0;
  while (p < block.size() && out.size() < limit) {
    if (const auto end = stampAt(block, p)) {
      out.push_back({p, *end});
      p = *end;
      continue;
    }
    std::size_t next;
    codePointAt(block, p, &next);
    p = next;
  }
  return out;
}

}  // namespace orvu
