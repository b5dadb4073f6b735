#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "OrvuFramework/Core/RawTextCases.hpp"

namespace orvu {

// The protection scheme of a stream: it decides the key path of a streaming
// session. Compares and switches as its `Case`.
class Tech {
 public:
  enum Case : std::uint8_t { fps, cbcsi };

  constexpr Tech(Case value) noexcept : value_(value) {}
  constexpr operator Case() const noexcept { return value_; }

  // Exact, case-sensitive match of "fps" or "cbcsi".
  static constexpr std::optional<Tech> fromRawValue(std::string_view rawValue) {
    if (auto found = detail::caseForRawText<Case>(kRawTexts, rawValue)) return Tech(*found);
    return std::nullopt;
  }
  constexpr std::string_view rawValue() const { return kRawTexts[value_]; }

 private:
  static constexpr std::array<std::string_view, 2> kRawTexts{"fps", "cbcsi"};
  Case value_;
};

}  // namespace orvu

template <>
struct std::hash<orvu::Tech> {
  std::size_t operator()(orvu::Tech type) const noexcept {
    return orvu::detail::hashRawText(type.rawValue());
  }
};
