#pragma once

#include <any>
#include <concepts>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A dictionary of typed values, as carried by notifications.
using UserInfo = std::map<std::string, std::any>;

// The value under `key` as a T, or nothing when it is absent or of another
// type. Texts stored as std::string, std::string_view or const char* read as
// std::string; integers of any width read as any integer type they fit in
// (posters and readers need not agree on int versus long). bool is not an
// integer here.
template <class T>
std::optional<T> userInfoValue(const UserInfo& info, const std::string& key) {
  auto found = info.find(key);
  if (found == info.end()) return std::nullopt;
  const std::any& value = found->second;
  if (const T* exact = std::any_cast<T>(&value)) return *exact;
  if constexpr (std::same_as<T, std::string>) {
    if (auto* text = std::any_cast<const char*>(&value)) {
      if (*text) return std::string(*text);
    } else if (auto* view = std::any_cast<std::string_view>(&value)) {
      return std::string(*view);
    }
  } else if constexpr (std::integral<T> && !std::same_as<T, bool>) {
    auto fit = [](auto number) -> std::optional<T> {
      if (std::in_range<T>(number)) return static_cast<T>(number);
      return std::nullopt;
    };
    if (auto* v = std::any_cast<int>(&value)) return fit(*v);
    if (auto* v = std::any_cast<long>(&value)) return fit(*v);
    if (auto* v = std::any_cast<long long>(&value)) return fit(*v);
    if (auto* v = std::any_cast<unsigned>(&value)) return fit(*v);
    if (auto* v = std::any_cast<unsigned long>(&value)) return fit(*v);
    if (auto* v = std::any_cast<unsigned long long>(&value)) return fit(*v);
    if (auto* v = std::any_cast<short>(&value)) return fit(*v);
    if (auto* v = std::any_cast<unsigned short>(&value)) return fit(*v);
  }
  return std::nullopt;
}

}  // namespace platform
