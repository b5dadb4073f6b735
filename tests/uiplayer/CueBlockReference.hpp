#pragma once

// ICU's backtracking engine running the caption file's own patterns: the
// reference the linear scanner is checked against. Only for small inputs.

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/UIPlayer/CaptionText.hpp"
#include "OrvuFramework/UIPlayer/CueBlockScanner.hpp"
#include "OrvuFramework/UIPlayer/Subtitles.hpp"

namespace cuereference {

inline constexpr char16_t kNumbered[] =
    u"(\\d+)\\n([\\d:,.]+)\\s+-{2}\\>\\s+([\\d:,.]+)\\n([\\s\\S]*?(?=\\n{2,}|$))";
inline constexpr char16_t kNumberOptional[] =
    u"(\\d+)?\\n([\\d:,.]+)\\s+-{2}\\>\\s+([\\d:,.]+)\\n([\\s\\S]*?(?=\\n{2,}|$))";
inline constexpr char16_t kTimeStamp[] = u"\\d{1,2}:\\d{1,2}:\\d{1,2}[,.]\\d{1,3}";

// Each pattern compiled once: with case folding, compiling closes sets such
// as [\s\S] over case, which costs far more than matching a small input.
inline const icu::RegexPattern* compiled(std::u16string_view pattern) {
  static std::mutex mutex;
  static std::map<std::u16string, std::unique_ptr<icu::RegexPattern>, std::less<>> patterns;
  const std::lock_guard lock(mutex);
  auto it = patterns.find(pattern);
  if (it == patterns.end()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())),
        UREGEX_CASE_INSENSITIVE, error, status));
    if (U_FAILURE(status)) compiled.reset();
    it = patterns.emplace(std::u16string(pattern), std::move(compiled)).first;
  }
  return it->second.get();
}

// Every match in order, or none when the engine fails or runs out of time
// (`limit` in the engine's steps of about a millisecond).
inline std::optional<std::vector<orvu::CueBlockScanner::Range>> matches(std::u16string_view pattern,
                                                                        std::u16string_view text,
                                                                        int32_t limit = 5000) {
  const icu::RegexPattern* compiledPattern = compiled(pattern);
  if (!compiledPattern) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
  const std::unique_ptr<icu::RegexMatcher> matcher(compiledPattern->matcher(input, status));
  if (U_FAILURE(status)) return std::nullopt;
  matcher->setTimeLimit(limit, status);
  std::vector<orvu::CueBlockScanner::Range> out;
  while (U_SUCCESS(status) && matcher->find(status)) {
    const auto begin = static_cast<std::size_t>(matcher->start(status));
    const auto end = static_cast<std::size_t>(matcher->end(status));
    out.push_back({begin, end});
  }
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

// Ranges in the bytes of valid UTF-8 `text` as ranges in its UTF-16 units.
inline std::vector<orvu::CueBlockScanner::Range> inUtf16Units(
    std::string_view text, const std::vector<orvu::CueBlockScanner::Range>& ranges) {
  const auto units = [&](std::size_t bytes) { return orvu::utf16(text.substr(0, bytes)).size(); };
  std::vector<orvu::CueBlockScanner::Range> out;
  for (const auto& range : ranges) out.push_back({units(range.begin), units(range.end)});
  return out;
}

// Same keys, records and order.
inline bool samePayload(const orvu::Subtitles::Payload& a, const orvu::Subtitles::Payload& b) {
  if (a.size() != b.size()) return false;
  auto j = b.begin();
  for (const auto& [key, record] : a) {
    if (key != j->first || record.from != j->second.from || record.to != j->second.to ||
        record.text != j->second.text)
      return false;
    ++j;
  }
  return true;
}

}  // namespace cuereference
