#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "OrvuFramework/Core/RawTextCases.hpp"

namespace orvu {

// The kind of a credential. Compares and switches as its `Case`.
class TokenType {
 public:
  enum Case : std::uint8_t { otp, token };

  constexpr TokenType(Case value) noexcept : value_(value) {}
  constexpr operator Case() const noexcept { return value_; }

  // Exact, case-sensitive match of "otp" or "token".
  static constexpr std::optional<TokenType> fromRawValue(std::string_view rawValue) {
    if (auto found = detail::caseForRawText<Case>(kRawTexts, rawValue)) return TokenType(*found);
    return std::nullopt;
  }
  constexpr std::string_view rawValue() const { return kRawTexts[value_]; }

 private:
  static constexpr std::array<std::string_view, 2> kRawTexts{"otp", "token"};
  Case value_;
};

}  // namespace orvu

template <>
struct std::hash<orvu::TokenType> {
  std::size_t operator()(orvu::TokenType type) const noexcept {
    return orvu::detail::hashRawText(type.rawValue());
  }
};
