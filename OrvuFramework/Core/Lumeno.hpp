#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/Core/RawTextCases.hpp"
#include "Platform/Foundation/UserInfo.hpp"

namespace platform {
class NotificationCenter;
}

namespace orvu {

class AssetPlaybackDelegate;
class DownloadInfo;
class DownloadInfoFilter;
class OrvuPlayerViewController;
class OrvuPlayerViewControllerDelegate;
class PlayerViewController;

// The library's static configuration and entry class.
//
// Settings start from fixed defaults and are never persisted. Getters are
// plain reads; every setting may be read and written from any thread. The
// setters of logLevel, preferredCaptionsLanguage and enableAutoPlay, and the
// entry points setPlaybackDelegate() and getValueOfPlaybackProperty(), first
// run the crash-reporting preamble (crashReportingPreamble()); the
// enableTallyo and enablePiPMode setters follow their own rules.
// The functions that reach the player screen (getOrvuPlayerViewController,
// setUIPlayerDelegate, setEnablePiPMode) belong on the main queue.
class Lumeno {
 public:
  // Ordered: info < warning < error. Error lines always print.
  enum class LogLevel : std::uint8_t { info, warning, error };

  // A playback total of the running analytics session. Compares and
  // switches as its `Case`.
  class PlaybackProperty {
   public:
    enum Case : std::uint8_t { totalPlayed, totalCovered };

    constexpr PlaybackProperty(Case value) noexcept : value_(value) {}
    constexpr operator Case() const noexcept { return value_; }

    // Exact, case-sensitive match of a raw text; none for any other text.
    static constexpr std::optional<PlaybackProperty> fromRawValue(std::string_view rawValue) {
      if (auto found = detail::caseForRawText<Case>(kRawTexts, rawValue)) {
        return PlaybackProperty(*found);
      }
      return std::nullopt;
    }
    constexpr std::string_view rawValue() const { return kRawTexts[value_]; }

   private:
    static constexpr std::array<std::string_view, 2> kRawTexts{"totalPlayed", "totalCovered"};
    Case value_;
  };

  // Holds nothing; every member is static.
  Lumeno() = default;

  static LogLevel logLevel();  // default warning
  static void setLogLevel(LogLevel level);
  static std::optional<std::string> preferredCaptionsLanguage();  // default none
  static void setPreferredCaptionsLanguage(std::optional<std::string> language);
  static bool enableTallyo();  // default true
  // False: schedules an upload of stored crash reports, then unregisters the
  // crash logger. True: registers it (when the handler is not installed) and
  // schedules an upload.
  static void setEnableTallyo(bool enabled);
  static bool enablePiPMode();  // default true
  // Creates the player screen when needed and copies the value into it.
  static void setEnablePiPMode(bool enabled);
  static bool enableAutoPlay();  // default true
  static void setEnableAutoPlay(bool enabled);

  // Held weakly by the playback manager.
  static void setPlaybackDelegate(const std::shared_ptr<AssetPlaybackDelegate>& delegate);
  // The one player screen, the same object on every call.
  static std::shared_ptr<OrvuPlayerViewController> getOrvuPlayerViewController();
  // Held weakly by the player screen.
  static void setUIPlayerDelegate(
      const std::shared_ptr<OrvuPlayerViewControllerDelegate>& delegate);
  // The stored videos that are downloaded or downloading, as `filterBy`
  // asks; runs the preamble. Main queue: it reads the download manager.
  static std::vector<DownloadInfo> getListOfDownloads(const DownloadInfoFilter& filterBy);
  // None without a current asset; otherwise exactly {"AssetVideoId": text,
  // <raw value>: std::int64_t}.
  static std::optional<platform::UserInfo> getValueOfPlaybackProperty(PlaybackProperty property);
};

// Writes "[orvu] " + message when `level` is at or above Lumeno::logLevel().
void log(std::string_view message, Lumeno::LogLevel level);
// Writes "[orvu] " + message, whatever the level, while the environment
// variable "Lumeno_Debug_Logging" is set (to any value, the empty one too).
void debugLog(std::string_view message);

// The library's private notification centre, distinct from the default one.
std::shared_ptr<platform::NotificationCenter> sdkNotificationCenter();
// The one player screen; its first creation runs the preamble.
std::shared_ptr<PlayerViewController> sharedPlayerViewController();

// Until the crash detector's handler is installed: registers the crash
// logger when enableTallyo is set, then schedules an upload of stored crash
// reports. Once the handler is installed it does nothing.
void crashReportingPreamble();

}  // namespace orvu
