#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvuFramework/Core/OrvuAsset.hpp"

namespace orvu {

// What the download list should hold: the videos (none: every stored video;
// an empty list: none) and the states wanted. A plain value.
class DownloadInfoFilter {
 public:
  DownloadInfoFilter(std::optional<std::vector<std::string>> videoId,
                     std::vector<OrvuAsset::DownloadState> downloadState)
      : videoId_(std::move(videoId)), downloadState_(std::move(downloadState)) {}

  const std::optional<std::vector<std::string>>& videoId() const { return videoId_; }
  const std::vector<OrvuAsset::DownloadState>& downloadState() const { return downloadState_; }

 private:
  std::optional<std::vector<std::string>> videoId_;
  std::vector<OrvuAsset::DownloadState> downloadState_;
};

}  // namespace orvu
