#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/CoreMedia/CMTime.hpp"

namespace orvu {

// The window of a video that the viewer is shown. Held by std::shared_ptr:
// the player screen later moves `clipStart` of the host's own object. Every
// member may be called from any thread.
class Clipping {
 public:
  // Receives the warning of a refused window; without one it goes to the
  // library's log at warning level, where a host sees it.
  using WarningLog = std::function<void(std::string_view)>;

  // With `clipStartInSeconds` < `clipEndInSeconds`: both times in whole
  // seconds at time scale 10, with the colour and the flag. Otherwise, or when
  // a time does not fit the media time's 64-bit value at that scale, warns
  // "Invalid clip time" and leaves all four fields absent.
  Clipping(std::optional<std::string> markerColor, std::uint64_t clipStartInSeconds,
           std::uint64_t clipEndInSeconds, bool clipped, const WarningLog& warn = {});
  Clipping(const Clipping&) = delete;
  Clipping& operator=(const Clipping&) = delete;

  // For the library; hosts only construct.
  std::optional<std::string> markerColor() const;
  std::optional<platform::CMTime> clipStart() const;
  std::optional<platform::CMTime> clipEnd() const;
  std::optional<bool> clipped() const;

  void setClipStart(std::optional<platform::CMTime> clipStart);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> markerColor_;
  std::optional<platform::CMTime> clipStart_;
  std::optional<platform::CMTime> clipEnd_;
  std::optional<bool> clipped_;
};

}  // namespace orvu
