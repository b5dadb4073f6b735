#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace orvu::detail {

// The case whose raw text equals `rawValue` exactly (case-sensitive), where
// `texts[i]` is the raw text of case i. Nothing for any other text.
template <class Case, std::size_t N>
constexpr std::optional<Case> caseForRawText(const std::array<std::string_view, N>& texts,
                                             std::string_view rawValue) {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == rawValue) return static_cast<Case>(i);
  }
  return std::nullopt;
}

// Raw-valued enumerations hash their raw text, so equal cases hash alike.
inline std::size_t hashRawText(std::string_view rawValue) {
  return std::hash<std::string_view>{}(rawValue);
}

}  // namespace orvu::detail
