/*
 * Keeps the current now-playing information under a mutex and, while a process-wide flag is on,
 * also appends each value set to a history.
 */
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"

#include <atomic>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

std::atomic<bool>& keepsHistory() {
  static std::atomic<bool> keeps{false};
  return keeps;
}

}  // namespace

MPNowPlayingInfoCenter& MPNowPlayingInfoCenter::defaultCenter() {
  // Allocated once and never deleted, so no static destructor takes it away at process exit.
  static auto* centres = new PerLaunch<MPNowPlayingInfoCenter>();
  return centres->get();
}

std::optional<MPNowPlayingInfo> MPNowPlayingInfoCenter::nowPlayingInfo() const {
  std::lock_guard lock(mutex_);
  return info_;
}

void MPNowPlayingInfoCenter::setNowPlayingInfo(std::optional<MPNowPlayingInfo> info) {
  std::lock_guard lock(mutex_);
  // Copies before the move below empties the argument; a clear is recorded too, as nullopt.
  if (keepsHistory()) history_.push_back(info);
  info_ = std::move(info);
}

void MPNowPlayingInfoCenter::setKeepsHistoryForTesting(bool keeps) {
  keepsHistory() = keeps;
}

std::vector<std::optional<MPNowPlayingInfo>> MPNowPlayingInfoCenter::historyForTesting() const {
  std::lock_guard lock(mutex_);
  return history_;
}

}  // namespace platform
