#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {

MPNowPlayingInfoCenter& MPNowPlayingInfoCenter::defaultCenter() {
  static auto* centres = new PerLaunch<MPNowPlayingInfoCenter>();
  return centres->get();
}

std::optional<MPNowPlayingInfo> MPNowPlayingInfoCenter::nowPlayingInfo() const {
  std::lock_guard lock(mutex_);
  return info_;
}

void MPNowPlayingInfoCenter::setNowPlayingInfo(std::optional<MPNowPlayingInfo> info) {
  std::lock_guard lock(mutex_);
  history_.push_back(info);
  info_ = std::move(info);
}

std::vector<std::optional<MPNowPlayingInfo>> MPNowPlayingInfoCenter::historyForTesting() const {
  std::lock_guard lock(mutex_);
  return history_;
}

}  // namespace platform
