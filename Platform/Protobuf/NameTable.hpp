#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::protobuf {

// One entry of a type's compact static name list: a field or case number and its proto name.
struct NameEntry {
  std::int32_t number;
  std::string_view name;
};

// A type's mapping from field (or case) number to proto name, which is also the JSON name.
// Each type builds its table once, on first use, and shares it for the life of the process.
class NameTable {
 public:
  explicit NameTable(std::span<const NameEntry> entries);

  std::optional<std::string_view> name(std::int32_t number) const;
  std::size_t size() const { return entries_.size(); }
  // Ascending by number.
  const std::vector<std::pair<std::int32_t, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::int32_t, std::string>> entries_;
};

}  // namespace platform::protobuf
