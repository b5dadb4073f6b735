#include "OrvuFramework/UIPlayer/CueBlockScanner.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>

namespace orvu {
namespace {

using Range = CueBlockScanner::Range;

template <typename Char>
using Text = std::basic_string_view<Char>;

inline std::uint32_t unit(char16_t c) {
  return c;
}
inline std::uint32_t unit(char c) {
  return static_cast<unsigned char>(c);
}

// The code point at `i`; `i` moves past it. Caption files are mostly ASCII,
// which needs no decoding.
inline UChar32 nextCodePoint(Text<char16_t> s, std::size_t& i) {
  if (s[i] < 0x80) return s[i++];
  UChar32 c;
  U16_NEXT(s.data(), i, s.size(), c);
  return c;
}
inline UChar32 nextCodePoint(Text<char> s, std::size_t& i) {
  if (unit(s[i]) < 0x80) return s[i++];
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, s.size(), c);
  return c;  // negative for invalid bytes: neither digit nor space
}

inline bool isDigit(UChar32 c) {
  if (c < 0x80) return c >= u'0' && c <= u'9';
  return u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}
inline bool isSpace(UChar32 c) {
  if (c < 0x80) return c == u' ' || (c >= 0x09 && c <= 0x0d);
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}
inline bool isStampCharacter(UChar32 c) {
  return isDigit(c) || c == u':' || c == u',' || c == u'.';
}
// As types, so that the scanning loops inline them.
struct Digit {
  bool operator()(UChar32 c) const { return isDigit(c); }
};
struct Space {
  bool operator()(UChar32 c) const { return isSpace(c); }
};
struct StampCharacter {
  bool operator()(UChar32 c) const { return isStampCharacter(c); }
};
bool isLineTerminator(char16_t c) {
  return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// End of the longest run of code points from `i` that satisfy `pred`.
template <typename Char, typename Pred>
std::size_t runEnd(Text<Char> s, std::size_t i, Pred pred) {
  while (i < s.size()) {
    std::size_t next = i;
    if (!pred(nextCodePoint(s, next))) break;
    i = next;
  }
  return i;
}

// End of input, or just before a line end that ends the input (not between
// CR and LF). Only a code point's first unit can be such a place.
bool atEnd(Text<char16_t> s, std::size_t q) {
  const std::size_t n = s.size();
  if (q >= n) return true;
  if (q + 1 == n) return isLineTerminator(s[q]) && !(s[q] == u'\n' && q > 0 && s[q - 1] == u'\r');
  return q + 2 == n && s[q] == u'\r' && s[q + 1] == u'\n';
}
bool atEnd(Text<char> s, std::size_t q) {
  const std::size_t n = s.size();
  if (q >= n) return true;
  const auto at = [&](std::size_t k) { return unit(s[k]); };
  switch (n - q) {
    case 1:
      return at(q) >= 0x0a && at(q) <= 0x0d && !(s[q] == '\n' && q > 0 && s[q - 1] == '\r');
    case 2:  // CR LF, or U+0085
      return (s[q] == '\r' && s[q + 1] == '\n') || (at(q) == 0xc2 && at(q + 1) == 0x85);
    case 3:  // U+2028, U+2029
      return at(q) == 0xe2 && at(q + 1) == 0x80 && (at(q + 2) == 0xa8 || at(q + 2) == 0xa9);
    default:
      return false;
  }
}

// The shortest text from `i` up to two LF or the end. The end can only be
// in the last three units, so the LF pair is looked for first.
template <typename Char>
std::size_t textEnd(Text<Char> s, std::size_t i) {
  static constexpr Char kTwoLineFeeds[] = {'\n', '\n'};
  const std::size_t n = s.size();
  std::size_t pair = s.find(Text<Char>(kTwoLineFeeds, 2), i);
  if (pair == Text<Char>::npos) pair = n;
  for (std::size_t q = std::max(i, n < 3 ? 0 : n - 3); q < pair; ++q) {
    if (atEnd(s, q)) return q;
  }
  return pair;
}

// Whether `s` holds the usual stamp form "dd:dd:dd.ddd" (or ",") in ASCII at
// `p`, which the general steps below would take whole.
template <typename Char>
bool usualStampAt(Text<Char> s, std::size_t p) {
  if (p + 12 > s.size()) return false;
  const auto digit = [&](std::size_t k) { return unit(s[p + k]) - u'0' < 10; };
  return digit(0) && digit(1) && s[p + 2] == ':' && digit(3) && digit(4) && s[p + 5] == ':' &&
         digit(6) && digit(7) && (s[p + 8] == ',' || s[p + 8] == '.') && digit(9) && digit(10) &&
         digit(11);
}

// End of the run of stamp characters from `i`; the usual stamp form
// followed by ASCII that is none is answered without the loop.
template <typename Char>
std::size_t stampRunEnd(Text<Char> s, std::size_t i) {
  if (usualStampAt(s, i) && i + 12 < s.size() && unit(s[i + 12]) < 0x80 &&
      !isStampCharacter(static_cast<UChar32>(unit(s[i + 12]))))
    return i + 12;
  return runEnd(s, i, StampCharacter{});
}

// The block from the LF at `b` on (after any number): its end, or none.
// Every step takes its longest run: a shorter one would leave a character
// that the next step cannot take, so no other split can match.
template <typename Char>
std::optional<std::size_t> blockFromLineEnd(Text<Char> s, std::size_t b) {
  const std::size_t n = s.size();
  if (b >= n || s[b] != '\n') return std::nullopt;
  std::size_t i = b + 1;
  for (int part = 0; part < 2; ++part) {
    const std::size_t stampEnd = stampRunEnd(s, i);
    if (stampEnd == i) return std::nullopt;
    if (part == 1) {
      if (stampEnd >= n || s[stampEnd] != '\n') return std::nullopt;
      i = stampEnd + 1;
      break;
    }
    const std::size_t spaceEnd = runEnd(s, stampEnd, Space{});
    if (spaceEnd == stampEnd || spaceEnd + 3 > n || s[spaceEnd] != '-' || s[spaceEnd + 1] != '-' ||
        s[spaceEnd + 2] != '>')
      return std::nullopt;
    const std::size_t afterArrow = spaceEnd + 3;
    i = runEnd(s, afterArrow, Space{});
    if (i == afterArrow) return std::nullopt;
  }
  return textEnd(s, i);
}

// Where the code point that ends at `end` starts, not before `from`.
std::size_t previousCodePoint(Text<char16_t> s, std::size_t from, std::size_t end) {
  std::size_t k = end - 1;
  if (U16_IS_TRAIL(s[k]) && k > from && U16_IS_LEAD(s[k - 1])) --k;
  return k;
}
std::size_t previousCodePoint(Text<char> s, std::size_t from, std::size_t end) {
  std::size_t k = end - 1;
  while (k > from && end - k < 4 && (unit(s[k]) & 0xc0) == 0x80) --k;
  return k;
}

// Start of the digit run that ends at `end` and starts at `from` or later;
// `end` when there is none.
template <typename Char>
std::size_t digitRunStart(Text<Char> s, std::size_t from, std::size_t end) {
  std::size_t start = end;
  while (start > from) {
    const std::size_t k = previousCodePoint(s, from, start);
    std::size_t next = k;
    if (!isDigit(nextCodePoint(s, next)) || next != start) break;
    start = k;
  }
  return start;
}

// Every block starts at an LF or at the digit run before one, and a digit
// run's every start reaches the same LF, so only each LF and the run before
// it are tried, from the end of the last block on. Both forms go over the
// LFs together, so each LF is found and tried once.
template <typename Char>
CueBlockScanner::Blocks blocks(Text<Char> s) {
  struct Form {
    std::vector<Range>* out;
    bool numberOptional;
    std::size_t p = 0;
  };
  CueBlockScanner::Blocks result;
  Form forms[] = {{&result.numbered, false}, {&result.numberOptional, true}};
  std::size_t from = 0;
  while (true) {
    const std::size_t lineEnd = s.find(Char('\n'), from);
    if (lineEnd == Text<Char>::npos) break;
    const std::size_t runStart = digitRunStart(s, from, lineEnd);
    std::optional<std::optional<std::size_t>> block;  // tried once for both
    for (Form& form : forms) {
      if (lineEnd < form.p) continue;
      const std::size_t start = std::max(runStart, form.p);
      if (start == lineEnd && !form.numberOptional) continue;
      if (!block) block = blockFromLineEnd(s, lineEnd);
      if (*block) {
        form.out->push_back({start, **block});
        form.p = **block;
      }
    }
    from = lineEnd + 1;
    // The next LF either form looks at.
    const std::size_t next = std::min(forms[0].p, forms[1].p);
    if (next > from) from = next;
  }
  return result;
}

// End of one or two digits followed by `separator` accepted by `isSeparator`.
template <typename Char, typename Sep>
std::optional<std::size_t> digitsThen(Text<Char> s, std::size_t i, Sep isSeparator) {
  std::size_t count = 0;
  while (i < s.size() && count < 3) {
    std::size_t next = i;
    if (!isDigit(nextCodePoint(s, next))) break;
    i = next;
    ++count;
  }
  if (count == 0 || count > 2 || i >= s.size() || !isSeparator(s[i])) return std::nullopt;
  return i + 1;
}

template <typename Char>
std::optional<std::size_t> stampAt(Text<Char> s, std::size_t p) {
  if (usualStampAt(s, p)) return p + 12;
  const auto colon = [](Char c) { return c == ':'; };
  auto i = digitsThen(s, p, colon);
  if (i) i = digitsThen(s, *i, colon);
  if (i) i = digitsThen(s, *i, [](Char c) { return c == ',' || c == '.'; });
  if (!i) return std::nullopt;
  std::size_t end = *i;
  for (int count = 0; count < 3 && end < s.size(); ++count) {
    std::size_t next = end;
    if (!isDigit(nextCodePoint(s, next))) break;
    end = next;
  }
  if (end == *i) return std::nullopt;
  return end;
}

// A stamp has a colon one or two digits after its start, so only the digits
// before each colon are tried, in order, from the end of the last stamp on.
template <typename Char>
std::size_t stamps(Text<Char> block, Range* out, std::size_t limit) {
  std::size_t count = 0;
  std::size_t p = 0;
  while (count < limit) {
    const std::size_t colon = block.find(Char(':'), p);
    if (colon == Text<Char>::npos) break;
    std::size_t starts[2];
    std::size_t found = 0;
    for (std::size_t k = colon; found < 2 && k > p;) {
      k = previousCodePoint(block, p, k);
      std::size_t next = k;
      if (!isDigit(nextCodePoint(block, next))) break;
      starts[found++] = k;
    }
    p = colon + 1;
    while (found > 0) {
      if (const auto end = stampAt(block, starts[--found])) {
        out[count++] = {starts[found], *end};
        p = *end;
        break;
      }
    }
  }
  return count;
}

template <typename Char>
std::vector<Range> stampList(Text<Char> block, std::size_t limit) {
  std::vector<Range> out;
  Range range[1];
  std::size_t p = 0;
  while (out.size() < limit && stamps(block.substr(p), range, 1) == 1) {
    out.push_back({p + range[0].begin, p + range[0].end});
    p += range[0].end;
  }
  return out;
}

template <typename Char>
void replaceAll(std::basic_string<Char>& text, Text<Char> from, Text<Char> to) {
  std::size_t hit = text.find(from);
  if (hit == std::basic_string<Char>::npos) return;
  std::basic_string<Char> out;
  out.reserve(text.size());
  std::size_t i = 0;
  for (; hit != std::basic_string<Char>::npos; hit = text.find(from, i)) {
    out.append(text, i, hit - i);
    out.append(to);
    i = hit + from.size();
  }
  out.append(text, i, std::basic_string<Char>::npos);
  text = std::move(out);
}

template <typename Char>
std::basic_string<Char> normalised(Text<Char> text) {
  static constexpr Char kLfCrLf[] = {'\n', '\r', '\n'};
  static constexpr Char kLfLfLf[] = {'\n', '\n', '\n'};
  const Text<Char> lfCrLf(kLfCrLf, 3), lfLfLf(kLfLfLf, 3);
  std::basic_string<Char> out(text);
  replaceAll(out, lfCrLf, lfLfLf.substr(0, 2));
  replaceAll(out, lfLfLf, lfLfLf.substr(0, 2));
  replaceAll(out, lfCrLf.substr(1), lfCrLf.substr(2));
  return out;
}

}  // namespace

std::u16string CueBlockScanner::normalisedLineEnds(std::u16string_view text) {
  return normalised(text);
}
std::string CueBlockScanner::normalisedLineEnds(std::string_view text) {
  return normalised(text);
}

bool CueBlockScanner::hasNormalisedLineEnds(std::string_view text) {
  return text.find('\r') == std::string_view::npos && text.find("\n\n\n") == std::string_view::npos;
}

CueBlockScanner::Blocks CueBlockScanner::blocksOfBothForms(std::u16string_view text) {
  return blocks(text);
}
CueBlockScanner::Blocks CueBlockScanner::blocksOfBothForms(std::string_view text) {
  return blocks(text);
}

std::vector<Range> CueBlockScanner::numberedBlocks(std::u16string_view text) {
  return blocks(text).numbered;
}
std::vector<Range> CueBlockScanner::numberedBlocks(std::string_view text) {
  return blocks(text).numbered;
}

std::vector<Range> CueBlockScanner::numberOptionalBlocks(std::u16string_view text) {
  return blocks(text).numberOptional;
}
std::vector<Range> CueBlockScanner::numberOptionalBlocks(std::string_view text) {
  return blocks(text).numberOptional;
}

std::vector<Range> CueBlockScanner::timeStamps(std::u16string_view block, std::size_t limit) {
  return stampList(block, limit);
}
std::vector<Range> CueBlockScanner::timeStamps(std::string_view block, std::size_t limit) {
  return stampList(block, limit);
}

std::size_t CueBlockScanner::timeStamps(std::u16string_view block, Range* out, std::size_t limit) {
  return stamps(block, out, limit);
}
std::size_t CueBlockScanner::timeStamps(std::string_view block, Range* out, std::size_t limit) {
  return stamps(block, out, limit);
}

}  // namespace orvu
