/*
 * Ties a video asset to its playback and download attempts and files errors under the attempt they
 * came from. The latest playback attempt's number is kept in the object beside its error log,
 * while downloads are looked up in AttemptRegistry by video id. Methods ending in Locked expect
 * the caller to hold mutex_, which is not recursive, so calling a public accessor there would
 * deadlock.
 */
#include "OrvuFramework/Core/OrvuAsset.hpp"

#include <algorithm>
#include <utility>

#include "OrvuFramework/Core/AttemptRegistry.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/RuntimeTypeName.hpp"
#include "OrvuFramework/Core/SimulatorNotice.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {

OrvuAsset::OrvuAsset(ConstructionKey, std::string videoId) : videoId_(std::move(videoId)) {}

void OrvuAsset::createAsset(const std::string&, const std::optional<std::string>&, OnLoad) {
  log(kSimulatorNotice, Lumeno::LogLevel::error);
}

void OrvuAsset::makeAsset(const std::string&, std::function<void(std::shared_ptr<OrvuAsset>)>) {
  // The key names the type object, whose name ends in ".Type".
  TallyoTrackingManager::shared()->recordApiUsage(unqualifiedTypeName(typeid(OrvuAsset)) +
                                                  ".Type.makeAsset(videoId:onLoad:)");
  log(kSimulatorNotice, Lumeno::LogLevel::error);
}

bool operator==(const OrvuAsset& a, const OrvuAsset& b) {
  if (&a == &b) return true;
  // Each playerConfigId() call locks one asset and releases it before returning, so comparing a
  // with b and b with a on two threads cannot deadlock.
  return a.videoId_ == b.videoId_ &&
         a.playerConfigId().value_or(std::string()) == b.playerConfigId().value_or(std::string());
}

std::vector<std::shared_ptr<OrvuAsset::VideoQuality>> OrvuAsset::getVideoQualities() {
  countApiUsage("getVideoQualities()");
  return videoQualities();
}

bool OrvuAsset::updateDownloadState(DownloadState state) {
  std::lock_guard lock(mutex_);
  if (downloadState_ == state) return false;
  downloadState_ = state;
  return true;
}

bool OrvuAsset::hasKeyId(const std::string& keyId) const {
  std::lock_guard lock(mutex_);
  // Searching under the lock avoids the vector copy that keyIds() would make.
  return std::find(keyIds_.begin(), keyIds_.end(), keyId) != keyIds_.end();
}

OrvuAsset::LoggedError OrvuAsset::logSessionError(const OrvuError& error,
                                                  const AttemptTag& attempt) {
  std::lock_guard lock(mutex_);
  // If attempt 5 has begun, a late error tagged 4 is refused and stays out of the new log. A
  // download tag is refused whatever its number.
  if (attempt.kind != Attempt::playback || attempt.number != playbackAttempt_)
    return LoggedError::refused;
  if (sessionErrorLog_) {
    sessionErrorLog_->push_back(error);
    return LoggedError::appended;
  }
  sessionErrorLog_.emplace({error});
  return LoggedError::first;
}

AttemptTag OrvuAsset::beginPlaybackAttempt() {
  std::lock_guard lock(mutex_);
  return beginPlaybackAttemptLocked();
}

AttemptTag OrvuAsset::beginPlaybackAttemptLocked() {
  // The registry is entered with mutex_ held, so nothing it runs here may lock this asset. Number
  // and log change under the same lock, so logSessionError() never pairs the new number with old
  // errors.
  auto attempt = AttemptRegistry::shared().beginPlayback(selfForAttempts());
  playbackAttempt_ = attempt.number;
  sessionErrorLog_.reset();
  return attempt;
}

AttemptTag OrvuAsset::playbackAttempt() const {
  std::lock_guard lock(mutex_);
  return {Attempt::playback, playbackAttempt_};
}

AttemptTag OrvuAsset::beginDownloadAttempt() {
  // Needs no lock, as videoId_ is const.
  return AttemptRegistry::shared().beginDownload(videoId_);
}

AttemptTag OrvuAsset::runningAttempt(Attempt kind) const {
  std::lock_guard lock(mutex_);
  return runningAttemptLocked(kind);
}

AttemptTag OrvuAsset::runningAttemptLocked(Attempt kind) const {
  if (kind == Attempt::download) return AttemptRegistry::shared().runningDownload(videoId_);
  return {Attempt::playback, playbackAttempt_};
}

AttemptCredentials OrvuAsset::runningAttemptWithCredentials(Attempt kind) const {
  auto self = selfForAttempts();
  std::lock_guard lock(mutex_);
  // Tag and credentials are copied under one lock, so a play beginning meanwhile cannot mix its
  // credentials with an older number.
  return {runningAttemptLocked(kind), std::move(self), videoId_, onlineCredentials_,
          offlineCredentials_};
}

// With no shared owner, lock() gives null and the result is an empty weak pointer, where
// shared_from_this() would throw.
std::weak_ptr<OrvuAsset> OrvuAsset::selfForAttempts() const {
  // Attempts name their object; an asset not held by a shared pointer has
  // none to name.
  return std::const_pointer_cast<OrvuAsset>(weak_from_this().lock());
}

void OrvuAsset::setOnlineSessionLicense(std::optional<std::string> sessionLicense) {
  std::lock_guard lock(mutex_);
  // Edited in place, since writing back a changed copy could overwrite credentials stored in
  // between.
  if (onlineCredentials_) onlineCredentials_->sessionLicense = std::move(sessionLicense);
}

void OrvuAsset::countApiUsage(std::string_view signature) const {
  std::string key = unqualifiedTypeName(typeid(*this));
  key += '.';
  key += signature;
  TallyoTrackingManager::shared()->recordApiUsage(key);
}

}  // namespace orvu
