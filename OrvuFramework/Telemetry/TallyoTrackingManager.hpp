#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/Telemetry/TallyoPlayerEvent.hpp"

namespace platform {
class AVPlayer;
}

namespace orvu {

class OrvuAsset;
class OrvuError;

// The analytics client. This stand-in keeps the real API-usage table and
// records every other call by its signature; sessions, events and uploads
// come with the analytics client itself.
// Threading: every member may be called from any thread.
class TallyoTrackingManager {
 public:
  // Created on first use, never destroyed.
  static std::shared_ptr<TallyoTrackingManager> shared();

  // The running session's one-second playback steps and distinct seconds
  // played; 0 after a session reset.
  std::int64_t totalPlayed() const;
  std::int64_t totalCovered() const;

  // When the last licence request started (seconds on the process clock).
  std::optional<double> licenseRequestStartTime() const;
  void setLicenseRequestStartTime(std::optional<double> time);

  // Adds one to `key`'s count ("OrvuAsset.pauseDownload()"); a new key starts
  // at 1. Counts whatever Lumeno::enableTallyo says.
  void recordApiUsage(const std::string& key);
  // The counts not yet sent.
  std::map<std::string, std::int64_t> apiUsage() const;
  // Sends the table when it is not empty and clears it without waiting.
  void syncUpApiUsage();
  // The tables syncUpApiUsage() handed over, oldest first.
  std::vector<std::map<std::string, std::int64_t>> sentApiUsage() const;

  // sourceType: 0 streaming, 1 offline.
  void createSessionForAsset(const std::shared_ptr<OrvuAsset>& asset,
                             const std::shared_ptr<platform::AVPlayer>& player, int sourceType);
  void trackEvent(TallyoPlayerEvent event,
                  const std::optional<nlohmann::json>& payload = std::nullopt);
  void trackError(const OrvuError& error, bool isMuted);
  void licenseDidLoad();
  void playerDidLoad();
  void updatePlaybackProgress(double time);
  std::optional<std::string> sessionId(const std::optional<std::string>& forVideoId) const;
  void setCaptionSearchLevel(TallyoCaptionSearchLevel level);

  // What was called, by signature ("trackError(_:isMuted:)").
  const CallRecord& calls() const { return calls_; }
  // The events trackEvent() accepted, by name.
  std::vector<std::string> trackedEvents() const;
  // The (code, muted) pairs trackError() accepted.
  std::vector<std::pair<long, bool>> trackedErrors() const;

 private:
  mutable std::mutex mutex_;
  std::int64_t totalPlayed_ = 0;
  std::int64_t totalCovered_ = 0;
  std::optional<double> licenseRequestStartTime_;
  std::map<std::string, std::int64_t> apiUsage_;
  std::vector<std::map<std::string, std::int64_t>> sentApiUsage_;
  bool sessionOpen_ = false;
  std::vector<std::string> trackedEvents_;
  std::vector<std::pair<long, bool>> trackedErrors_;
  CallRecord calls_;
};

}  // namespace orvu
