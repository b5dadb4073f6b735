#pragma once

#include <optional>
#include <string>
#include <utility>

namespace orvu {

class DownloadList;

// What the download list tells of one video. A plain value; only the
// download list makes one.
class MediaInfo {
 public:
  class ConstructionKey {
    friend class DownloadList;
    ConstructionKey() = default;
  };

  MediaInfo(ConstructionKey, std::string videoId, std::optional<std::string> title,
            std::optional<std::string> mediaDescription, double duration)
      : videoId_(std::move(videoId)),
        title_(std::move(title)),
        mediaDescription_(std::move(mediaDescription)),
        duration_(duration) {}

  const std::string& videoId() const { return videoId_; }
  const std::optional<std::string>& title() const { return title_; }
  const std::optional<std::string>& mediaDescription() const { return mediaDescription_; }
  // Seconds.
  double duration() const { return duration_; }

 private:
  std::string videoId_;
  std::optional<std::string> title_;
  std::optional<std::string> mediaDescription_;
  double duration_;
};

}  // namespace orvu
