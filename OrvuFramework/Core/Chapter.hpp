#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace orvu {

// One chapter of a video. A plain value, coded as a JSON object whose keys
// are the field names.
struct Chapter {
  std::string id;
  std::string title;
  double startTime = 0;
  std::optional<double> endTime;
  std::optional<double> displayTime;

  friend bool operator==(const Chapter&, const Chapter&) = default;

  // Nothing unless "id" and "title" are texts and "startTime" a finite number;
  // "endTime" and "displayTime" are read when present and not null, and must
  // then be finite numbers. Never throws.
  static std::optional<Chapter> decode(const nlohmann::json& object);
  // The optional keys are written only when present. Nothing when a time is
  // not finite: JSON has no form for it.
  std::optional<nlohmann::json> encode() const;
};

}  // namespace orvu
