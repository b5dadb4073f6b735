/*
 * Keeps registered assets, assets waiting for keys and resume positions in maps by video id, and
 * moves data between them, the notification centres and the defaults suite. Download events from
 * the private centre update the registered assets and go on to the host; the keys-saved event
 * takes an asset out of the waiting map and starts its stream download. A resume position changes
 * in memory first and is marked changed, and a flush then writes to the suite. A flush takes the
 * write mutex before the mutex that guards the maps, and that order has to stay.
 */
#include "OrvuFramework/Core/AssetListManager.hpp"

#include <set>
#include <utility>

#include "OrvuFramework/Core/HostDelivery.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/TraceLine.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Streaming/ContentKeyDelegate.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/JSONSerialization.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UIKit/UIApplication.hpp"

namespace orvu {
namespace {

constexpr std::string_view kTypeName = "AssetListManager";

// Lives outside the manager, with its own mutex, because the name must be settable before the
// manager exists: the constructor reads it to open the suite.
struct SuiteNameSetting {
  std::mutex mutex;
  std::string name = AssetListManager::kDefaultSuiteName;
};

SuiteNameSetting& suiteNameSetting() {
  // The holder is never deleted, so no static destructor runs at process exit while another thread
  // may still read the setting.
  static auto* setting = new platform::PerLaunch<SuiteNameSetting>;
  return setting->get();
}

std::shared_ptr<platform::UserDefaults> openSuite() {
  auto suite = platform::UserDefaults::suite(AssetListManager::suiteName());
  // A refused name becomes null, the one value the other methods test before they touch the suite.
  if (suite->status() == platform::UserDefaults::Status::refusedName) return nullptr;
  return suite;
}

void trace(std::string_view signature, std::string_view suffix) {
  log(traceLine(signature, kTypeName, suffix), Lumeno::LogLevel::info);
}

// One video's entry when it is a map from text to doubles, else none.
std::optional<AssetListManager::PlaybackTimeEntry> playbackTimeEntry(
    const platform::PropertyValue& value) {
  const auto* entry = value.dictionary();
  if (!entry) return std::nullopt;
  AssetListManager::PlaybackTimeEntry parsed;
  for (const auto& [key, number] : *entry) {
    auto real = number.real();
    // One value that is not a number rejects the whole entry, so a good "resumeTime" beside a text
    // "timestamp" gives none, not half an entry. An empty map passes and gives an empty entry.
    if (!real) return std::nullopt;
    parsed[key] = *real;
  }
  return parsed;
}

// The entries of a map from video ids to maps of doubles. An entry of
// another shape (written by another tool) is skipped alone, so the other
// videos keep their resume positions.
std::map<std::string, AssetListManager::PlaybackTimeEntry> playbackTimes(
    const platform::PropertyValue& value) {
  std::map<std::string, AssetListManager::PlaybackTimeEntry> times;
  const auto* outer = value.dictionary();
  // A stored value that is no map at all reads as an empty store, without a log line.
  if (!outer) return times;
  for (const auto& [videoId, entryValue] : *outer) {
    if (auto entry = playbackTimeEntry(entryValue)) {
      times.emplace(videoId, std::move(*entry));
    } else {
      log("Skipping the stored resume position of video Id " + videoId + ": not a map of doubles",
          Lumeno::LogLevel::warning);
    }
  }
  return times;
}

}  // namespace

std::shared_ptr<AssetListManager> AssetListManager::shared() {
  static auto* instance = new platform::PerLaunch<std::shared_ptr<AssetListManager>>([] {
    // The constructor is private, so make_shared cannot reach it. Observing starts in a second
    // step, once the object is fully built, because a handler may run as soon as it is added.
    auto manager = std::shared_ptr<AssetListManager>(new AssetListManager());
    manager->startObserving();
    return manager;
  });
  return instance->get();
}

std::string AssetListManager::suiteName() {
  auto& setting = suiteNameSetting();
  std::lock_guard lock(setting.mutex);
  return setting.name;
}

void AssetListManager::setSuiteName(std::string name) {
  auto& setting = suiteNameSetting();
  std::lock_guard lock(setting.mutex);
  setting.name = std::move(name);
}

AssetListManager::AssetListManager() : userDefaults_(openSuite()) {}

void AssetListManager::startObserving() {
  // The instance lives until the process ends, so the observers may keep
  // `this` and are never removed.
  auto sdk = sdkNotificationCenter();
  auto observe = [this](platform::NotificationCenter& center, const char* name,
                        void (AssetListManager::*handler)(const platform::Notification&)) {
    // The null arguments leave the observer without a sender filter and without a queue of its
    // own, so a handler runs on whichever thread posts and has to take mutex_ itself.
    center.addObserver(name, nullptr, nullptr,
                       [this, handler](const platform::Notification& n) { (this->*handler)(n); });
  };
  observe(*sdk, ContentKeyDelegateDidSaveAllPersistableContentKey,
          &AssetListManager::handleContentKeyDelegateDidSaveAllPersistableContentKey);
  observe(*sdk, AssetDownloadStateChangedNotification,
          &AssetListManager::handleAssetDownloadStateChanged);
  observe(*sdk, AssetDownloadProgressNotification, &AssetListManager::handleAssetDownloadProgress);
  observe(*sdk, AssetDownloadFailedNotification, &AssetListManager::handleAssetDownloadFailed);

  loadLastPlaybackTimes();

  auto center = platform::NotificationCenter::defaultCenter();
  observe(*center, platform::UIApplication::didEnterBackgroundNotification,
          &AssetListManager::didEnterBackground);
  observe(*center, platform::UIApplication::didBecomeActiveNotification,
          &AssetListManager::didBecomeActive);
  observe(*center, platform::UIApplication::willTerminateNotification,
          &AssetListManager::willTerminate);
}

void AssetListManager::loadLastPlaybackTimes() {
  if (!userDefaults_) return;
  auto stored = userDefaults_->object(kLastPlaybackTimeKey);
  if (!stored) return;
  // Parsing may log, so it is finished before mutex_ is taken. The assignment below replaces the
  // whole map, so loading has to come before the first position is noted: an earlier one would
  // vanish from the map while its id stayed marked as changed.
  auto times = playbackTimes(*stored);
  std::lock_guard lock(mutex_);
  assetsLastPlaybackTimeSet_ = std::move(times);
}

void AssetListManager::registerAsset(const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset) return;
  std::lock_guard lock(mutex_);
  assets_[asset->videoId()] = asset;
}

std::map<std::string, std::shared_ptr<OrvuAsset>> AssetListManager::assets() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers can loop and call into the assets without holding mutex_, and the
  // shared pointers keep an asset alive even if it is replaced meanwhile.
  return assets_;
}

bool AssetListManager::isReplaced(const OrvuAsset& asset) const {
  std::lock_guard lock(mutex_);
  auto found = assets_.find(asset.videoId());
  // Compares object identity: with A registered for a video, a second object B of that video gives
  // true and A gives false. A video with no entry gives false as well.
  return found != assets_.end() && found->second.get() != &asset;
}

std::shared_ptr<OrvuAsset> AssetListManager::following(
    const std::shared_ptr<OrvuAsset>& asset) const {
  if (!asset) return nullptr;
  std::lock_guard lock(mutex_);
  auto found = assets_.find(asset->videoId());
  return found == assets_.end() ? asset : found->second;
}

std::shared_ptr<OrvuAsset> AssetListManager::asset(const std::string& forKeyId) const {
  // Walks a copy in order of video id, so if "v1" and "v2" both hold the key, the asset of "v1" is
  // returned.
  for (const auto& [videoId, asset] : assets()) {
    if (asset->hasKeyId(forKeyId)) return asset;
  }
  return nullptr;
}

std::map<std::string, std::shared_ptr<OrvuAsset>> AssetListManager::pendingContentKeyRequests()
    const {
  std::lock_guard lock(mutex_);
  return pendingContentKeyRequests_;
}

void AssetListManager::addPendingContentKeyRequest(const std::shared_ptr<OrvuAsset>& asset) {
  if (!asset) return;
  std::lock_guard lock(mutex_);
  pendingContentKeyRequests_[asset->videoId()] = asset;
}

void AssetListManager::removeAssetFromPendingKeyRequest(const std::shared_ptr<OrvuAsset>& asset) {
  constexpr std::string_view signature = "removeAssetFromPendingKeyRequest(asset:)";
  trace(signature, ", Cancelling download ----- Log 1 ----");
  if (asset) {
    std::lock_guard lock(mutex_);
    // Erases by video id, so any object of the video removes the waiting entry, and an absent id
    // is no error. Despite the trace text, a download already running is not touched here.
    pendingContentKeyRequests_.erase(asset->videoId());
  }
  trace(signature, ", Cancelling download ----- Log 2 ----");
}

std::map<std::string, AssetListManager::PlaybackTimeEntry>
AssetListManager::assetsLastPlaybackTimeSet() const {
  std::lock_guard lock(mutex_);
  return assetsLastPlaybackTimeSet_;
}

namespace {

platform::PropertyValue entryValue(const AssetListManager::PlaybackTimeEntry& entry) {
  platform::PropertyValue::Dictionary values;
  for (const auto& [key, number] : entry) values.emplace_hint(values.end(), key, number);
  return values;
}

}  // namespace

platform::PropertyValue AssetListManager::lastPlaybackTimesValueLocked() const {
  // In key order: each entry goes at the end.
  platform::PropertyValue::Dictionary whole;
  for (const auto& [id, entry] : assetsLastPlaybackTimeSet_) {
    whole.emplace_hint(whole.end(), id, entryValue(entry));
  }
  return whole;
}

void AssetListManager::saveLastPlaybackTime(const std::string& videoId, double resumeTime,
                                            double timestamp) {
  {
    std::lock_guard lock(mutex_);
    PlaybackTimeEntry entry{{"resumeTime", resumeTime}, {"timestamp", timestamp}};
    // A video seen for the first time gets an empty entry here, which differs from the new one and
    // so counts as a change. Saving replaces the entry as a whole, dropping any other key loaded
    // from the suite, whereas noteLastPlaybackTime() sets its two keys and keeps the rest.
    auto& stored = assetsLastPlaybackTimeSet_[videoId];
    if (stored != entry) {
      stored = std::move(entry);
      changedLastPlaybackTimes_.insert(videoId);
    }
  }
  // Called after the block has released mutex_, because the flush locks it again and the mutex is
  // not recursive. It runs even when this entry is unchanged, so it also writes positions noted
  // earlier.
  flushLastPlaybackTimes();
}

void AssetListManager::noteLastPlaybackTime(const std::string& videoId, double resumeTime,
                                            double timestamp) {
  {
    std::lock_guard lock(mutex_);
    auto& entry = assetsLastPlaybackTimeSet_[videoId];
    // A missing key counts as different, so a new or incomplete entry is filled in and marked.
    auto differs = [&entry](const char* key, double value) {
      auto it = entry.find(key);
      return it == entry.end() || it->second != value;
    };
    // The same position at the same time: nothing to write.
    if (!differs("resumeTime", resumeTime) && !differs("timestamp", timestamp)) return;
    entry["resumeTime"] = resumeTime;
    entry["timestamp"] = timestamp;
    changedLastPlaybackTimes_.insert(videoId);
    // With a delay of 1 second, ticks at 0.0, 0.5 and 0.9 seconds update the entry three times but
    // schedule one write, which takes the last position. Without a suite nothing is scheduled,
    // though the position in memory is still updated.
    if (lastPlaybackTimesWriteScheduled_ || !userDefaults_) return;
    lastPlaybackTimesWriteScheduled_ = true;
  }
  // One write per delay however many ticks fall in it, off the caller's queue.
  static auto* writer = new std::shared_ptr<platform::DispatchQueue>(platform::DispatchQueue::make(
      "orvu.lastPlaybackTimes", platform::DispatchQueue::Attributes::serial,
      platform::DispatchQueue::QoS::utility));
  (*writer)->asyncAfter(platform::DispatchTime::now() + kLastPlaybackTimeWriteDelay, [this] {
    {
      std::lock_guard lock(mutex_);
      // Cleared before the flush, not after it: a tick that lands during the write then schedules
      // another one, instead of relying on a write that has already taken its entries.
      lastPlaybackTimesWriteScheduled_ = false;
    }
    flushLastPlaybackTimes();
  });
}

void AssetListManager::flushLastPlaybackTimes() {
  // Held until the write is done, while mutex_ is held only to collect the data and to record the
  // result. Playback ticks and readers therefore do not wait for the suite.
  std::lock_guard writing(lastPlaybackTimesWriteMutex_);
  std::set<std::string> changed;
  std::optional<platform::PropertyValue> whole;
  platform::PropertyValue::Dictionary changes;
  {
    std::lock_guard lock(mutex_);
    if (changedLastPlaybackTimes_.empty() || !userDefaults_) return;
    // Swapping empties the shared set, so a position noted during the write is marked afresh and
    // is not mistaken for one already written.
    changed.swap(changedLastPlaybackTimes_);
    // The first write of the process replaces whatever the suite held (entries
    // of another shape included); later ones send the changed entries only.
    if (!lastPlaybackTimesInSuite_) {
      whole = lastPlaybackTimesValueLocked();
    } else {
      for (const auto& id : changed) {
        // With hundreds of videos stored and only "v2" changed, the dictionary holds the one entry
        // of "v2". The lookup with at() relies on each marked id having an entry: both are set
        // under the same lock, and no method erases entries.
        changes.emplace_hint(changes.end(), id, entryValue(assetsLastPlaybackTimeSet_.at(id)));
      }
    }
  }
  // Runs without mutex_, which is possible because the data was copied out above and the pointer
  // userDefaults_ is const.
  const bool written = whole ? userDefaults_->set(kLastPlaybackTimeKey, std::move(*whole))
                             : userDefaults_->setEntries(kLastPlaybackTimeKey, std::move(changes));
  std::lock_guard lock(mutex_);
  // After a failure the flag keeps its value, so a failed first write is tried again with the
  // whole store. The merge below adds to the ids marked meanwhile: with "v1" taken and "v2" noted
  // during the write, both are marked afterwards.
  if (written) {
    lastPlaybackTimesInSuite_ = true;
    return;
  }
  // The suite undid the write: the entries stay changed, so the next flush
  // writes them.
  changedLastPlaybackTimes_.merge(changed);
}

void AssetListManager::saveConservedSpeed(const std::shared_ptr<PlaybackSpeedOptionType>& speed) {
  // The row goes through JSON text and back to become a property value the suite can hold. If a
  // step fails, the method returns before the write, so the speed stored earlier stays in place.
  auto encoded = speed ? speed->toJson() : std::nullopt;
  if (!encoded) return;
  auto text = platform::JSONSerialization::data(nlohmann::json(*encoded));
  if (!text) return;
  auto object = platform::JSONSerialization::jsonObject(*text);
  if (!object) return;
  auto value = platform::JSONSerialization::propertyValue(*object);
  if (!value || !userDefaults_) return;
  userDefaults_->set(kConservedSpeedKey, std::move(*value));
}

std::shared_ptr<PlaybackSpeedOptionType> AssetListManager::getConservedSpeed() const {
  if (!userDefaults_) return nullptr;
  auto stored = userDefaults_->dictionary(kConservedSpeedKey);
  if (!stored) return nullptr;
  // The reverse of saveConservedSpeed(): dictionary to JSON, then JSON to a row, with null as soon
  // as one step fails.
  auto json = platform::JSONSerialization::json(platform::PropertyValue(std::move(*stored)));
  if (!json) return nullptr;
  return PlaybackSpeedOptionType::fromJson(*json);
}

std::optional<std::string> AssetListManager::getConservedCaptionLanguage() const {
  if (!userDefaults_) return std::nullopt;
  return userDefaults_->string(kConservedCaptionLanguageKey);
}

std::optional<std::int64_t> AssetListManager::getConservedQuality() const {
  if (!userDefaults_) return std::nullopt;
  return userDefaults_->integer(kConservedQualityKey);
}

void AssetListManager::handleContentKeyDelegateDidSaveAllPersistableContentKey(
    const platform::Notification& notification) {
  // The key delegate may post from the thread that began the download; the
  // stream download starts on the main queue either way.
  platform::DispatchQueue::main()->async([this, notification] {
    constexpr std::string_view signature =
        "handleContentKeyDelegateDidSaveAllPersistableContentKey(notification:)";
    trace(signature, ", Initiating download Stream ----- Log 1 ----");
    // This notification carries the video id under "name", not under AssetIdKey as the download
    // notifications do.
    auto videoId = platform::userInfoValue<std::string>(notification.userInfo, "name");
    if (!videoId) return;
    std::shared_ptr<OrvuAsset> asset;
    {
      std::lock_guard lock(mutex_);
      auto pending = pendingContentKeyRequests_.find(*videoId);
      if (pending == pendingContentKeyRequests_.end()) return;
      // Taken and erased under one lock, so a repeated notification for the video finds nothing
      // waiting and cannot start a second download.
      asset = std::move(pending->second);
      pendingContentKeyRequests_.erase(pending);
    }
    trace(signature, ", Initiating download Stream ----- Log 2 ----");
    // Called once mutex_ is released, so the download manager can call back into this registry
    // without a deadlock.
    AssetPersistenceManager::shared()->downloadStream(asset);
  });
}

void AssetListManager::handleAssetDownloadStateChanged(const platform::Notification& notification) {
  const auto& info = notification.userInfo;
  auto videoId = platform::userInfoValue<std::string>(info, AssetIdKey);
  if (!videoId) return;
  auto rawState =
      platform::userInfoValue<std::string>(info, std::string(OrvuAsset::Keys::downloadState));
  // A missing or unknown state ends the relay here: no asset changes and the host is not told.
  auto state = rawState ? OrvuAsset::DownloadState::fromRawValue(*rawState) : std::nullopt;
  if (!state) return;
  for (const auto& [key, asset] : assets()) {
    if (asset->videoId() != *videoId) continue;
    // Only a change of a registered asset's state reaches the host, once per
    // changed asset.
    if (!asset->updateDownloadState(*state)) continue;
    HostDelivery::post(AssetDownloadStateChangedNotification, info);
  }
}

void AssetListManager::handleAssetDownloadProgress(const platform::Notification& notification) {
  const auto& info = notification.userInfo;
  auto videoId = platform::userInfoValue<std::string>(info, AssetIdKey);
  auto fraction =
      platform::userInfoValue<double>(info, std::string(OrvuAsset::Keys::percentDownloaded));
  if (videoId && fraction) {
    for (const auto& [key, asset] : assets()) {
      if (asset->videoId() == *videoId) asset->setPercentDownload(*fraction);
    }
  }
  // Posted even when the id or the fraction is missing or no asset matches, unlike the state
  // relay, which posts only from inside its loop.
  HostDelivery::post(AssetDownloadProgressNotification, info);
}

void AssetListManager::handleAssetDownloadFailed(const platform::Notification& notification) {
  HostDelivery::post(AssetDownloadFailedNotification, notification.userInfo);
}

void AssetListManager::didEnterBackground(const platform::Notification&) {
  // The app may be suspended at any moment from here on.
  flushLastPlaybackTimes();
  TallyoTrackingManager::shared()->syncUpApiUsage();
  sharedPlayerViewController()->enterBackgroundMode();
}

void AssetListManager::didBecomeActive(const platform::Notification&) {
  sharedPlayerViewController()->exitBackgroundMode();
}

void AssetListManager::willTerminate(const platform::Notification&) {
  // Flushes directly, because a write scheduled by noteLastPlaybackTime() may still be up to a
  // second away and the process may end before it runs.
  flushLastPlaybackTimes();
  TallyoTrackingManager::shared()->syncUpApiUsage();
  AssetPersistenceManager::shared()->suspendRunningDownloads();
}

}  // namespace orvu
