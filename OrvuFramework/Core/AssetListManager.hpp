#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetCallbackStore.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"

namespace platform {
class PropertyValue;
struct Notification;
class UserDefaults;
}  // namespace platform

namespace orvu {

// The library's registry of assets and keeper of small preferences.
//
// It holds the assets handed out (by video id), the assets whose download
// waits for persistable keys, and the last playback position of every video.
// The preferences live in the library's defaults suite. It relays the
// download notifications of the private centre to the host on the default
// centre, copying progress and state into the registered assets; it starts a
// stream download once a video's persistable keys are saved; it reacts to the
// application's life-cycle notifications.
//
// Created on first use and observing from then on, for the life of the
// process: create it before the first asset exists (OrvuAssetBuilder does),
// or download notifications posted before are lost.
//
// Threading: every member may be called from any thread; one mutex guards the
// maps, and no lock is held while notifications are posted or other objects
// are called. The relays run on the posting thread, and their posts to the
// host go out through HostDelivery (after the download manager's event gate
// is let go, when it is held); the keys-saved reaction runs on the main queue.
class AssetListManager {
 public:
  // The defaults keys of the preferences.
  static constexpr const char* kLastPlaybackTimeKey = "assetsLastPlaybackTimeSet";
  static constexpr const char* kConservedQualityKey = "conservedQualityAcrossSession";
  static constexpr const char* kConservedSpeedKey = "conservedSpeedAcrossSession";
  static constexpr const char* kConservedCaptionLanguageKey = "conservedSelectedCaptionLanguage";
  static constexpr const char* kDefaultSuiteName = "com.orvu.OrvuFramework";

  // One resume-time entry: {"resumeTime": seconds, "timestamp": seconds since 1970}.
  using PlaybackTimeEntry = std::map<std::string, double>;

  static std::shared_ptr<AssetListManager> shared();

  // The suite the shared instance opens; a setting read once, at its
  // creation. A name the platform refuses leaves the manager without a
  // suite: preferences then read as absent and writes are dropped.
  static std::string suiteName();
  static void setSuiteName(std::string name);

  // The registry. Registering replaces the asset kept under its video id.
  void registerAsset(const std::shared_ptr<OrvuAsset>& asset);
  std::map<std::string, std::shared_ptr<OrvuAsset>> assets() const;
  // Whether another object of the asset's video is registered in its place:
  // downloads and online plays start for that one only.
  bool isReplaced(const OrvuAsset& asset) const;
  // The object of the asset's video whose state and progress follow the
  // video's download: the registered one, which the relays update; the asset
  // itself when no object of its video is registered. Every object of the
  // video reads the download's state through it.
  std::shared_ptr<OrvuAsset> following(const std::shared_ptr<OrvuAsset>& asset) const;
  // The first registered asset, in registry order, whose key ids hold `keyId`.
  // Key delivery never answers by it: two videos may name one key.
  std::shared_ptr<OrvuAsset> asset(const std::string& forKeyId) const;

  // Assets whose download waits for its persistable keys, by video id.
  std::map<std::string, std::shared_ptr<OrvuAsset>> pendingContentKeyRequests() const;
  // Replaces an earlier entry of the same video.
  void addPendingContentKeyRequest(const std::shared_ptr<OrvuAsset>& asset);
  void removeAssetFromPendingKeyRequest(const std::shared_ptr<OrvuAsset>& asset);

  const std::vector<std::shared_ptr<AssetCallbackStore>>& assetCallbackStore() const {
    return assetCallbackStore_;
  }

  // The resume-time store, loaded from the suite at creation; a stored entry
  // that is not a map of doubles is skipped (and logged), the others load.
  std::map<std::string, PlaybackTimeEntry> assetsLastPlaybackTimeSet() const;
  // Updates one video's entry and writes the whole store back to the suite
  // (as flushLastPlaybackTimes() does: not when nothing changed).
  void saveLastPlaybackTime(const std::string& videoId, double resumeTime, double timestamp);
  // Updates one video's entry in memory at once and writes the store in the
  // background within kLastPlaybackTimeWriteDelay seconds (on the process
  // clock): the playback tick's path, whose cost does not grow with the store.
  // An entry that already holds this position and timestamp is no change.
  void noteLastPlaybackTime(const std::string& videoId, double resumeTime, double timestamp);
  // Writes the store now when an entry changed since the last successful
  // write: at the end of playback and when the app leaves the foreground. A
  // write that fails leaves the store marked changed for the next flush.
  // After the first write of the process, which writes the whole store, a
  // write hands the suite only the changed entries, so it costs encoding the
  // suite, not copies of the store.
  void flushLastPlaybackTimes();
  static constexpr double kLastPlaybackTimeWriteDelay = 1.0;

  // The suite; null when the platform refused it.
  std::shared_ptr<platform::UserDefaults> userDefaults() const { return userDefaults_; }

  // Stored as a dictionary {"text", "rate"}; nothing is stored for no row or
  // when coding fails.
  void saveConservedSpeed(const std::shared_ptr<PlaybackSpeedOptionType>& speed);
  // A new unselected row; none unless the stored value is a dictionary that
  // decodes as a speed.
  std::shared_ptr<PlaybackSpeedOptionType> getConservedSpeed() const;
  std::optional<std::string> getConservedCaptionLanguage() const;
  // As stored: -1 (automatic) and out-of-range indexes are the caller's concern.
  std::optional<std::int64_t> getConservedQuality() const;

  // Observers of the private centre.
  void handleContentKeyDelegateDidSaveAllPersistableContentKey(
      const platform::Notification& notification);
  void handleAssetDownloadStateChanged(const platform::Notification& notification);
  void handleAssetDownloadProgress(const platform::Notification& notification);
  void handleAssetDownloadFailed(const platform::Notification& notification);
  // Observers of the application's life-cycle notifications.
  void didEnterBackground(const platform::Notification& notification);
  void didBecomeActive(const platform::Notification& notification);
  void willTerminate(const platform::Notification& notification);

  AssetListManager(const AssetListManager&) = delete;
  AssetListManager& operator=(const AssetListManager&) = delete;

 private:
  AssetListManager();
  void startObserving();
  void loadLastPlaybackTimes();
  // With mutex_ held: the store as one property value.
  platform::PropertyValue lastPlaybackTimesValueLocked() const;

  const std::shared_ptr<platform::UserDefaults> userDefaults_;
  const std::vector<std::shared_ptr<AssetCallbackStore>> assetCallbackStore_;

  mutable std::mutex mutex_;  // guards the maps and the write state
  std::map<std::string, std::shared_ptr<OrvuAsset>> assets_;
  std::map<std::string, std::shared_ptr<OrvuAsset>> pendingContentKeyRequests_;
  std::map<std::string, PlaybackTimeEntry> assetsLastPlaybackTimeSet_;
  // The videos whose entry changed since the store was last written.
  std::set<std::string> changedLastPlaybackTimes_;
  // The suite holds the whole store as written by this process: from then
  // on a write sends only the changed entries.
  bool lastPlaybackTimesInSuite_ = false;
  // A background write is scheduled.
  bool lastPlaybackTimesWriteScheduled_ = false;

  // Held across taking what to write and writing it, so that writes reach
  // the file in the order they were taken.
  std::mutex lastPlaybackTimesWriteMutex_;
};

}  // namespace orvu
