#pragma once

#include <optional>
#include <string>
#include <utility>

#include "OrvuFramework/Core/MediaInfo.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"

namespace orvu {

// One entry of the download list. A plain value; only the download list
// makes one. The host may change its status and progress.
class DownloadInfo {
 public:
  DownloadInfo(MediaInfo::ConstructionKey, MediaInfo mediaInfo, std::optional<std::string> poster,
               OrvuAsset::DownloadState status, double percentDownloaded, double aspectRatio)
      : mediaInfo_(std::move(mediaInfo)),
        poster_(std::move(poster)),
        status_(status),
        percentDownloaded_(percentDownloaded),
        aspectRatio_(aspectRatio) {}

  const MediaInfo& mediaInfo() const { return mediaInfo_; }
  // The path of the poster file, when there is one.
  const std::optional<std::string>& poster() const { return poster_; }
  OrvuAsset::DownloadState status() const { return status_; }
  void setStatus(OrvuAsset::DownloadState status) { status_ = status; }
  // Fraction 0 to 1.
  double percentDownloaded() const { return percentDownloaded_; }
  void setPercentDownloaded(double fraction) { percentDownloaded_ = fraction; }
  double aspectRatio() const { return aspectRatio_; }

 private:
  MediaInfo mediaInfo_;
  std::optional<std::string> poster_;
  OrvuAsset::DownloadState status_;
  double percentDownloaded_;
  double aspectRatio_;
};

}  // namespace orvu
