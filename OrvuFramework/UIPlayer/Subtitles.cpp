#include "OrvuFramework/UIPlayer/Subtitles.hpp"

#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

#include "OrvuFramework/UIPlayer/CaptionText.hpp"
#include "OrvuFramework/UIPlayer/CueBlockScanner.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/FileManager.hpp"

namespace orvu {
namespace {

// The platform's code for bytes that are not valid in the asked encoding.
constexpr long kInapplicableStringEncoding = 261;

using Counter = unsigned __int128;

std::string decimal(Counter value) {
  std::string out;
  do {
    out.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  std::reverse(out.begin(), out.end());
  return out;
}

// Reads one number as the platform's scanner does: ASCII digits with an
// optional point and fraction; none when no number starts at `pos`.
double scanNumber(std::u16string_view s, std::size_t& pos) {
  std::string ascii;
  bool point = false;
  bool digits = false;
  for (std::size_t i = pos; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= u'0' && c <= u'9') {
      digits = true;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
    ascii.push_back(static_cast<char>(c));
  }
  if (!digits) return 0;
  double value = 0;
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  pos += static_cast<std::size_t>(result.ptr - ascii.data());
  return value;
}

void scanSeparator(std::u16string_view s, std::size_t& pos, char16_t separator) {
  if (pos < s.size() && s[pos] == separator) ++pos;
}

// Whole seconds of h:m:s and the field after "," (a count of milliseconds).
double stampSeconds(std::u16string_view stamp) {
  std::size_t pos = 0;
  const double hours = scanNumber(stamp, pos);
  scanSeparator(stamp, pos, u':');
  const double minutes = scanNumber(stamp, pos);
  scanSeparator(stamp, pos, u':');
  const double seconds = scanNumber(stamp, pos);
  scanSeparator(stamp, pos, u',');
  const double milliseconds = scanNumber(stamp, pos);
  return hours * 3600 + minutes * 60 + seconds + milliseconds / 1000;
}

std::optional<Subtitles::Record> cueFromBlock(std::u16string_view block) {
  const auto stamps = CueBlockScanner::timeStamps(block, 3);
  if (stamps.size() != 2) return std::nullopt;
  const std::size_t textStart = stamps[1].end + 1;
  if (textStart >= block.size()) return std::nullopt;
  Subtitles::Record record;
  record.from = stampSeconds(block.substr(stamps[0].begin, stamps[0].end - stamps[0].begin));
  record.to = stampSeconds(block.substr(stamps[1].begin, stamps[1].end - stamps[1].begin));
  record.text = utf8(trimmedWhiteSpace(block.substr(textStart)));
  return record;
}

struct Key {
  std::string text;
  std::optional<std::int64_t> value;  // when the digits fit
  bool fromCounter = false;
};

Key keyFor(std::u16string_view block, Counter counter) {
  std::size_t end = 0;
  while (end < block.size() && block[end] >= u'0' && block[end] <= u'9') ++end;
  if (end == 0) return {decimal(counter), std::nullopt, true};
  std::string digits(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(end));
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc()) return {std::move(digits), std::nullopt, false};
  if (static_cast<Counter>(value) < counter) return {decimal(counter), std::nullopt, true};
  return {std::move(digits), value, false};
}

}  // namespace

void Subtitles::Payload::insertOrAssign(std::string key, Record record) {
  const auto [it, inserted] = index_.try_emplace(key, entries_.size());
  if (inserted) {
    entries_.emplace_back(std::move(key), std::move(record));
  } else {
    entries_[it->second].second = std::move(record);
  }
}

const Subtitles::Record* Subtitles::Payload::find(const std::string& key) const {
  const auto it = index_.find(key);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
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
  const std::string text(bytes->begin(), bytes->end());
  if (encoding != Encoding::utf8 || !isValidUtf8(text)) {
    throw platform::Error(platform::NSCocoaErrorDomain, kInapplicableStringEncoding,
                          "The file " + file.string() + " could not be read as UTF-8 text.");
  }
  parsedPayload_ = parsePayload(text);
}

Subtitles::Payload Subtitles::parsePayload(const std::string& text) {
  const std::u16string normalised = CueBlockScanner::normalisedLineEnds(utf16(text));
  auto blocks = CueBlockScanner::numberedBlocks(normalised);
  auto optional = CueBlockScanner::numberOptionalBlocks(normalised);
  if (optional.size() > blocks.size()) blocks = std::move(optional);
  return payloadFromBlocks(normalised, blocks);
}

Subtitles::Payload Subtitles::payloadFromBlocks(std::u16string_view text,
                                                const std::vector<CueBlockScanner::Range>& blocks) {
  Payload payload;
  // Wider than the cue numbers, so "one past" never wraps.
  Counter counter = 1;
  for (const auto& range : blocks) {
    const std::u16string_view block = text.substr(range.begin, range.end - range.begin);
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

std::optional<Subtitles::Record> Subtitles::parseCue(const std::string& block) {
  return cueFromBlock(utf16(block));
}

}  // namespace orvu
