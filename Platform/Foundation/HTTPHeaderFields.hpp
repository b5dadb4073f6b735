#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// HTTP header fields: names are matched without regard to case and keep the
// spelling of their first setting; one entry per name, so nothing is sent twice.
class HTTPHeaderFields {
 public:
  // Replaces the value of `field` (an empty name is ignored).
  void setValue(std::string value, std::string_view field);
  // Appends to an existing value with ", ", as HTTP folds repeated fields.
  void addValue(std::string_view value, std::string_view field);
  void remove(std::string_view field);
  std::optional<std::string> value(std::string_view field) const;
  bool contains(std::string_view field) const { return value(field).has_value(); }

  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  std::map<std::string, std::string> dictionary() const;
  bool empty() const { return fields_.empty(); }

  static bool sameName(std::string_view a, std::string_view b);

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace platform
