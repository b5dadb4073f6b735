/*
 * Copies number and name pairs into a vector sorted by number, so that lookups can use binary
 * search.
 */
#include "Platform/Protobuf/NameTable.hpp"

#include <algorithm>

namespace platform::protobuf {

NameTable::NameTable(std::span<const NameEntry> entries) {
  entries_.reserve(entries.size());
  for (const auto& entry : entries) entries_.emplace_back(entry.number, std::string(entry.name));
  // Pairs order by number, then name, so a duplicated number resolves to its alphabetically first
  // name.
  std::sort(entries_.begin(), entries_.end());
}

std::optional<std::string_view> NameTable::name(std::int32_t number) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), number,
                             [](const auto& entry, std::int32_t n) { return entry.first < n; });
  if (it == entries_.end() || it->first != number) return std::nullopt;
  return std::string_view(it->second);
}

}  // namespace platform::protobuf
