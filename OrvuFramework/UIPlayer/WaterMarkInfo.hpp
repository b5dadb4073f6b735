#pragma once

#include <optional>
#include <string>

namespace orvu {

// One watermark definition. This stand-in carries the fields; the JSON and
// property-list forms come with the watermark.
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
};

}  // namespace orvu
