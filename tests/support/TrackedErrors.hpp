#pragma once

#include <utility>
#include <vector>

#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/Foundation/Date.hpp"

namespace testsupport {

// Lets the analytics client queue events, as once a session has started.
inline void openAnalyticsEvents() {
  orvu::TallyoTrackingManager::shared()->updateFields([](auto& fields) {
    if (!fields.sessionStartTime) fields.sessionStartTime = platform::Date::now();
  });
}

// The (code, muted) pairs of the error events the analytics client queued,
// oldest first; the code is the library's ("orvu") or else the platform's.
inline std::vector<std::pair<long, bool>> trackedErrors() {
  std::vector<std::pair<long, bool>> errors;
  for (const auto& event : orvu::TallyoTrackingManager::shared()->fields().pendingEvents) {
    const auto name = event.value("name", "");
    if (name != "error" && name != "mutedError") continue;
    const auto& payload = event.at("payload");
    const auto& code = payload.contains("orvu") ? payload.at("orvu") : payload.at("ios");
    errors.emplace_back(code.get<long>(), name == "mutedError");
  }
  return errors;
}

}  // namespace testsupport
