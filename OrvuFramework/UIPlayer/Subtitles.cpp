/*
 * Turns the bytes of a caption file into an ordered, keyed list of cues. The constructor reads the
 * file, brings it to UTF-8 and hands it to parsePayload, which normalises line ends where needed,
 * lets CueBlockScanner cut the text into blocks, and builds a record from each block that has two
 * stamps and text. The parsing templates work on UTF-8 and UTF-16 alike, so both routes share the
 * same rules. A running counter supplies keys for blocks without a usable number of their own. The
 * payload keeps its entries in a vector and finds them through a separate table of indexes.
 */
#include "OrvuFramework/UIPlayer/Subtitles.hpp"

#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>

#include "OrvuFramework/UIPlayer/CaptionText.hpp"
#include "OrvuFramework/UIPlayer/CueBlockScanner.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Utf8.hpp"

namespace orvu {
namespace {

// The platform's code for bytes that are not valid in the asked encoding.
constexpr long kInapplicableStringEncoding = 261;

using Counter = unsigned __int128;

// std::to_chars does the work up to 64 bits, where 20 digits are enough for the largest value;
// wider values are peeled off digit by digit from the low end and then reversed.
std::string decimal(Counter value) {
  if (value <= std::numeric_limits<std::uint64_t>::max()) {
    char digits[20];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(value)).ptr;
    return std::string(digits, end);
  }
  std::string out;
  do {
    out.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  std::reverse(out.begin(), out.end());
  return out;
}

template <typename Char>
using Text = std::basic_string_view<Char>;

// Reads one number as the platform's scanner does: ASCII digits with an
// optional point and fraction; none when no number starts at `pos`.
template <typename Char>
double scanNumber(Text<Char> s, std::size_t& pos) {
  // Up to 15 digits the value is exact as an integer, and one division by an
  // exact power of ten rounds as from_chars does.
  static constexpr double kPowers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // "12.50" gives mantissa 1250 and fraction 2, so 1250 / 100 = 12.5. Leading zeros count towards
  // the 15 digits too.
  std::uint64_t mantissa = 0;
  std::size_t digits = 0;
  std::size_t fraction = 0;
  bool point = false;
  std::size_t i = pos;
  for (; i < s.size(); ++i) {
    const Char c = s[i];
    if (c >= '0' && c <= '9') {
      if (digits < 15) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // `pos` stays put when there was no digit, even if the loop walked over a point.
  if (digits == 0) return 0;
  if (digits <= 15) {
    pos = i;
    return static_cast<double>(mantissa) / kPowers[fraction];
  }
  // Beyond 15 digits the mantissa is incomplete, so the same characters are read again by
  // from_chars, and `pos` moves by what that consumed.
  const std::string ascii(s.begin() + static_cast<std::ptrdiff_t>(pos),
                          s.begin() + static_cast<std::ptrdiff_t>(i));
  double value = 0;
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  pos += static_cast<std::size_t>(result.ptr - ascii.data());
  return value;
}

template <typename Char>
void scanSeparator(Text<Char> s, std::size_t& pos, char separator) {
  if (pos < s.size() && s[pos] == static_cast<Char>(separator)) ++pos;
}

// A stamp of ASCII digits read in one pass; none for other digits. The same
// arithmetic as the scanner path below, so the same value.
template <typename Char>
std::optional<double> asciiStampSeconds(Text<Char> stamp) {
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3};
  // The usual "dd:dd:dd.ddd" without the loop.
  if (stamp.size() == 12 && stamp[2] == ':' && stamp[5] == ':') {
    // Runs before the characters are checked. For a non-digit the unsigned arithmetic gives a
    // meaningless number, which is dropped because both returns below require `ascii`.
    const auto two = [&](std::size_t k) {
      return static_cast<std::uint32_t>(stamp[k] - '0') * 10 +
             static_cast<std::uint32_t>(stamp[k + 1] - '0');
    };
    const std::uint32_t fraction = static_cast<std::uint32_t>(stamp[9] - '0') * 100 + two(10);
    const double h = two(0);
    const double m = two(3);
    const bool ascii = std::all_of(stamp.begin(), stamp.end(), [](Char c) {
      return (c >= '0' && c <= '9') || c == ':' || c == ',' || c == '.';
    });
    // "00:01:02,500" gives 0 + 60 + 2 + 500 / 1000.0 = 62.5.
    if (ascii && stamp[8] == ',') return h * 3600 + m * 60 + two(6) + fraction / 1000.0;
    // With a point, seconds and fraction form one integer divided once, as scanNumber does:
    // "02.500" is 2500 / 1000. Adding the parts separately could round differently from the
    // scanner path.
    if (ascii && stamp[8] == '.')
      return h * 3600 + m * 60 + static_cast<double>(two(6) * 1000 + fraction) / 1000.0 +
             0 / 1000.0;
  }
  // Hours, minutes, seconds and fraction, in that order. A fourth separator or any other character
  // gives none, which sends the caller to the scanner path.
  std::uint32_t fields[4] = {0, 0, 0, 0};
  std::size_t field = 0;
  std::size_t places = 0;
  Char mark = ',';
  for (const Char c : stamp) {
    if (c >= '0' && c <= '9') {
      fields[field] = fields[field] * 10 + static_cast<std::uint32_t>(c - '0');
      if (field == 3) ++places;
    } else if ((c == ':' || c == ',' || c == '.') && field < 3) {
      if (field == 2) mark = c;
      ++field;
    } else {
      return std::nullopt;
    }
  }
  const double h = fields[0];
  const double m = fields[1];
  // After a comma the last field is a count of milliseconds, whatever its length: "1:02:03,5" ends
  // in 3.005 seconds.
  if (mark == ',') return h * 3600 + m * 60 + static_cast<double>(fields[2]) + fields[3] / 1000.0;
  // After a point it is a decimal fraction: "1:02:03.5" gives (3 * 10 + 5) / 10 = 3.5 seconds.
  // `places` indexes kPowers here, so a fraction may have at most three digits.
  const double seconds =
      static_cast<double>(fields[2] * static_cast<std::uint32_t>(kPowers[places]) + fields[3]) /
      kPowers[places];
  return h * 3600 + m * 60 + seconds + 0 / 1000.0;
}

// Whole seconds of h:m:s and the field after "," (a count of milliseconds).
// `stamp` is one the scanner found.
template <typename Char>
double stampSeconds(Text<Char> stamp) {
  // Stamps with digits of other scripts go on to the scanner path. A field that begins with such a
  // digit reads as 0 and leaves `pos` in place, so the fields after it read as 0 as well.
  if (const auto seconds = asciiStampSeconds(stamp)) return *seconds;
  std::size_t pos = 0;
  const double hours = scanNumber(stamp, pos);
  scanSeparator(stamp, pos, ':');
  const double minutes = scanNumber(stamp, pos);
  scanSeparator(stamp, pos, ':');
  const double seconds = scanNumber(stamp, pos);
  scanSeparator(stamp, pos, ',');
  const double milliseconds = scanNumber(stamp, pos);
  return hours * 3600 + minutes * 60 + seconds + milliseconds / 1000;
}

// The cue text: what follows the UTF-16 unit after the second stamp,
// trimmed; none when nothing follows that unit.
std::optional<std::string> textAfter(std::u16string_view block, std::size_t stampEnd) {
  // A block that ends with the skipped unit has no text and gives none, while plain blanks after
  // it give an empty string.
  if (stampEnd + 1 >= block.size()) return std::nullopt;
  return utf8(trimmedWhiteSpace(block.substr(stampEnd + 1)));
}
// The same on valid UTF-8. A character beyond the 16-bit range is two UTF-16
// units: skipping one leaves a lone unit, which becomes U+FFFD and stops the
// trim at the front.
std::optional<std::string> textAfter(std::string_view block, std::size_t stampEnd) {
  if (stampEnd >= block.size()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(block[stampEnd]);
  if (lead < 0xf0) {
    // The lead byte tells how many bytes the skipped character takes: one, two or three, each a
    // single UTF-16 unit.
    const std::size_t start = stampEnd + (lead < 0x80 ? 1 : lead < 0xe0 ? 2 : 3);
    if (start >= block.size()) return std::nullopt;
    return std::string(trimmedWhiteSpace(block.substr(start)));
  }
  const std::string_view rest = block.substr(stampEnd + 4);
  const std::string_view trimmed = trimmedWhiteSpace(rest);
  // Keeps the blanks in front and drops those at the end: for a rest of two blanks, "Hi" and two
  // blanks, the offset 2 plus the length 2 keeps 4 bytes.
  const std::size_t kept =
      trimmed.empty() ? 0 : static_cast<std::size_t>(trimmed.data() - rest.data()) + trimmed.size();
  return "\xef\xbf\xbd" + std::string(rest.substr(0, kept));
}

template <typename Char>
std::optional<Subtitles::Record> cueFromBlock(Text<Char> block) {
  // Room for three, so that a block with a third stamp is told apart from one with exactly two and
  // refused.
  CueBlockScanner::Range stamps[3];
  if (CueBlockScanner::timeStamps(block, stamps, 3) != 2) return std::nullopt;
  auto text = textAfter(block, stamps[1].end);
  if (!text) return std::nullopt;
  Subtitles::Record record;
  record.from = stampSeconds(block.substr(stamps[0].begin, stamps[0].end - stamps[0].begin));
  record.to = stampSeconds(block.substr(stamps[1].begin, stamps[1].end - stamps[1].begin));
  record.text = std::move(text);
  return record;
}

// The key chosen for a block and how it moves the counter. With neither `value` nor `fromCounter`
// set, the number was too large for 64 bits and the counter stays as it is.
struct Key {
  std::string text;
  std::optional<std::int64_t> value;  // when the digits fit
  bool fromCounter = false;
};

// Takes the block's leading digits as written, unless they are missing or below `counter`. At
// counter 5, a leading "3" gives key "5" and a leading "9" gives "9". A block that opens with the
// stamp "00:01:02,500" reads as 0, which is below any counter, so it gets the counter too.
template <typename Char>
Key keyFor(Text<Char> block, Counter counter) {
  std::size_t end = 0;
  while (end < block.size() && block[end] >= '0' && block[end] <= '9') ++end;
  if (end == 0) return {decimal(counter), std::nullopt, true};
  std::string digits(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(end));
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc()) return {std::move(digits), std::nullopt, false};
  if (static_cast<Counter>(value) < counter) return {decimal(counter), std::nullopt, true};
  return {std::move(digits), value, false};
}

template <typename Char>
Subtitles::Payload payloadOf(Text<Char> text, const std::vector<CueBlockScanner::Range>& blocks) {
  Subtitles::Payload payload;
  payload.reserve(blocks.size());
  // Wider than the cue numbers, so "one past" never wraps.
  Counter counter = 1;
  // Blocks numbered 1, 2, 2 get the keys 1, 2, 3: after the first 2 the counter is 3, so the
  // second 2 is below it and takes the counter's value.
  for (const auto& range : blocks) {
    const Text<Char> block = text.substr(range.begin, range.end - range.begin);
    Key key = keyFor(block, counter);
    auto record = cueFromBlock(block);
    if (!record) {
      // Never below a key given before, so no later cue replaces an earlier one.
      counter = std::max(counter, static_cast<Counter>(payload.size()) + 1);
      continue;
    }
    payload.insertOrAssign(std::move(key.text), std::move(*record));
    if (key.fromCounter) {
      counter += 1;
    } else if (key.value) {
      counter = static_cast<Counter>(*key.value) + 1;
    }
  }
  return payload;
}

template <typename Char>
Subtitles::Payload payloadOfNormalised(Text<Char> text) {
  // The ranges are offsets into `text`, so payloadOf must be given this same normalised text.
  auto blocks = CueBlockScanner::blocksOfBothForms(text);
  // The form with more blocks; the numbered one on a tie.
  return payloadOf(text, blocks.numberOptional.size() > blocks.numbered.size()
                             ? blocks.numberOptional
                             : blocks.numbered);
}

// UTF-16 bytes (the order a byte order mark gives, big-endian without one)
// as UTF-8; none for an odd count of bytes or an unpaired surrogate.
std::optional<std::string> utf8FromUtf16Bytes(const std::string& bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  std::size_t start = 0;
  bool littleEndian = false;
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
    start = 2;
    littleEndian = true;
  } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
    start = 2;
  }
  std::u16string units;
  units.reserve((bytes.size() - start) / 2);
  for (std::size_t i = start; i < bytes.size(); i += 2) {
    const auto first = static_cast<char16_t>(byte(i));
    const auto second = static_cast<char16_t>(byte(i + 1));
    // The bytes FF FE 41 00 are a little-endian mark and then 00 << 8 | 41, the letter A.
    units.push_back(littleEndian ? static_cast<char16_t>(second << 8 | first)
                                 : static_cast<char16_t>(first << 8 | second));
  }
  // An empty file, or one with just a byte order mark, is valid empty text and not a failure.
  if (units.empty()) return std::string();
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = 0;
  // A first call without a buffer measures the length. ICU reports that as a buffer overflow,
  // which is expected here; an unpaired surrogate shows up as another failure.
  u_strToUTF8(nullptr, 0, &length, units.data(), static_cast<std::int32_t>(units.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  // ICU functions return at once when the status passed in is already a failure, so the overflow
  // must be cleared before the second call.
  status = U_ZERO_ERROR;
  u_strToUTF8(text.data(), length, &length, units.data(), static_cast<std::int32_t>(units.size()),
              &status);
  if (U_FAILURE(status)) return std::nullopt;
  return text;
}

}  // namespace

// The slot that holds `key`, or the free slot where it belongs. The mask needs a non-empty table
// whose size is a power of two, and the probe ends because at least half the slots are free.
std::size_t Subtitles::Payload::slotOf(std::string_view key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<std::string_view>{}(key)&mask;
  while (slots_[slot] != 0 && entries_[slots_[slot] - 1].first != key) slot = (slot + 1) & mask;
  return slot;
}

// Rebuilds the table from the entries, which stay where they are, so iteration order survives.
// `slots` must be a power of two.
void Subtitles::Payload::rehash(std::size_t slots) {
  slots_.assign(slots, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) slots_[slotOf(entries_[i].first)] = i + 1;
}

void Subtitles::Payload::reserve(std::size_t size) {
  entries_.reserve(size);
  // Room for 100 entries asks for 200 slots and gets 256. The table never shrinks, and reserving 0
  // on a new payload leaves it without slots.
  if (size * 2 > slots_.size()) rehash(std::bit_ceil(size * 2));
}

void Subtitles::Payload::insertOrAssign(std::string key, Record record) {
  // Grows before the slot is looked up, since a rehash moves slots. A table of 16 takes 8 entries;
  // the ninth grows it to 32.
  if ((entries_.size() + 1) * 2 > slots_.size())
    rehash(std::max<std::size_t>(16, slots_.size() * 2));
  const std::size_t slot = slotOf(key);
  if (slots_[slot] != 0) {
    entries_[slots_[slot] - 1].second = std::move(record);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(record));
  // The size after the append is the new entry's index plus 1, the form the table stores.
  slots_[slot] = entries_.size();
}

// The pointer goes into the entry vector, so a later insert or reserve may invalidate it.
const Subtitles::Record* Subtitles::Payload::find(const std::string& key) const {
  if (slots_.empty()) return nullptr;
  const std::size_t slot = slotOf(key);
  return slots_[slot] == 0 ? nullptr : &entries_[slots_[slot] - 1].second;
}

Subtitles::Subtitles(const std::filesystem::path& file, Encoding encoding) {
  platform::FileError error;
  const auto bytes = platform::FileManager::defaultManager().contents(file, &error);
  if (!bytes) {
    throw platform::Error(platform::NSCocoaErrorDomain,
                          error.code == ENOENT ? platform::NSFileReadNoSuchFileError
                                               : platform::NSFileReadUnknownError,
                          error.message);
  }
  // From here on, none stands for bytes that are not valid in the asked encoding, whichever check
  // found that.
  std::optional<std::string> text(std::in_place, bytes->begin(), bytes->end());
  if (encoding == Encoding::utf16) {
    text = utf8FromUtf16Bytes(*text);
  } else if (!platform::isValidUtf8(*text)) {
    text.reset();
  }
  if (!text) {
    throw platform::Error(platform::NSCocoaErrorDomain, kInapplicableStringEncoding,
                          "The file " + file.string() + " could not be read as " +
                              (encoding == Encoding::utf16 ? "UTF-16" : "UTF-8") + " text.");
  }
  // A readable file without cues gives an empty payload, not none.
  parsedPayload_ = parsePayload(*text);
}

Subtitles::Payload Subtitles::parsePayload(const std::string& text) {
  // Valid UTF-8 is scanned as it is; other bytes go through UTF-16, where
  // they become U+FFFD.
  if (!platform::isValidUtf8(text)) {
    const std::u16string normalised = CueBlockScanner::normalisedLineEnds(utf16(text));
    return payloadOfNormalised(std::u16string_view(normalised));
  }
  if (CueBlockScanner::hasNormalisedLineEnds(text)) {
    // Scans the caller's string in place, without a copy.
    return payloadOfNormalised(std::string_view(text));
  }
  // The views passed on point into this local string; the payload owns its strings, so it may
  // outlive it.
  const std::string normalised = CueBlockScanner::normalisedLineEnds(std::string_view(text));
  return payloadOfNormalised(std::string_view(normalised));
}

Subtitles::Payload Subtitles::payloadFromBlocks(std::u16string_view text,
                                                const std::vector<CueBlockScanner::Range>& blocks) {
  return payloadOf(text, blocks);
}

std::optional<Subtitles::Record> Subtitles::parseCue(const std::string& block) {
  // The converted text lives until the end of this statement, long enough because the record holds
  // its own copy. Line ends are taken as they stand.
  return cueFromBlock(std::u16string_view(utf16(block)));
}

}  // namespace orvu
