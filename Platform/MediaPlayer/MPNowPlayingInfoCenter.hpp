#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/MediaPlayer/MPMediaItemArtwork.hpp"

namespace platform {

// Keys of the now-playing information.
inline constexpr const char* MPMediaItemPropertyTitle = "MPMediaItemPropertyTitle";
inline constexpr const char* MPMediaItemPropertyArtwork = "MPMediaItemPropertyArtwork";
inline constexpr const char* MPMediaItemPropertyPlaybackDuration =
    "MPMediaItemPropertyPlaybackDuration";
inline constexpr const char* MPNowPlayingInfoPropertyElapsedPlaybackTime =
    "MPNowPlayingInfoPropertyElapsedPlaybackTime";
inline constexpr const char* MPNowPlayingInfoPropertyPlaybackRate =
    "MPNowPlayingInfoPropertyPlaybackRate";

using MPNowPlayingValue =
    std::variant<std::string, double, float, std::shared_ptr<MPMediaItemArtwork>>;
using MPNowPlayingInfo = std::map<std::string, MPNowPlayingValue>;

// What the system shows of the item the app plays. One centre per launch.
// Threading: any thread; reads and replacements are atomic.
class MPNowPlayingInfoCenter {
 public:
  static MPNowPlayingInfoCenter& defaultCenter();

  MPNowPlayingInfoCenter() = default;
  MPNowPlayingInfoCenter(const MPNowPlayingInfoCenter&) = delete;
  MPNowPlayingInfoCenter& operator=(const MPNowPlayingInfoCenter&) = delete;

  std::optional<MPNowPlayingInfo> nowPlayingInfo() const;
  // None clears the information.
  void setNowPlayingInfo(std::optional<MPNowPlayingInfo> info);

  // Test hooks: from now on, in every launch, each value set is kept (off
  // at first, so that a long playback keeps nothing); the values kept in
  // this launch, oldest first.
  static void setKeepsHistoryForTesting(bool keeps);
  std::vector<std::optional<MPNowPlayingInfo>> historyForTesting() const;

 private:
  mutable std::mutex mutex_;
  std::optional<MPNowPlayingInfo> info_;                  // guarded by mutex_
  std::vector<std::optional<MPNowPlayingInfo>> history_;  // guarded by mutex_
};

}  // namespace platform
