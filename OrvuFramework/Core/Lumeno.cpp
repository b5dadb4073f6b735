/*
 * Keeps the launch's settings and passes their changes on to the crash reporting, playback and
 * player screen objects. Settings, the caption language, the notification centre and the player
 * screen are each made on first use in a per-launch holder. Many entry points run
 * crashReportingPreamble() before their own work, so crash reporting starts with whichever of them
 * a host calls first. Log lines pass a level check or an environment check, get their prefix and
 * go to LogOutput.
 */
#include "OrvuFramework/Core/Lumeno.hpp"

#include <atomic>
#include <mutex>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/CrashDetector.hpp"
#include "OrvuFramework/Telemetry/CrashLogger.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"

namespace orvu {
namespace {

// The settings of a launch, each at its initial value until a host sets it.
struct Settings {
  // Atomics let any thread read or write one setting without a lock; nothing ties two settings
  // together, so a reader may see one change before another.
  std::atomic<Lumeno::LogLevel> logLevel{Lumeno::LogLevel::warning};
  std::atomic<bool> enableTallyo{true};
  std::atomic<bool> enablePiPMode{true};
  std::atomic<bool> enableAutoPlay{true};
};

Settings& settings() {
  static auto* instance = new platform::PerLaunch<Settings>;
  return instance->get();
}

// An optional string cannot be a std::atomic, so it has its own mutex; the getter returns a copy
// made under it.
struct CaptionLanguage {
  std::mutex mutex;
  std::optional<std::string> value;
};

CaptionLanguage& captionLanguage() {
  static auto* instance = new platform::PerLaunch<CaptionLanguage>;
  return instance->get();
}

void writePrefixed(std::string_view message) {
  std::string line = "[orvu] ";
  line += message;
  LogOutput::writeLine(line);
}

}  // namespace

Lumeno::LogLevel Lumeno::logLevel() {
  return settings().logLevel.load();
}

void Lumeno::setLogLevel(LogLevel level) {
  // Runs before the store, so the preamble's own log lines are still filtered by the old level.
  crashReportingPreamble();
  settings().logLevel.store(level);
}

std::optional<std::string> Lumeno::preferredCaptionsLanguage() {
  auto& language = captionLanguage();
  std::lock_guard lock(language.mutex);
  return language.value;
}

void Lumeno::setPreferredCaptionsLanguage(std::optional<std::string> value) {
  crashReportingPreamble();
  auto& language = captionLanguage();
  std::lock_guard lock(language.mutex);
  language.value = std::move(value);
}

bool Lumeno::enableTallyo() {
  return settings().enableTallyo.load();
}

void Lumeno::setEnableTallyo(bool enabled) {
  // Stored first, so that a preamble running on another thread from here on already sees the new
  // choice.
  settings().enableTallyo.store(enabled);
  auto logger = CrashLogger::shared();
  if (!enabled) {
    // The upload is scheduled while the logger is still registered; removal follows, and only when
    // a handler is installed.
    logger->syncUpCrashLogs();
    if (CrashDetector::handlerInstalled()) CrashDetector::remove(logger);
    return;
  }
  // With a handler already installed there is nothing to register, and no upload is scheduled
  // either.
  if (CrashDetector::handlerInstalled()) return;
  CrashDetector::add(logger);
  logger->syncUpCrashLogs();
}

bool Lumeno::enablePiPMode() {
  return settings().enablePiPMode.load();
}

void Lumeno::setEnablePiPMode(bool enabled) {
  settings().enablePiPMode.store(enabled);
  auto screen = sharedPlayerViewController();
  screen->isPipModeEnabled = enabled;
  // Before the view is loaded and has its control there is nothing to set up; the flag copied
  // above then just stays on the screen.
  if (screen->isViewLoaded() && screen->playerControl) screen->setupPictureInPicture();
}

bool Lumeno::enableAutoPlay() {
  return settings().enableAutoPlay.load();
}

void Lumeno::setEnableAutoPlay(bool enabled) {
  crashReportingPreamble();
  settings().enableAutoPlay.store(enabled);
}

void Lumeno::setPlaybackDelegate(const std::shared_ptr<AssetPlaybackDelegate>& delegate) {
  crashReportingPreamble();
  AssetPlaybackManager::shared()->delegate = delegate;
}

std::shared_ptr<OrvuPlayerViewController> Lumeno::getOrvuPlayerViewController() {
  return sharedPlayerViewController();
}

void Lumeno::setUIPlayerDelegate(
    const std::shared_ptr<OrvuPlayerViewControllerDelegate>& delegate) {
  sharedPlayerViewController()->delegate = delegate;
}

std::optional<platform::UserInfo> Lumeno::getValueOfPlaybackProperty(PlaybackProperty property) {
  crashReportingPreamble();
  auto asset = AssetPlaybackManager::shared()->resource;
  if (!asset) return std::nullopt;
  auto analytics = TallyoTrackingManager::shared();
  // Both totals come from the tracking manager's running session; for totalPlayed at 42 the answer
  // holds "totalPlayed" mapped to 42 beside the video id.
  std::int64_t value = property == PlaybackProperty::totalPlayed ? analytics->totalPlayed()
                                                                 : analytics->totalCovered();
  return platform::UserInfo{{"AssetVideoId", asset->videoId()},
                            {std::string(property.rawValue()), value}};
}

void log(std::string_view message, Lumeno::LogLevel level) {
  // Levels compare by their declared order: at the default warning, info is dropped, while warning
  // and error print. Error is the highest level, so no setting can silence it.
  if (level < Lumeno::logLevel()) return;
  writePrefixed(message);
}

void debugLog(std::string_view message) {
  if (!platform::ProcessInfo::environment("Lumeno_Debug_Logging")) return;
  writePrefixed(message);
}

std::shared_ptr<platform::NotificationCenter> sdkNotificationCenter() {
  static auto* center = new platform::PerLaunch<std::shared_ptr<platform::NotificationCenter>>(
      [] { return std::make_shared<platform::NotificationCenter>(); });
  return center->get();
}

std::shared_ptr<PlayerViewController> sharedPlayerViewController() {
  // The factory runs the preamble before it makes the screen, so crash reporting is set up before
  // any player code runs. The preamble must therefore never ask for this screen, or creation would
  // re-enter itself.
  static auto* screen = new platform::PerLaunch<std::shared_ptr<PlayerViewController>>([] {
    crashReportingPreamble();
    return PlayerViewController::make();
  });
  return screen->get();
}

void crashReportingPreamble() {
  if (CrashDetector::handlerInstalled()) return;
  // With enableTallyo off the logger is not registered here, yet the upload is still scheduled,
  // and this repeats on each call until some handler is installed.
  auto logger = CrashLogger::shared();
  if (Lumeno::enableTallyo()) CrashDetector::add(logger);
  logger->syncUpCrashLogs();
}

}  // namespace orvu
