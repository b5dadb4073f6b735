#pragma once

// ICU's backtracking engine running the caption file's own patterns: the
// reference the linear scanner is checked against. Only for small inputs.

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/UIPlayer/CueBlockScanner.hpp"

namespace cuereference {

inline constexpr char16_t kNumbered[] =
    u"(\\d+)\\n([\\d:,.]+)\\s+-{2}\\>\\s+([\\d:,.]+)\\n([\\s\\S]*?(?=\\n{2,}|$))";
inline constexpr char16_t kNumberOptional[] =
    u"(\\d+)?\\n([\\d:,.]+)\\s+-{2}\\>\\s+([\\d:,.]+)\\n([\\s\\S]*?(?=\\n{2,}|$))";
inline constexpr char16_t kTimeStamp[] = u"\\d{1,2}:\\d{1,2}:\\d{1,2}[,.]\\d{1,3}";

// Every match in order, or none when the engine fails or runs out of time
// (`limit` in the engine's steps of about a millisecond).
inline std::optional<std::vector<orvu::CueBlockScanner::Range>> matches(std::u16string_view pattern,
                                                                        std::u16string_view text,
                                                                        int32_t limit = 5000) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RegexMatcher matcher(
      icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())),
      UREGEX_CASE_INSENSITIVE, status);
  const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
  matcher.reset(input);
  matcher.setTimeLimit(limit, status);
  std::vector<orvu::CueBlockScanner::Range> out;
  while (U_SUCCESS(status) && matcher.find(status)) {
    const auto begin = static_cast<std::size_t>(matcher.start(status));
    const auto end = static_cast<std::size_t>(matcher.end(status));
    out.push_back({begin, end});
  }
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

}  // namespace cuereference
