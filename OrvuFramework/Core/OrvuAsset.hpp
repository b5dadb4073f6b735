#pragma once

#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "OrvuFramework/Core/RawTextCases.hpp"

namespace orvu {

// A video the host can play and download. Only its nested value types are
// declared so far; the asset's state and operations come later.
class OrvuAsset {
 public:
  // One rendition of the video. Held by std::shared_ptr and equal only to
  // itself: compare the pointers; there is deliberately no operator==.
  // Ordered by bitrate alone. The flags and the label may be read and written
  // from any thread; the other fields are fixed at creation.
  class VideoQuality {
   public:
    struct Resolution {
      std::optional<std::int64_t> width;
      std::optional<std::int64_t> height;
    };

    // The fields in their declared order.
    VideoQuality(std::string resolution, std::uint64_t bitrate, bool active, bool activeForDownload,
                 std::string url, std::optional<std::string> label, Resolution size)
        : resolution_(std::move(resolution)),
          bitrate_(bitrate),
          url_(std::move(url)),
          size_(size),
          active_(active),
          activeForDownload_(activeForDownload),
          label_(std::move(label)) {}
    VideoQuality(const VideoQuality&) = delete;
    VideoQuality& operator=(const VideoQuality&) = delete;

    // For the host.
    const std::string& resolution() const { return resolution_; }
    std::uint64_t bitrate() const { return bitrate_; }
    bool active() const { return active_.load(); }

    // For the library.
    void setActive(bool active) { active_.store(active); }
    bool activeForDownload() const { return activeForDownload_.load(); }
    void setActiveForDownload(bool active) { activeForDownload_.store(active); }
    // The variant playlist's address: the resource loader takes two qualities
    // with the same url as one choice.
    const std::string& url() const { return url_; }
    const Resolution& size() const { return size_; }
    std::optional<std::string> label() const {
      std::lock_guard lock(labelMutex_);
      return label_;
    }
    void setLabel(std::optional<std::string> label) {
      std::lock_guard lock(labelMutex_);
      label_ = std::move(label);
    }

    friend std::weak_ordering operator<=>(const VideoQuality& a, const VideoQuality& b) {
      return a.bitrate_ <=> b.bitrate_;
    }

   private:
    const std::string resolution_;
    const std::uint64_t bitrate_;
    const std::string url_;
    const Resolution size_;
    std::atomic<bool> active_;
    std::atomic<bool> activeForDownload_;
    mutable std::mutex labelMutex_;
    std::optional<std::string> label_;
  };

  // The state of a video's offline copy: an integer enumeration with a raw
  // text. Compares and switches as its `Case`.
  class DownloadState {
   public:
    enum Case : std::int64_t { notDownloaded = 0, downloading = 1, downloaded = 2, paused = 3 };

    constexpr DownloadState(Case value) noexcept : value_(value) {}
    constexpr operator Case() const noexcept { return value_; }

    // Exact match of one of the four raw texts; the case names are not raw texts.
    static constexpr std::optional<DownloadState> fromRawValue(std::string_view rawValue) {
      if (auto found = detail::caseForRawText<Case>(kRawTexts, rawValue)) {
        return DownloadState(*found);
      }
      return std::nullopt;
    }
    constexpr std::string_view rawValue() const { return kRawTexts[value_]; }

   private:
    static constexpr std::array<std::string_view, 4> kRawTexts{"not downloaded", "downloading",
                                                               "downloaded", "paused"};
    Case value_;
  };

  // The userInfo keys of the download notifications.
  class Keys {
   public:
    Keys() = default;
    static constexpr std::string_view videoId = "AssetVideoId";
    static constexpr std::string_view percentDownloaded = "AssetPercentDownloadedKey";
    static constexpr std::string_view downloadState = "AssetDownloadStateKey";
    static constexpr std::string_view message = "ErrorMessage";
    static constexpr std::string_view code = "ErrorCode";
  };

  // The video this asset plays; fixed at creation.
  explicit OrvuAsset(std::string videoId = {}) : videoId_(std::move(videoId)) {}
  OrvuAsset(const OrvuAsset&) = delete;
  OrvuAsset& operator=(const OrvuAsset&) = delete;

  const std::string& videoId() const { return videoId_; }

 private:
  std::string videoId_;
};

}  // namespace orvu

template <>
struct std::hash<orvu::OrvuAsset::DownloadState> {
  std::size_t operator()(orvu::OrvuAsset::DownloadState state) const noexcept {
    return orvu::detail::hashRawText(state.rawValue());
  }
};
