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
  if (!std::isfinite(seconds) || seconds >= kLimit || seconds < -kLimit) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

// An optional sign, then decimal digits only.
std::optional<std::int64_t> integerKey(const std::string& key) {
  const char* begin = key.data();
  const char* end = begin + key.size();
  const bool plus = begin != end && *begin == '+';
  if (plus) ++begin;
  if (begin == end || (*begin == '-' && plus)) return std::nullopt;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::shared_ptr<SearchableCaptions::SearchableCaption> SearchableCaptions::SearchableCaption::make(
    const std::string& key, const Subtitles::Record& record) {
  if (!record.from || !record.text) return nullptr;
  const auto fromTime = wholeSeconds(*record.from);
  if (!fromTime) return nullptr;
  const auto toTime = record.to ? wholeSeconds(*record.to) : std::nullopt;
  return std::shared_ptr<SearchableCaption>(
      new SearchableCaption(integerKey(key), *fromTime, toTime, *record.text));
}

const std::string& SearchableCaptions::SearchableCaption::searchText() const {
  if (!searchText_) searchText_ = captionSearchText(displayText_);
  return *searchText_;
}

SearchableCaptions::SearchableCaptions(const Subtitles& subtitles) {
  const auto& payload = subtitles.parsedPayload();
  if (!payload) return;
  captions_.reserve(payload->size());
  for (const auto& [key, record] : *payload) {
    if (auto caption = SearchableCaption::make(key, record))
      captions_.push_back(std::move(caption));
  }
  std::stable_sort(captions_.begin(), captions_.end(),
                   [](const auto& a, const auto& b) { return a->fromTime() < b->fromTime(); });
}

}  // namespace orvu
