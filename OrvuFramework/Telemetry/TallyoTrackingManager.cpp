/*
 * Follows one playback session at a time, turning player callbacks into events, periodic beats and
 * performance numbers, and sends them as one opening document followed by JSON Patch updates.
 * createSessionForAsset resets the old state, posts the document and arms a one-shot timer;
 * updateSession then gathers what was queued since, sends it and arms the next. Session state
 * lives in fields_ under mutex_: methods ending in Locked expect it held, and startMutex_, taken
 * before mutex_, keeps whole starts and resets apart. Player, asset and platform reads mostly
 * happen before the lock is taken, and log lines collected by a Guard are written after it is
 * released. API usage counts are kept in the same fields but uploaded separately, on request.
 */
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/Core/LibraryInfo.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/Core/WholeSeconds.hpp"
#include "OrvuFramework/Telemetry/TallyoErrorPayload.hpp"
#include "OrvuFramework/Telemetry/TallyoRequest.hpp"
#include "OrvuFramework/Telemetry/TallyoSessionDocument.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/UIKit/UIDevice.hpp"

namespace orvu {
namespace {

// Seconds. Each reset and each recorded event brings the interval back to this value, while idle
// updates lengthen it.
constexpr std::int64_t kInitialUpdateInterval = 10;
constexpr const char* kCreateSignature = "createSessionForAsset(asset:player:sourceType:)";
constexpr const char* kUsageSignature = "syncUpApiUsage()";

// Kept apart from the client with its own mutex, so these names can be read or changed without
// creating the client or touching mutex_.
struct Settings {
  std::mutex mutex;
  std::string flutterPluginBundleIdentifier =
      TallyoTrackingManager::kDefaultFlutterPluginBundleIdentifier;
  std::string reactNativeSuiteName = TallyoTrackingManager::kDefaultReactNativeSuiteName;
};

Settings& settings() {
  // The holder is allocated once and never deleted, so a late caller during process exit still
  // finds it.
  static auto* instance = new platform::PerLaunch<Settings>;
  return instance->get();
}

// 32 lower-case hexadecimal digits from a fresh random UUID.
std::string newSessionId() {
  std::string text = platform::UUID::random().uuidString();
  std::erase(text, '-');
  text.resize(32);
  // The lambda takes an unsigned char because std::tolower has undefined behaviour for negative
  // values other than EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Milliseconds since 1970; a value that wholeSeconds cannot represent becomes 0.
std::int64_t milliseconds(const platform::Date& date) {
  return wholeSeconds(date.timeIntervalSince1970 * 1000).value_or(0);
}

// Whole milliseconds between two dates, truncated; 0 when out of range.
// Dates near the present hold seconds to about a ten-millionth, so the
// difference is taken to the nearest microsecond first: 0.3 s apart is 300
// ms, not the 299 a difference of 0.29999995 would truncate to.
std::int64_t millisecondsBetween(const platform::Date& from, const platform::Date& to) {
  // The absolute value makes the order of the dates irrelevant, so a clock set back in between
  // still gives a positive length rather than a negative one.
  const auto micro = wholeSeconds(std::round(std::fabs(to.timeIntervalSince(from)) * 1e6));
  return micro ? *micro / 1000 : 0;
}

// Empty when the metric is missing or not stored as an integer, so callers choose their own
// fallback instead of meeting a JSON type exception.
std::optional<std::int64_t> storedInteger(const nlohmann::json& metrics,
                                          TallyoPerformanceMetric metric) {
  auto found = metrics.find(std::string(performanceMetricName(metric)));
  if (found == metrics.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

// removePatchLocked finds queued operations by comparing this exact text, so appending and
// removing must both build their path here.
std::string perfPath(TallyoPerformanceMetric metric) {
  return "/perf/" + std::string(performanceMetricName(metric));
}

std::optional<platform::Date> dateOf(std::optional<double> seconds) {
  if (!seconds) return std::nullopt;
  return platform::Date{*seconds};
}

}  // namespace

std::shared_ptr<TallyoTrackingManager> TallyoTrackingManager::shared() {
  // The client has to be owned by a shared_ptr: the timer, the end observer and the player
  // observation use weak_from_this, which would be empty for an instance made any other way, and
  // their callbacks would then do nothing.
  static auto* instance = new platform::PerLaunch<std::shared_ptr<TallyoTrackingManager>>(
      [] { return std::make_shared<TallyoTrackingManager>(); });
  return instance->get();
}

std::int64_t TallyoTrackingManager::sessionUpdateInterval() {
  auto self = shared();
  std::lock_guard lock(self->mutex_);
  return self->sessionUpdateInterval_;
}

std::string TallyoTrackingManager::flutterPluginBundleIdentifier() {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  return s.flutterPluginBundleIdentifier;
}

// Read when a session starts, so a change shows in the next session's "toolkit" and not in one
// already opened.
void TallyoTrackingManager::setFlutterPluginBundleIdentifier(std::string identifier) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  s.flutterPluginBundleIdentifier = std::move(identifier);
}

std::string TallyoTrackingManager::reactNativeSuiteName() {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  return s.reactNativeSuiteName;
}

void TallyoTrackingManager::setReactNativeSuiteName(std::string name) {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  s.reactNativeSuiteName = std::move(name);
}

TallyoTrackingManager::TallyoTrackingManager() {
  // Read once here and reused by every later session, with "0.0.0" standing in when the bundle
  // carries no version.
  fields_.clientAppVersion =
      platform::Bundle::main()->object(platform::Bundle::kShortVersionKey).value_or("0.0.0");
}

// A copy taken in one hold of the lock, so its values belong together; it also keeps the player
// alive for as long as the caller holds it.
TallyoTrackingManager::Fields TallyoTrackingManager::fields() const {
  std::lock_guard lock(mutex_);
  return fields_;
}

std::int64_t TallyoTrackingManager::totalPlayed() const {
  std::lock_guard lock(mutex_);
  return fields_.totalPlayed;
}

std::int64_t TallyoTrackingManager::totalCovered() const {
  std::lock_guard lock(mutex_);
  return fields_.totalCovered;
}

std::optional<double> TallyoTrackingManager::licenseRequestStartTime() const {
  std::lock_guard lock(mutex_);
  if (!fields_.licenseRequestStartTime) return std::nullopt;
  return fields_.licenseRequestStartTime->timeIntervalSince1970;
}

// Seconds since 1970. Passing nullopt clears the time, after which licenseDidLoad records nothing.
void TallyoTrackingManager::setLicenseRequestStartTime(std::optional<double> time) {
  std::lock_guard lock(mutex_);
  fields_.licenseRequestStartTime = dateOf(time);
}

void TallyoTrackingManager::createSessionForAsset(const std::shared_ptr<OrvuAsset>& asset,
                                                  const std::shared_ptr<platform::AVPlayer>& player,
                                                  TallyoSourceType sourceType) {
  // Leaves before the reset, so with analytics off or without an asset a session already running
  // is not disturbed.
  if (!Lumeno::enableTallyo() || !asset) return;
  // One start or reset at a time: a start reads back what its first half set
  // and replaces the end-of-item observer its reset removed.
  std::lock_guard start(startMutex_);
  // The id and the start time first, in the reset's hold of the lock: the
  // video is already loading, its licence request carries the id of the
  // session this call opens, and what the other queues report from here on
  // is timed from this session's start, not from the one before.
  resetStarted([&asset](Fields& f) {
    f.sessionId = newSessionId();
    f.asset = asset;
    f.sessionStartTime = platform::Date::now();
  });

  // Platform facts next: none of them calls back into this client.
  namespace doc = TallyoSessionDocument;
  const auto toolkit = doc::toolkit(flutterPluginBundleIdentifier(), reactNativeSuiteName());
  const auto vendor = platform::UIDevice::current()->identifierForVendor();
  const auto bundleIdentifier = platform::Bundle::main()->bundleIdentifier();
  const auto waterMarks = asset->waterMarks();

  // Weak, so that the registered observer does not keep the client alive.
  std::weak_ptr<TallyoTrackingManager> weakSelf = weak_from_this();
  auto endObserver = platform::NotificationCenter::defaultCenter()->addObserver(
      platform::AVPlayerItemDidPlayToEndTimeNotification, nullptr, nullptr,
      [weakSelf](const platform::Notification&) {
        if (auto self = weakSelf.lock()) self->playerItemDidReachEnd();
      });

  nlohmann::json document;
  platform::NotificationCenter::Token previousObserver;
  {
    std::lock_guard lock(mutex_);
    auto& f = fields_;
    // What arrived since the id was set (a licence that loaded meanwhile)
    // goes with the next update: the opening document has its own keys.
    auto arrived = std::exchange(f.dataStore, nlohmann::json::object());
    // Made once and left alone by resetLocked, so successive sessions of this client share it
    // while each gets its own sessionId.
    if (!f.sdkSessionId) f.sdkSessionId = newSessionId();
    f.player = player;
    scheduleLocked();

    const std::int64_t seconds = doc::coveredSeconds(asset->duration(), kCoverageDurationCap);
    // Rounds up so that a partial last block gets its own entry. If a block were 10 seconds, 95
    // seconds would give (95 + 9) / 10 = 10 blocks, and 90 would give 9.
    const std::int64_t blocks =
        seconds > 0 ? (seconds + kCoverageBlockSeconds - 1) / kCoverageBlockSeconds : 0;
    // One counter per second of media, while the compressed array has one per block and is the one
    // that gets sent. With an unknown duration both are empty and played seconds are counted
    // without coverage.
    f.totalCoveredArray.assign(static_cast<std::size_t>(std::max<std::int64_t>(seconds, 0)), 0);
    f.compressedCoveredArray.assign(static_cast<std::size_t>(blocks), 0);
    // The reset has already taken the earlier observer out and startMutex_ keeps another start
    // from storing one, so the token exchanged here is normally empty.
    previousObserver = std::exchange(endObserver_, endObserver);

    auto& store = f.dataStore;
    // Dereferencing the start time here, and the session id further down, relies on the first half
    // having set both and on startMutex_ keeping a reset from running in between.
    store["sessionInitTime"] = milliseconds(*f.sessionStartTime);
    resetPerformanceMetricesLocked();
    store["coverage"] = {{"coveredArray", f.compressedCoveredArray},
                         {"length", kCoverageBlockSeconds}};
    store["embedInfo"] = doc::embedInfo(*asset, sourceType);
    store["tech"] = asset->tech() ? std::string(asset->tech()->rawValue()) : std::string();
    store["session"] = *f.sessionId;
    store["sdkSessionId"] = *f.sdkSessionId;
    store["metaVersion"] = f.metaVersion;
    store["platform"] = "lumeno";
    store["languages"] = doc::languages();
    if (waterMarks) store["watermarkCount"] = waterMarks->size();
    if (bundleIdentifier) store["refUrl"] = "ios:" + *bundleIdentifier;
    if (toolkit) store["toolkit"] = *toolkit;
    if (vendor) store["viewer"] = vendor->uuidString();
    store["device"] = doc::device(f.clientAppVersion);
    store["media"] = doc::media(*asset);
    store["tracksCount"] = {{"video", asset->videoQualities().size()}};

    document = store;
    // Remembering the opening document makes the first update send "replace" for keys it already
    // contained and "add" for new ones.
    f.previousDataStore = std::move(store);
    // Put back only after the document is complete, so a licenceLoadDuration that arrived
    // meanwhile is sent as a patch operation.
    f.dataStore = std::move(arrived);
  }

  platform::NotificationCenter::defaultCenter()->removeObserver(previousObserver);

  // Written from the copy taken under the lock, so a log sink may call back in.
  auto body = TallyoRequest::body(document, kCreateSignature);
  if (body) {
    // The masked copy goes to the log only; the request below carries the unmasked body.
    if (auto text = TallyoRequest::body(doc::maskedForLog(document), kCreateSignature)) {
      debugLog("======== Tallyo ======== Create Session JSON = " + *text);
    }
  }
  if (auto request = TallyoRequest::make("PUT", "/api/v2/", std::move(body))) {
    TallyoRequest::send(std::move(*request));
  }
}

// Clears the per-session state and hands the player and the observer token back to the caller,
// which lets go of them after the lock is released. Values that outlive a session stay, among them
// sdkSessionId, the usage counts in fns and captionSearchLevel.
TallyoTrackingManager::Released TallyoTrackingManager::resetLocked() {
  auto& f = fields_;
  Released released{std::move(f.player), std::move(endObserver_)};
  endObserver_ = nullptr;
  if (f.playerTimeControlStatusObserver) f.playerTimeControlStatusObserver->invalidate();
  f.sessionId.reset();
  f.asset.reset();
  f.player = nullptr;
  if (f.sessionTimer) f.sessionTimer->invalidate();
  f.sessionTimer = nullptr;
  f.performanceMetrices = nlohmann::json::object();
  f.dataStore = nlohmann::json::object();
  f.performanceMetricesPatch.clear();
  f.pendingEvents.clear();
  f.pendingBeats.clear();
  // An absent store stays absent. Absent and empty mean the same to getPatchedDataStoreLocked,
  // which then sends every key as "add".
  if (f.previousDataStore) f.previousDataStore = nlohmann::json::object();
  sessionUpdateInterval_ = kInitialUpdateInterval;
  f.totalPlayed = 0;
  f.totalCovered = 0;
  f.totalPlayedCountLastPos = 0;
  f.playerStatus = 0;
  f.seekCounter = 0;
  f.totalSeekTime = 0;
  f.totalReBufferTime = 0;
  f.totalCoveredArray.clear();
  f.compressedCoveredArray.clear();
  f.patchedCompressedArrayIndexes.clear();
  f.isBuffering = false;
  f.isLoaded = false;
  f.isSeeking = false;
  f.shouldWaitForNewEventToResume = false;
  f.isIdle = false;
  f.prevTime = platform::CMTime::zero();
  return released;
}

void TallyoTrackingManager::resetSession() {
  // Without this, a reset could land between the two halves of a start and clear the session id
  // its second half dereferences. Callers must not hold mutex_, since startMutex_ comes first in
  // the lock order.
  std::lock_guard start(startMutex_);
  resetStarted();
}

// Runs `then` in the same hold of the lock as the reset, so no other thread sees the cleared state
// before the new session's id and start time are in. `then` must not call methods that take
// mutex_.
void TallyoTrackingManager::resetStarted(const std::function<void(Fields&)>& then) {
  // Declared outside the locked block so that the old player, if this was its last reference, is
  // destroyed after the lock is released.
  Released released;
  {
    std::lock_guard lock(mutex_);
    released = resetLocked();
    if (then) then(fields_);
  }
  // Outside the lock: the centre may be posting to this client right now.
  platform::NotificationCenter::defaultCenter()->removeObserver(released.endObserver);
}

void TallyoTrackingManager::scheduleSessionTimer() {
  std::lock_guard lock(mutex_);
  scheduleLocked();
}

void TallyoTrackingManager::scheduleLocked() {
  // After an ended or error event no further timer is armed. One already pending is not cancelled,
  // so its update still carries that last event.
  if (fields_.shouldWaitForNewEventToResume) return;
  if (fields_.sessionTimer) fields_.sessionTimer->invalidate();
  // The timer holds the client weakly; it fires on the main queue.
  std::weak_ptr<TallyoTrackingManager> weakSelf = weak_from_this();
  // Fires once; updateSession arms the next one. A changed interval therefore takes effect at the
  // next arming and does not shorten a wait already running.
  fields_.sessionTimer = platform::Timer::scheduledTimer(
      static_cast<double>(sessionUpdateInterval_), false, [weakSelf](platform::Timer&) {
        if (auto self = weakSelf.lock()) self->updateSession();
      });
}

// Collects what a beat needs from the player and the asset before the lock is taken, so the caller
// must not hold mutex_. Whatever cannot be read keeps the default of BeatSource.
TallyoTrackingManager::BeatSource TallyoTrackingManager::beatSource(
    const std::shared_ptr<platform::AVPlayer>& player, const std::shared_ptr<OrvuAsset>& asset) {
  BeatSource source;
  if (player) {
    source.position = player->currentTime().seconds();
    source.volume = player->volume();
  }
  if (!asset) return source;
  const auto qualities = asset->videoQualities();
  // With fewer than two qualities there is nothing to rank, and the bitrate also stays at its
  // default.
  if (qualities.size() >= 2) {
    auto active = std::find_if(qualities.begin(), qualities.end(),
                               [](const auto& quality) { return quality && quality->active(); });
    if (active != qualities.end()) {
      // By identity: two qualities may compare equal by bitrate.
      source.qualityPosition = *active == qualities.front()  ? "lowest"
                               : *active == qualities.back() ? "highest"
                                                             : "middle";
      source.bitrate = static_cast<std::int64_t>((*active)->bitrate());
    }
  }
  if (auto caption = asset->getCurrentEnabledCaption(); caption && caption->lang()) {
    source.captionLanguage = *caption->lang();
  }
  return source;
}

// Queues one snapshot that mixes the values read earlier with the counters held under the lock.
// "t" is milliseconds since the session started and "pt" is the media position in whole seconds, 0
// when the position has no such value.
void TallyoTrackingManager::addBeatLocked(const BeatSource& source) {
  auto& f = fields_;
  const auto now = platform::Date::now();
  f.pendingBeats.push_back({
      {"t", f.sessionStartTime ? millisecondsBetween(*f.sessionStartTime, now) : 0},
      {"pt", wholeSeconds(source.position).value_or(0)},
      {"st", f.playerStatus},
      {"tp", f.totalPlayed},
      {"tc", f.totalCovered},
      {"vo", wholeSeconds(static_cast<double>(source.volume)).value_or(0)},
      {"ib", f.isBuffering},
      {"is", f.isSeeking},
      {"qp", source.qualityPosition},
      {"qb", source.bitrate},
      {"cc", source.captionLanguage},
  });
}

// Timer callback that sends one update and arms the next. It takes the lock twice: first to copy
// the player and the asset, then, after they have been queried, to build the patch from the
// fields.
void TallyoTrackingManager::updateSession() {
  std::shared_ptr<platform::AVPlayer> player;
  std::shared_ptr<OrvuAsset> asset;
  {
    std::lock_guard lock(mutex_);
    player = fields_.player;
    asset = fields_.asset.lock();
  }
  // The player and the asset are asked without the lock held.
  if (!player || !player->currentItem()) {
    resetSession();
    return;
  }
  const BeatSource source = beatSource(player, asset);

  nlohmann::json patch;
  std::string path;
  {
    Guard guard(*this);
    auto& f = fields_;
    // A session that started or ended meanwhile has its own timer.
    if (f.player != player) return;
    addBeatLocked(source);
    // Idle updates grow rarer: from 10 seconds the waits go 40, 160, 640 and then 1800, because
    // 2560 is capped. This must come before scheduleLocked, which reads the interval.
    if (f.isIdle) sessionUpdateInterval_ = std::min<std::int64_t>(sessionUpdateInterval_ * 4, 1800);
    if (f.sessionId) {
      patch = getPatchedDataStoreLocked(guard);
      path = "/api/v2/update/" + *f.sessionId;
      // The patch holds copies of the beats and events, so they have to be dropped here or the
      // next update would send them again.
      f.pendingBeats.clear();
      f.pendingEvents.clear();
    }
    // Only the keys of this update are remembered, not all keys ever sent. A key that skips an
    // update is sent as "add" again, which in JSON Patch replaces the value of an existing member.
    f.previousDataStore = std::move(f.dataStore);
    f.dataStore = nlohmann::json::object();
    scheduleLocked();
  }
  if (path.empty()) return;
  auto body = TallyoRequest::body(patch, "updateSession()");
  if (auto request = TallyoRequest::make("POST", path, std::move(body))) {
    TallyoRequest::send(std::move(*request));
  }
}

// Builds one array of operations in a fixed order: events, beats, changed keys, coverage,
// performance. It drains the coverage and performance queues itself, while the caller clears
// events, beats and the data store.
nlohmann::json TallyoTrackingManager::getPatchedDataStoreLocked(Guard& guard) {
  auto& f = fields_;
  nlohmann::json patch = nlohmann::json::array();
  for (auto& event : f.pendingEvents) {
    // A final "-" in a JSON Pointer names the position after the last array element, so the
    // operation appends.
    patch.push_back({{"op", "add"}, {"path", "/events/-"}, {"value", event}});
  }
  for (auto& beat : f.pendingBeats) {
    patch.push_back({{"op", "add"}, {"path", "/beats/-"}, {"value", beat}});
  }
  const auto& previous = f.previousDataStore;
  for (const auto& [key, value] : f.dataStore.items()) {
    const bool known = previous && !previous->empty() && previous->contains(key);
    // The key goes into the pointer unescaped, so keys put in dataStore must not contain "/" or
    // "~".
    patch.push_back({{"op", known ? "replace" : "add"}, {"path", "/" + key}, {"value", value}});
  }
  for (auto& operation : getCoveragePatchesLocked(guard)) patch.push_back(std::move(operation));
  for (auto& operation : f.performanceMetricesPatch) patch.push_back(std::move(operation));
  f.performanceMetricesPatch.clear();
  guard.debug("TallyoTrackingManager.getPatchedDataStore() Updated Performance Metrices Patch is " +
              nlohmann::json(f.performanceMetricesPatch).dump());
  return patch;
}

// Sends the current count of each queued block rather than an increment, so several newly covered
// seconds in a block need a single operation.
nlohmann::json TallyoTrackingManager::getCoveragePatchesLocked(Guard& guard) {
  auto& f = fields_;
  auto& queued = f.patchedCompressedArrayIndexes;
  nlohmann::json operations = nlohmann::json::array();
  // Built from a copy: sent indexes leave the list as they are taken.
  for (const auto index : std::vector<std::int64_t>(queued)) {
    // An index without a block in the compressed array is skipped and stays in the queue.
    if (index < 0 || index >= static_cast<std::int64_t>(f.compressedCoveredArray.size())) continue;
    operations.push_back({{"op", "replace"},
                          {"path", "/coverage/coveredArray/" + std::to_string(index)},
                          {"value", f.compressedCoveredArray[static_cast<std::size_t>(index)]}});
    std::erase(queued, index);
    guard.debug("Removed index in patchedCompressedArrayIndexes updated value = " +
                nlohmann::json(queued).dump());
  }
  guard.debug("coveredArrayPatch created = " + operations.dump());
  return operations;
}

void TallyoTrackingManager::resetPerformanceMetrices() {
  std::lock_guard lock(mutex_);
  resetPerformanceMetricesLocked();
}

// Gives each metric an integer 0, so later readers find a number and the first rebuffering counts
// as 0 + 1.
void TallyoTrackingManager::resetPerformanceMetricesLocked() {
  for (auto metric : kAllPerformanceMetrics) {
    fields_.performanceMetrices[std::string(performanceMetricName(metric))] = 0;
  }
}

std::optional<std::string> TallyoTrackingManager::sessionId(
    const std::optional<std::string>& forVideoId) const {
  std::lock_guard lock(mutex_);
  auto asset = fields_.asset.lock();
  // Answers only for the video of the current session. The asset is held weakly, so once it has
  // been released the result is empty even while a session id is still set.
  if (!asset || !forVideoId || *forVideoId != asset->videoId()) return std::nullopt;
  return fields_.sessionId;
}

// Not tied to a session or to the analytics switch; resetLocked leaves these counts alone.
void TallyoTrackingManager::recordApiUsage(const std::string& key) {
  std::lock_guard lock(mutex_);
  ++fields_.fns[key];
}

std::map<std::string, std::int64_t> TallyoTrackingManager::apiUsage() const {
  std::lock_guard lock(mutex_);
  return fields_.fns;
}

void TallyoTrackingManager::syncUpApiUsage() {
  std::map<std::string, std::int64_t> fns;
  {
    std::lock_guard lock(mutex_);
    if (fields_.fns.empty()) return;
    // Taking the whole map in one hold of the lock means a count made at the same time lands
    // either in this upload or in the next, never in both.
    fns.swap(fields_.fns);
  }
  // Counts made from here on wait for the next upload; these are sent once,
  // whatever the answer.
  nlohmann::json document = nlohmann::json::object();
  if (auto vendor = platform::UIDevice::current()->identifierForVendor()) {
    document["device_id"] = vendor->uuidString();
  }
  if (auto bundleIdentifier = platform::Bundle::main()->bundleIdentifier()) {
    document["package_name"] = *bundleIdentifier;
  }
  document["sdk_version"] = LibraryInfo::version();
  document["os"] = platform::UIDevice::current()->systemName();
  document["device_type"] = deviceModelIdentifier();
  document["fns"] = fns;
  auto body = TallyoRequest::body(document, kUsageSignature);
  if (body) debugLog("======== Tallyo ======== API Usage Tracking  JSON = " + *body);
  if (auto request = TallyoRequest::make("POST", "/api/usage/log/", std::move(body))) {
    TallyoRequest::send(std::move(*request));
  }
}

void TallyoTrackingManager::trackError(const OrvuError& error, bool isMuted) {
  if (!Lumeno::enableTallyo()) return;
  // Built before the lock is taken, as it needs nothing from the fields.
  auto payload = TallyoErrorPayload::make(error);
  Guard guard(*this);
  // A muted error is only queued as an event. Other errors also fill the "error" key of the next
  // update, and trackLocked marks them as ending the run of timers.
  if (isMuted) {
    trackLocked(TallyoPlayerEvent::mutedError, payload);
    return;
  }
  trackLocked(TallyoPlayerEvent::error, payload);
  fields_.dataStore["error"] = std::move(payload);
}

// Stores the time since the licence request began for the next update. The start time is not
// cleared, so another load without a new request time overwrites the value with a longer one.
void TallyoTrackingManager::licenseDidLoad() {
  if (!Lumeno::enableTallyo()) return;
  std::lock_guard lock(mutex_);
  auto& f = fields_;
  if (!f.licenseRequestStartTime) return;
  f.dataStore["licenseLoadDuration"] =
      millisecondsBetween(*f.licenseRequestStartTime, platform::Date::now());
}

// Detects seeks and counts played seconds from successive position reports, so it depends on being
// called about once per second of playback or more often.
void TallyoTrackingManager::updatePlaybackProgress(const platform::CMTime& time) {
  const double seconds = time.seconds();
  // Floors before converting because truncation would round towards zero: -0.5 becomes -1 here,
  // not 0. A position that is not finite leaves before any field is touched.
  const auto whole = wholeSeconds(std::floor(seconds));
  if (!whole) return;
  Guard guard(*this);
  auto& f = fields_;
  // A jump of more than one second between reports starts a seek, and the next smaller step ends
  // it. Reports at 12.0, 12.5, 40.0 and 40.5 give steps of 0.5, 27.5 and 0.5: the second step
  // starts the seek and the third ends it. A step of exactly 1.0 changes neither.
  const double step = std::fabs(seconds - f.prevTime.seconds());
  if (step > 1.0 && !f.isSeeking) {
    f.isSeeking = true;
    f.seekStartTime = platform::Date::now();
    trackLocked(TallyoPlayerEvent::seeking, std::nullopt);
  } else if (step < 1.0 && f.isSeeking) {
    seekEndLocked(guard);
  }
  f.prevTime = time;

  const std::int64_t second = *whole;
  const double last = f.totalPlayedCountLastPos;
  // A second counts as played only when it directly follows the last one seen. With 12 seen last,
  // reports at 12.6, 13.1 and 13.6 add one; a jump to 40 adds none but becomes the new base, so 41
  // counts again.
  if (static_cast<double>(second) == last + 1) {
    ++f.totalPlayed;
    f.totalPlayedCountLastPos = static_cast<double>(second);
    // Seconds beyond the array, because the duration is unknown or was capped, still count as
    // played but not as covered.
    if (second < 1 || second > static_cast<std::int64_t>(f.totalCoveredArray.size())) return;
    // Reaching second n means the stretch before it was played, so second 1 marks index 0.
    const auto index = static_cast<std::size_t>(second - 1);
    // Only the first pass over a second raises the covered totals; a replay raises just its own
    // counter below.
    if (f.totalCoveredArray[index] == 0) {
      ++f.totalCovered;
      // If a block were 10 seconds, second 20 would fall in block 19 / 10 = 1 and second 21 in
      // block 2.
      const auto block = (second - 1) / kCoverageBlockSeconds;
      auto& queued = f.patchedCompressedArrayIndexes;
      if (std::find(queued.begin(), queued.end(), block) == queued.end()) queued.push_back(block);
      if (block < static_cast<std::int64_t>(f.compressedCoveredArray.size())) {
        // Holds how many different seconds of the block have been played, so it cannot exceed the
        // length of the block.
        ++f.compressedCoveredArray[static_cast<std::size_t>(block)];
      }
    }
    ++f.totalCoveredArray[index];
  } else if (static_cast<double>(second) != last) {
    f.totalPlayedCountLastPos = static_cast<double>(second);
  }
}

void TallyoTrackingManager::setCaptionSearchLevel(TallyoCaptionSearchLevel level) {
  // Not gated by the analytics switch: the level only ever rises.
  Guard guard(*this);
  auto& f = fields_;
  if (level <= f.captionSearchLevel) return;
  f.captionSearchLevel = level;
  const std::string text(captionSearchLevelText(level));
  guard.debug("New Caption Search level is " + text);
  f.dataStore["captionSearch"] = text;
}

// Unlocks before writing the collected lines, so a log sink may call back into the client. Early
// returns in the methods using a Guard still get their lines written.
TallyoTrackingManager::Guard::~Guard() {
  lock_.unlock();
  for (const auto& line : lines_) debugLog(line);
}

// The callback runs with the lock held, so it must be short and must not call methods of the
// client that lock.
void TallyoTrackingManager::updateFields(const std::function<void(Fields&)>& change) {
  std::lock_guard lock(mutex_);
  change(fields_);
}

void TallyoTrackingManager::trackEvent(TallyoPlayerEvent event,
                                       const std::optional<nlohmann::json>& payload) {
  std::lock_guard lock(mutex_);
  trackLocked(event, payload);
}

// Queues an event timed from the session start and updates the flags that steer the timer. Before
// the first session has started, or with analytics off, the event is dropped and no flag changes.
void TallyoTrackingManager::trackLocked(TallyoPlayerEvent event,
                                        const std::optional<nlohmann::json>& payload) {
  auto& f = fields_;
  if (!Lumeno::enableTallyo() || !f.sessionStartTime) return;
  // Something happened, so updates become frequent again from the next time the timer is armed.
  sessionUpdateInterval_ = kInitialUpdateInterval;
  nlohmann::json record = {
      {"name", std::string(event.rawValue())},
      {"time", millisecondsBetween(*f.sessionStartTime, platform::Date::now())}};
  if (payload) record["payload"] = *payload;
  f.pendingEvents.push_back(std::move(record));
  using enum TallyoPlayerEvent::Case;
  // A muted error is a note, not a turn of the playback: it leaves the flags.
  if (event == mutedError) return;
  // Assigned on each event that gets here, so an event other than ended or error lifts the stop
  // again.
  f.shouldWaitForNewEventToResume = event == ended || event == error;
  // Only ever set here. Playing or a reset clears it, so a seek or load while paused leaves the
  // client idle.
  if (event == pause || event == ended || event == error) f.isIdle = true;
}

// Marks the item as ready, starts watching the player's status and records the join time, measured
// from the session start.
void TallyoTrackingManager::playerDidLoad() {
  Guard guard(*this);
  auto& f = fields_;
  trackLocked(TallyoPlayerEvent::load, std::nullopt);
  if (f.player) {
    std::weak_ptr<TallyoTrackingManager> weakSelf = weak_from_this();
    // Weak, because the client's fields hold both the player and this observation; strong captures
    // would let them keep each other alive.
    std::weak_ptr<platform::AVPlayer> weakPlayer = f.player;
    auto observation =
        f.player->observeTimeControlStatus({.initial = false, .newValue = true, .oldValue = true},
                                           [weakSelf, weakPlayer](const auto&) {
                                             auto self = weakSelf.lock();
                                             auto player = weakPlayer.lock();
                                             if (self && player)
                                               self->handleTimeControlStatusChange(player);
                                           });
    f.playerTimeControlStatusObserver =
        std::make_shared<platform::Observation>(std::move(observation));
  } else {
    f.playerTimeControlStatusObserver = nullptr;
  }
  // From here on a wait counts as rebuffering; an earlier one is already part of the join time.
  f.isLoaded = true;
  if (f.sessionStartTime) {
    const auto join = millisecondsBetween(*f.sessionStartTime, platform::Date::now());
    // Stored as well as queued, because totalSessionTimeLocked reads the join time from the stored
    // metrics.
    f.performanceMetrices[std::string(performanceMetricName(TallyoPerformanceMetric::joinTime))] =
        join;
    appendPatchLocked(TallyoPerformanceMetric::joinTime, join, guard);
  }
}

void TallyoTrackingManager::handleTimeControlStatusChange(
    const std::shared_ptr<platform::AVPlayer>& player) {
  if (!player) return;
  // Read before taking the lock: the player is never asked while it is held.
  const auto status = player->timeControlStatus();
  const auto time = player->currentTime();
  Guard guard(*this);
  auto& f = fields_;
  // A repeated report of the same status would otherwise queue a second play or pause event.
  if (f.previousTimeControlStatus == status) return;
  f.previousTimeControlStatus = status;
  using Status = platform::AVPlayer::TimeControlStatus;
  switch (status) {
    case Status::playing:
      f.isIdle = false;
      // The next progress report is measured from the place where playback resumes, so a position
      // changed during the pause is not taken for a seek.
      f.prevTime = time;
      // In beats 1 means playing, 2 paused and 3 ended; 0 is the state after a reset.
      f.playerStatus = 1;
      // Before the play event, so that the end of a wait is queued ahead of the playback it led
      // to. Does nothing when no wait was running.
      bufferStopLocked(guard);
      trackLocked(TallyoPlayerEvent::play, std::nullopt);
      sessionUpdateInterval_ = kInitialUpdateInterval;
      break;
    case Status::paused:
      f.playerStatus = 2;
      bufferStopLocked(guard);
      trackLocked(TallyoPlayerEvent::pause, std::nullopt);
      break;
    // playerStatus keeps its last value during a wait; the "ib" entry of a beat tells the two
    // apart.
    case Status::waitingToPlayAtSpecifiedRate:
      bufferStartLocked();
      break;
  }
}

void TallyoTrackingManager::playerItemDidReachEnd() {
  std::lock_guard lock(mutex_);
  trackLocked(TallyoPlayerEvent::ended, std::nullopt);
  fields_.playerStatus = 3;
}

void TallyoTrackingManager::handleBufferStart() {
  std::lock_guard lock(mutex_);
  bufferStartLocked();
}

void TallyoTrackingManager::bufferStartLocked() {
  auto& f = fields_;
  // A wait during a seek or before the item was ready is no rebuffering.
  if (!f.isLoaded || f.isSeeking) return;
  f.isBuffering = true;
  f.bufferStartTime = platform::Date::now();
  trackLocked(TallyoPlayerEvent::bufferStart, std::nullopt);
}

void TallyoTrackingManager::handleBufferStop() {
  Guard guard(*this);
  bufferStopLocked(guard);
}

// Closes a wait and derives the rebuffering metrics from it. The isBuffering check makes a second
// call harmless, since both the player's status change and handleBufferStop can end up here.
void TallyoTrackingManager::bufferStopLocked(Guard& guard) {
  using Metric = TallyoPerformanceMetric;
  auto& f = fields_;
  if (!f.isBuffering) return;
  f.isBuffering = false;
  if (!f.bufferStartTime) return;
  const std::int64_t wait = millisecondsBetween(*f.bufferStartTime, platform::Date::now());
  // Added before the ratio is worked out, so this wait is part of both its numerator and the total
  // session time.
  f.totalReBufferTime += wait;
  trackLocked(TallyoPlayerEvent::bufferStop, nlohmann::json{{"time", wait}});

  const std::int64_t count =
      storedInteger(f.performanceMetrices, Metric::rebufferCount).value_or(0) + 1;
  replacePatchLocked(Metric::rebufferCount, count, guard);
  // Without a played second the rate would divide by zero, so both ratios wait for a later
  // rebuffering. With 2 waits in 40 played seconds the rate is 0.05.
  if (f.totalPlayed > 0) {
    replacePatchLocked(
        Metric::rebufferRate,
        shortestDouble(static_cast<float>(count) / static_cast<float>(f.totalPlayed)), guard);
    replacePatchLocked(Metric::rebufferTimeRatio,
                       shortestDouble(static_cast<float>(f.totalReBufferTime) /
                                      static_cast<float>(totalSessionTimeLocked())),
                       guard);
  }
  const auto longest = storedInteger(f.performanceMetrices, Metric::maxRebufferTime);
  // With 300 stored, a wait of 250 changes nothing and one of 450 replaces it. If nothing is
  // stored, any wait above 0 is taken.
  if (longest ? *longest < wait : wait > 0)
    replacePatchLocked(Metric::maxRebufferTime, wait, guard);
}

std::int64_t TallyoTrackingManager::getTotalSessionTime() const {
  std::lock_guard lock(mutex_);
  return totalSessionTimeLocked();
}

std::int64_t TallyoTrackingManager::totalSessionTimeLocked() const {
  const auto& f = fields_;
  const auto join =
      storedInteger(f.performanceMetrices, TallyoPerformanceMetric::joinTime).value_or(0);
  // All in milliseconds, hence the factor for the played seconds: 40 s played, 1500 joining, 500
  // rebuffering and 800 seeking give 42800.
  return f.totalPlayed * 1000 + join + f.totalReBufferTime + f.totalSeekTime;
}

void TallyoTrackingManager::handleSeekEnd() {
  Guard guard(*this);
  seekEndLocked(guard);
}

// Ends a seek and updates the mean seek time. Without a recorded start it only clears the flag.
void TallyoTrackingManager::seekEndLocked(Guard& guard) {
  auto& f = fields_;
  f.isSeeking = false;
  if (!f.seekStartTime) return;
  const std::int64_t seek = millisecondsBetween(*f.seekStartTime, platform::Date::now());
  ++f.seekCounter;
  f.totalSeekTime += seek;
  // The counter was raised just above, so it is at least 1. The division drops the fraction: seeks
  // of 301 and 400 ms give 701 / 2 = 350.
  replacePatchLocked(TallyoPerformanceMetric::meanSeekTime, f.totalSeekTime / f.seekCounter, guard);
  trackLocked(TallyoPlayerEvent::seeked, std::nullopt);
}

void TallyoTrackingManager::removePerformancePatchFor(TallyoPerformanceMetric metric) {
  Guard guard(*this);
  removePatchLocked(metric, guard);
}

// Only queues an operation. The stored metric does not change and operations already queued for it
// remain; replacePatchLocked is the one that handles both.
void TallyoTrackingManager::setPerformancePatchFor(TallyoPerformanceMetric metric,
                                                   nlohmann::json value) {
  Guard guard(*this);
  appendPatchLocked(metric, std::move(value), guard);
}

// The value becomes the metric's current one and the only queued operation
// of that metric.
void TallyoTrackingManager::replacePatchLocked(TallyoPerformanceMetric metric, nlohmann::json value,
                                               Guard& guard) {
  // Has to come before the append, because it deletes by path and would take the new operation
  // away as well.
  removePatchLocked(metric, guard);
  // Copies the value; the append below then moves it.
  fields_.performanceMetrices[std::string(performanceMetricName(metric))] = value;
  appendPatchLocked(metric, std::move(value), guard);
}

void TallyoTrackingManager::removePatchLocked(TallyoPerformanceMetric metric, Guard& guard) {
  auto& patch = fields_.performanceMetricesPatch;
  const std::string path = perfPath(metric);
  std::erase_if(patch, [&](const nlohmann::json& operation) {
    auto found = operation.find("path");
    return found != operation.end() && found->is_string() && *found == path;
  });
  guard.debug(
      "TallyoTrackingManager.removePerformancePatchFor(metric:) Updated Performance Metrices "
      "Patch is " +
      nlohmann::json(patch).dump());
}

void TallyoTrackingManager::appendPatchLocked(TallyoPerformanceMetric metric, nlohmann::json value,
                                              Guard& guard) {
  auto& patch = fields_.performanceMetricesPatch;
  // Operations are applied in order, so if a metric is queued more than once the last value wins.
  patch.push_back({{"op", "replace"}, {"path", perfPath(metric)}, {"value", std::move(value)}});
  guard.debug(
      "TallyoTrackingManager.setPerformancePatchFor(metric:withValue:) Updated Performance "
      "Metrices Patch is " +
      nlohmann::json(patch).dump());
}

}  // namespace orvu
