#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace orvu {

// The library's internal error catalogue: each case has a fixed code, a
// localisation key (several cases share one) and a default English message
// that the host may replace in its localised strings. Compares and switches
// as its `Case`. Safe on any thread.
class OrvuErrorDefined {
 public:
  enum Case : std::uint8_t {
#define ORVU_ERROR_CASE(name, code, key, message) name,
#include "OrvuFramework/Core/OrvuErrorDefined.def"
#undef ORVU_ERROR_CASE
  };
  static constexpr std::size_t caseCount = 112;

  constexpr OrvuErrorDefined(Case value) noexcept : value_(value) {}
  constexpr operator Case() const noexcept {
    return value_;
  }

  // Every case in declaration order.
  static std::span<const OrvuErrorDefined> allCases();

  std::int64_t code() const;
  std::string_view localizationKey() const;
  std::string_view defaultMessage() const;
  // The host's localised string for the key, else the default message; looked
  // up on every call, so a host entry changes every case sharing the key.
  std::string errorDescription() const;

 private:
  Case value_;
};

}  // namespace orvu

template <>
struct std::hash<orvu::OrvuErrorDefined> {
  std::size_t operator()(orvu::OrvuErrorDefined error) const noexcept {
    return std::hash<int>{}(static_cast<int>(static_cast<orvu::OrvuErrorDefined::Case>(error)));
  }
};
