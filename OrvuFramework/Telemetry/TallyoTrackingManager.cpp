#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {

std::shared_ptr<TallyoTrackingManager> TallyoTrackingManager::shared() {
  static auto* instance = new platform::PerLaunch<std::shared_ptr<TallyoTrackingManager>>(
      [] { return std::make_shared<TallyoTrackingManager>(); });
  return instance->get();
}

std::int64_t TallyoTrackingManager::totalPlayed() const {
  std::lock_guard lock(mutex_);
  return totalPlayed_;
}

std::int64_t TallyoTrackingManager::totalCovered() const {
  std::lock_guard lock(mutex_);
  return totalCovered_;
}

std::optional<double> TallyoTrackingManager::licenseRequestStartTime() const {
  std::lock_guard lock(mutex_);
  return licenseRequestStartTime_;
}

void TallyoTrackingManager::setLicenseRequestStartTime(std::optional<double> time) {
  std::lock_guard lock(mutex_);
  licenseRequestStartTime_ = time;
}

void TallyoTrackingManager::recordApiUsage(const std::string& key) {
  std::lock_guard lock(mutex_);
  ++apiUsage_[key];
}

std::map<std::string, std::int64_t> TallyoTrackingManager::apiUsage() const {
  std::lock_guard lock(mutex_);
  return apiUsage_;
}

void TallyoTrackingManager::syncUpApiUsage() {
  calls_.record("syncUpApiUsage()");
  std::lock_guard lock(mutex_);
  if (apiUsage_.empty()) return;
  sentApiUsage_.push_back(std::move(apiUsage_));
  apiUsage_.clear();
}

std::vector<std::map<std::string, std::int64_t>> TallyoTrackingManager::sentApiUsage() const {
  std::lock_guard lock(mutex_);
  return sentApiUsage_;
}

void TallyoTrackingManager::createSessionForAsset(const std::shared_ptr<OrvuAsset>&,
                                                  const std::shared_ptr<platform::AVPlayer>&, int) {
  calls_.record("createSessionForAsset(asset:player:sourceType:)");
  if (!Lumeno::enableTallyo()) return;
  std::lock_guard lock(mutex_);
  sessionOpen_ = true;
  totalPlayed_ = 0;
  totalCovered_ = 0;
}

void TallyoTrackingManager::trackEvent(TallyoPlayerEvent event,
                                       const std::optional<nlohmann::json>&) {
  calls_.record("trackEvent(_:payload:)");
  if (!Lumeno::enableTallyo()) return;
  std::lock_guard lock(mutex_);
  if (sessionOpen_) trackedEvents_.emplace_back(event.rawValue());
}

void TallyoTrackingManager::trackError(const OrvuError& error, bool isMuted) {
  calls_.record("trackError(_:isMuted:)");
  if (!Lumeno::enableTallyo()) return;
  std::lock_guard lock(mutex_);
  trackedErrors_.emplace_back(static_cast<long>(error.code), isMuted);
}

void TallyoTrackingManager::licenseDidLoad() {
  calls_.record("licenseDidLoad()");
}

void TallyoTrackingManager::playerDidLoad() {
  calls_.record("playerDidLoad()");
}

void TallyoTrackingManager::updatePlaybackProgress(double) {
  calls_.record("updatePlaybackProgress(time:)");
}

std::optional<std::string> TallyoTrackingManager::sessionId(
    const std::optional<std::string>&) const {
  return std::nullopt;
}

void TallyoTrackingManager::setCaptionSearchLevel(TallyoCaptionSearchLevel) {
  calls_.record("setCaptionSearchLevel(_:)");
}

std::vector<std::string> TallyoTrackingManager::trackedEvents() const {
  std::lock_guard lock(mutex_);
  return trackedEvents_;
}

std::vector<std::pair<long, bool>> TallyoTrackingManager::trackedErrors() const {
  std::lock_guard lock(mutex_);
  return trackedErrors_;
}

}  // namespace orvu
