#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvu {

// One playback-speed row; the chosen one is kept across sessions. Coded as
// JSON with "text" and "rate" only; decoding leaves it unselected.
struct PlaybackSpeedOptionType {
  bool isSelected = false;
  std::string text;
  float rate = 1.0F;

  nlohmann::json toJson() const;
  // None unless "text" is a text and "rate" a number.
  static std::optional<PlaybackSpeedOptionType> fromJson(const nlohmann::json& json);
};

}  // namespace orvu
