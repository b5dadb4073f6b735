#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvu {

// One watermark definition. This stand-in carries the fields and reads the
// JSON form of a licence answer; the property-list form comes with the
// watermark.
struct WaterMarkInfo {
  enum class Type { dynamic, staticText };

  Type type = Type::staticText;
  std::string text;
  std::optional<double> alpha;
  std::optional<double> originX;
  std::optional<double> originY;
  std::optional<std::string> color;
  std::optional<double> size;
  std::optional<double> interval;
  std::optional<double> skip;

  // A JSON array of definitions ("type" "rtext" or "text", "text", "color"
  // as a text; "x", "y", "alpha", "size", "interval", "skip" numbers, absent
  // or null). None when the text is no such array or any one definition is
  // unreadable. A colour text that is no hexadecimal colour gives no colour.
  // Never throws.
  static std::optional<std::vector<WaterMarkInfo>> decodeList(std::string_view json);

  friend bool operator==(const WaterMarkInfo&, const WaterMarkInfo&) = default;
};

}  // namespace orvu
