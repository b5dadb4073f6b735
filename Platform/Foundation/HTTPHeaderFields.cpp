/*
 * Keeps header fields in a list in the order they were first set and finds them by a linear,
 * case-blind search. Setting and adding both look for an existing entry before appending, which
 * keeps names unique.
 */
#include "Platform/Foundation/HTTPHeaderFields.hpp"

#include <algorithm>
#include <cctype>

namespace platform {

bool HTTPHeaderFields::sameName(std::string_view a, std::string_view b) {
  // The size check comes first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

void HTTPHeaderFields::setValue(std::string value, std::string_view field) {
  if (field.empty()) return;
  for (auto& [name, v] : fields_) {
    if (sameName(name, field)) {
      v = std::move(value);
      return;
    }
  }
  fields_.emplace_back(std::string(field), std::move(value));
}

void HTTPHeaderFields::addValue(std::string_view value, std::string_view field) {
  if (field.empty()) return;
  for (auto& [name, v] : fields_) {
    if (sameName(name, field)) {
      // Adding "b" to "a" gives "a, b".
      v += ", ";
      v += value;
      return;
    }
  }
  fields_.emplace_back(std::string(field), std::string(value));
}

void HTTPHeaderFields::remove(std::string_view field) {
  // Does nothing when no name matches.
  std::erase_if(fields_, [&](const auto& f) { return sameName(f.first, field); });
}

std::optional<std::string> HTTPHeaderFields::value(std::string_view field) const {
  for (const auto& [name, v] : fields_) {
    if (sameName(name, field)) return v;
  }
  return std::nullopt;
}

std::map<std::string, std::string> HTTPHeaderFields::dictionary() const {
  // The map's keys are case-sensitive, but names are already unique, so no entry is lost.
  return {fields_.begin(), fields_.end()};
}

}  // namespace platform
