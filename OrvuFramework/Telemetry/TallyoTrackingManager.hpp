#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Telemetry/TallyoPerformanceMetric.hpp"
#include "OrvuFramework/Telemetry/TallyoPlayerEvent.hpp"
#include "OrvuFramework/Telemetry/TallyoSourceType.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/Observation.hpp"
#include "Platform/Foundation/Timer.hpp"

namespace orvu {

class OrvuAsset;
class OrvuError;

// The playback-analytics client. It follows one playback session at a time:
// createSessionForAsset() resets the previous one, makes the session ids,
// prepares the coverage counters, schedules the update timer and sends the
// whole session document with one PUT; the update cycle then sends changes.
// It keeps the session's events (its own observation of the player and
// what other parts report) and six performance metrics, each change queued
// as one "/perf/" operation. Independently it counts calls of the public
// operations (API usage). The update cycle adds a beat per firing and sends
// the events, beats, changed keys, coverage blocks and metrics queued since
// the previous firing as one JSON Patch.
//
// Threading: calls arrive from the main queue, the key-delivery and loader
// queues and URL completions. One lock guards all state; every operation
// takes it, builds its bodies under it and sends after releasing it, and no
// operation waits for the main queue. Session starts and resets also run
// one at a time. The update timer fires on the main queue.
class TallyoTrackingManager : public std::enable_shared_from_this<TallyoTrackingManager> {
 public:
  // Per-session fields, one struct so that a reset and a reader see them
  // whole. Timestamps are wall-clock dates; durations whole milliseconds.
  struct Fields {
    std::string clientAppVersion;
    std::weak_ptr<OrvuAsset> asset;
    std::shared_ptr<platform::AVPlayer> player;
    std::shared_ptr<platform::Timer> sessionTimer;
    std::optional<std::string> sessionId;
    std::optional<std::string> sdkSessionId;
    nlohmann::json dataStore = nlohmann::json::object();
    std::vector<nlohmann::json> pendingEvents;
    std::vector<nlohmann::json> pendingBeats;
    std::optional<nlohmann::json> previousDataStore;
    std::optional<platform::Date> sessionStartTime;
    std::optional<platform::Date> bufferStartTime;
    std::optional<platform::Date> seekStartTime;
    std::optional<platform::Date> licenseRequestStartTime;
    bool isLoaded = false;
    bool isIdle = false;
    bool isSeeking = false;
    bool isBuffering = false;
    std::int64_t seekCounter = 0;
    std::int64_t totalSeekTime = 0;
    std::int64_t totalReBufferTime = 0;
    std::int64_t playerStatus = 0;
    bool shouldWaitForNewEventToResume = false;
    std::int64_t totalPlayed = 0;
    std::int64_t totalCovered = 0;
    std::vector<std::int64_t> totalCoveredArray;
    std::vector<std::int64_t> compressedCoveredArray;
    std::vector<std::int64_t> patchedCompressedArrayIndexes;
    double totalPlayedCountLastPos = 0;
    platform::CMTime prevTime = platform::CMTime::zero();
    std::shared_ptr<platform::Observation> playerTimeControlStatusObserver;
    std::optional<platform::AVPlayer::TimeControlStatus> previousTimeControlStatus;
    TallyoCaptionSearchLevel captionSearchLevel = TallyoCaptionSearchLevel::none;
    std::string metaVersion;
    std::map<std::string, std::int64_t> fns;
    nlohmann::json performanceMetrices = nlohmann::json::object();
    std::vector<nlohmann::json> performanceMetricesPatch;
  };

  // Block size of the coverage list, in seconds.
  static constexpr std::int64_t kCoverageBlockSeconds = 20;
  // Coverage lists are sized for at most this duration (one week): a longer
  // or non-finite one cannot come from real media and would make the lists
  // unbounded.
  static constexpr double kCoverageDurationCap = 7 * 24 * 3600;

  // Created on first use (per launch), never destroyed.
  static std::shared_ptr<TallyoTrackingManager> shared();

  // Seconds until the next update: 10 after a reset, an event or a switch to
  // playing; grows fourfold up to 1800 while idle.
  static std::int64_t sessionUpdateInterval();

  // Settings: where the library's Flutter plug-in bundle and its React
  // Native module's defaults suite are found.
  static constexpr const char* kDefaultFlutterPluginBundleIdentifier = "com.orvu.flutter-plugin";
  static constexpr const char* kDefaultReactNativeSuiteName = "com.orvu.react-native";
  static std::string flutterPluginBundleIdentifier();
  static void setFlutterPluginBundleIdentifier(std::string identifier);
  static std::string reactNativeSuiteName();
  static void setReactNativeSuiteName(std::string name);

  // Reads the host's short version; does no I/O beyond that.
  TallyoTrackingManager();
  TallyoTrackingManager(const TallyoTrackingManager&) = delete;
  TallyoTrackingManager& operator=(const TallyoTrackingManager&) = delete;

  // A copy of every field, for readers that need several at once.
  Fields fields() const;

  // The running session's one-second playback steps and distinct seconds
  // played; 0 after a session reset.
  std::int64_t totalPlayed() const;
  std::int64_t totalCovered() const;

  // When the last licence request started (wall-clock seconds).
  std::optional<double> licenseRequestStartTime() const;
  void setLicenseRequestStartTime(std::optional<double> time);

  // Starts a session for `asset` (none: nothing happens) and sends its
  // document; nothing while Lumeno::enableTallyo() is off.
  void createSessionForAsset(const std::shared_ptr<OrvuAsset>& asset,
                             const std::shared_ptr<platform::AVPlayer>& player,
                             TallyoSourceType sourceType);
  // Ends the session: per-session fields back to their start values.
  void resetSession();
  // At most one pending update, `sessionUpdateInterval` seconds from now;
  // nothing while the client waits for a new event.
  void scheduleSessionTimer();
  // The timer's work: ends the session when the player or its item is gone;
  // otherwise adds a beat, backs off while idle and sends what changed since
  // the previous firing as one patch, then schedules the next firing.
  void updateSession();
  // The six metrics set to 0.
  void resetPerformanceMetrices();
  // Changes fields under the lock, for the parts of the cycle that fill
  // them (and tests standing in for those parts).
  void updateFields(const std::function<void(Fields&)>& change);

  // A rebuffering wait starts (the player waits while loaded and not
  // seeking) or ends; a seek ends. Each records its event and metrics.
  void handleBufferStart();
  void handleBufferStop();
  void handleSeekEnd();
  // Played, ready, rebuffering and seeking milliseconds of the session.
  std::int64_t getTotalSessionTime() const;
  // Drops the queued operations of `metric`; queues one with `value`.
  void removePerformancePatchFor(TallyoPerformanceMetric metric);
  void setPerformancePatchFor(TallyoPerformanceMetric metric, nlohmann::json value);
  // The session id while the live asset of the session has `forVideoId`.
  std::optional<std::string> sessionId(const std::optional<std::string>& forVideoId) const;

  // Adds one to `key`'s count ("OrvuAsset.pauseDownload()"); a new key starts
  // at 1. Counts whatever Lumeno::enableTallyo says.
  void recordApiUsage(const std::string& key);
  // The counts not yet sent.
  std::map<std::string, std::int64_t> apiUsage() const;
  // Posts the counts, with the device and the host's bundle id, when there
  // are any, and starts counting afresh without waiting for the answer.
  // Works whatever Lumeno::enableTallyo says; any thread.
  void syncUpApiUsage();

  // Queues {"name", "time", "payload" when given} while analytics is on and a
  // session was ever started; "pause", "ended" and "error" make the client
  // idle, "ended" and "error" make it wait for a new event.
  void trackEvent(TallyoPlayerEvent event,
                  const std::optional<nlohmann::json>& payload = std::nullopt);
  // With analytics on: "error" with the error's payload, kept under "error"
  // for the next update; a muted error records "mutedError" alone.
  void trackError(const OrvuError& error, bool isMuted);
  // With analytics on and a licence request started: "licenseLoadDuration",
  // whole milliseconds since that start.
  void licenseDidLoad();
  // A new player item is ready: records "load", observes the player's
  // time-control status and measures the join time.
  void playerDidLoad();
  // The observed status of `player` changed: playing, paused or waiting.
  void handleTimeControlStatusChange(const std::shared_ptr<platform::AVPlayer>& player);
  // The playback-time hook (the player's media time): detects seeks and
  // counts each whole second passed into the coverage counters. A time that
  // has no whole seconds (not numeric, beyond 64 bits) is skipped.
  void updatePlaybackProgress(const platform::CMTime& time);
  // Raises the level reached (never lowers it) and keeps its text under
  // "captionSearch"; not gated by the analytics switch.
  void setCaptionSearchLevel(TallyoCaptionSearchLevel level);
  // The end-of-item notification's handler: the end of any item records
  // "ended".
  void playerItemDidReachEnd();

 private:
  // What a reset lets go of, released once the lock is free.
  struct Released {
    std::shared_ptr<platform::AVPlayer> player;
    platform::NotificationCenter::Token endObserver;
  };
  // Holds the lock; the debug lines queued meanwhile print once it is free,
  // so that a log sink may call back in.
  class Guard {
   public:
    explicit Guard(const TallyoTrackingManager& client) : lock_(client.mutex_) {}
    ~Guard();
    void debug(std::string line) { lines_.push_back(std::move(line)); }

   private:
    std::unique_lock<std::mutex> lock_;
    std::vector<std::string> lines_;
  };

  // What a beat reads from the player and the asset, taken without the lock.
  struct BeatSource {
    double position = 0;
    float volume = 0;
    std::string qualityPosition = "auto";
    std::int64_t bitrate = -1;
    std::string captionLanguage;
  };
  static BeatSource beatSource(const std::shared_ptr<platform::AVPlayer>& player,
                               const std::shared_ptr<OrvuAsset>& asset);

  Released resetLocked();
  // resetSession() with startMutex_ held; `then` changes the fields in the
  // same hold of the lock as the reset.
  void resetStarted(const std::function<void(Fields&)>& then = {});
  void addBeatLocked(const BeatSource& source);
  nlohmann::json getPatchedDataStoreLocked(Guard& guard);
  nlohmann::json getCoveragePatchesLocked(Guard& guard);
  void seekEndLocked(Guard& guard);
  void scheduleLocked();
  void resetPerformanceMetricesLocked();
  void replacePatchLocked(TallyoPerformanceMetric metric, nlohmann::json value, Guard& guard);
  void removePatchLocked(TallyoPerformanceMetric metric, Guard& guard);
  void appendPatchLocked(TallyoPerformanceMetric metric, nlohmann::json value, Guard& guard);
  void trackLocked(TallyoPlayerEvent event, const std::optional<nlohmann::json>& payload);
  void bufferStartLocked();
  void bufferStopLocked(Guard& guard);
  std::int64_t totalSessionTimeLocked() const;

  // Serialises session starts and resets; taken before mutex_, never inside
  // it.
  std::mutex startMutex_;
  mutable std::mutex mutex_;
  Fields fields_;
  std::int64_t sessionUpdateInterval_ = 10;
  platform::NotificationCenter::Token endObserver_;
};

}  // namespace orvu
