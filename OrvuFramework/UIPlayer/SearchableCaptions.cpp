/*
 * Turns the parsed caption records into entries ordered by whole start second. Both constructors
 * end in build, which first reduces each record to its position and times, sorts those small rows
 * and only then makes the entries; the constructors differ just in whether the text is copied or
 * moved out. A record without a usable start or text is dropped, and because build and make share
 * entryTimes they drop the same ones.
 */
#include "OrvuFramework/UIPlayer/SearchableCaptions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "OrvuFramework/UIPlayer/CaptionSearch.hpp"

namespace orvu {
namespace {

// Truncated toward zero; none when not finite or outside the 64-bit range.
std::optional<std::int64_t> wholeSeconds(double seconds) {
  // 2^63 is exact as a double; every double below it truncates into range.
  constexpr double kLimit = 9223372036854775808.0;
  // The bounds differ because -2^63 fits a signed 64-bit integer while 2^63 does not. Without this
  // test the cast below would be undefined for such values.
  if (!std::isfinite(seconds) || seconds >= kLimit || seconds < -kLimit) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

// An optional sign, then decimal digits only.
std::optional<std::int64_t> integerKey(const std::string& key) {
  const char* begin = key.data();
  const char* end = begin + key.size();
  const bool plus = begin != end && *begin == '+';
  if (plus) ++begin;
  // from_chars takes a leading minus but no plus, so a plus is skipped by hand. "+-5" has to be
  // refused here, or the rest would parse as -5; "+12" gives 12, and a lone "+" gives none.
  if (begin == end || (*begin == '-' && plus)) return std::nullopt;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

struct EntryTimes {
  std::int64_t fromTime = 0;
  std::optional<std::int64_t> toTime;
};

// None without a usable start or without text.
std::optional<EntryTimes> entryTimes(const Subtitles::Record& record) {
  if (!record.from || !record.text) return std::nullopt;
  const auto fromTime = wholeSeconds(*record.from);
  if (!fromTime) return std::nullopt;
  return EntryTimes{*fromTime, record.to ? wholeSeconds(*record.to) : std::nullopt};
}

}  // namespace

std::shared_ptr<SearchableCaptions::SearchableCaption> SearchableCaptions::SearchableCaption::make(
    const std::string& key, const Subtitles::Record& record) {
  const auto times = entryTimes(record);
  if (!times) return nullptr;
  return std::make_shared<SearchableCaption>(Passkey{}, integerKey(key), times->fromTime,
                                             times->toTime, *record.text);
}

template <typename Entries, typename TakeText>
void SearchableCaptions::build(Entries& entries, TakeText takeText) {
  struct Row {
    std::size_t index;
    EntryTimes times;
  };
  std::vector<Row> rows;
  rows.reserve(entries.size());
  std::size_t index = 0;
  for (const auto& entry : entries) {
    if (const auto times = entryTimes(entry.second)) rows.push_back({index, *times});
    // Counts dropped records too, so the index stays a position in `entries`.
    ++index;
  }
  // Compares starts only; with the stable sort, entries that start in the same second keep their
  // file order.
  const auto earlier = [](const Row& a, const Row& b) {
    return a.times.fromTime < b.times.fromTime;
  };
  // Files are mostly in time order already.
  if (!std::is_sorted(rows.begin(), rows.end(), earlier))
    std::stable_sort(rows.begin(), rows.end(), earlier);

  // Optionals let the block be allocated before its entries exist, as an entry has no default
  // constructor. The block never grows, so the pointers into it stay valid.
  const std::shared_ptr<std::optional<SearchableCaption>[]> block(
      new std::optional<SearchableCaption>[rows.size()]);
  captions_.reserve(rows.size());
  auto entry = entries.begin();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Each index occurs once in `rows`, so a text that is moved out is taken only once.
    auto& [key, record] = *(entry + static_cast<std::ptrdiff_t>(rows[i].index));
    block[i].emplace(Passkey{}, integerKey(key), rows[i].times.fromTime, rows[i].times.toTime,
                     takeText(*record.text));
    // The aliasing constructor: the pointer leads to one entry but shares ownership of the whole
    // block.
    captions_.emplace_back(block, &*block[i]);
  }
}

SearchableCaptions::SearchableCaptions(const Subtitles& subtitles) {
  const auto& payload = subtitles.parsedPayload();
  if (!payload) return;
  build(*payload, [](const std::string& text) { return text; });
}

SearchableCaptions::SearchableCaptions(Subtitles&& subtitles) {
  auto payload = std::move(subtitles).parsedPayload();
  if (!payload) return;
  auto entries = std::move(*payload).takeEntries();
  build(entries, [](std::string& text) { return std::move(text); });
}

}  // namespace orvu
