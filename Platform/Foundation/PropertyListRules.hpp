#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/Foundation/Date.hpp"

namespace platform {

// What both property-list writers accept, and how a date is stored: the
// checks they share so that both refuse the same values with the same words.
struct PropertyListRules {
  // Why a writer refuses a value.
  static constexpr const char* invalidText = "text is not valid UTF-8 without NUL";
  static constexpr const char* invalidKey = "key is not valid UTF-8 without NUL";
  static constexpr const char* dateOutOfRange = "date out of the property-list range";
  static constexpr const char* tooDeep = "nesting too deep";

  // Seconds from 1970 to 2001, the property-list epoch.
  static constexpr double epochOffset = 978307200.0;

  // Valid UTF-8 without NUL.
  static bool isValidText(std::string_view text);

  // A date as whole seconds since 2001 and microseconds; none outside the
  // 32-bit range of seconds or for a date that is not finite.
  struct DateParts {
    std::int32_t seconds;
    std::int32_t microseconds;
  };
  static std::optional<DateParts> dateParts(Date date);
};

}  // namespace platform
