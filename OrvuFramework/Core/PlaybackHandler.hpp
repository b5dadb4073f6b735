#pragma once

// Internal to the library: the bridge of OrvuViewManager.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackDelegate.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

namespace orvu {

// The playback delegate and download observer of one OrvuViewManager. It
// passes on the playback reports of the playback manager, and the download
// notifications of the default centre that concern its own asset's video.
//
// Threading: any thread. Reports reach the closures on the thread that
// delivers them, without a lock held. Hold it by std::shared_ptr: its
// observers keep it alive only while they run.
class PlaybackHandler : public AssetPlaybackDelegate,
                        public std::enable_shared_from_this<PlaybackHandler> {
 public:
  // The ready player (null: none) or an error.
  using GetPlayer =
      std::function<void(std::shared_ptr<platform::AVPlayer>, std::optional<OrvuError>)>;
  using GetDownloadInfo = std::function<void(std::optional<OrvuAsset::DownloadState>,
                                             std::optional<double>, std::optional<OrvuError>)>;

  PlaybackHandler() = default;
  ~PlaybackHandler() override;

  // Replaces the earlier closure.
  void setGetPlayer(GetPlayer getPlayer);
  void setGetDownloadInfo(GetDownloadInfo getDownloadInfo);
  std::shared_ptr<OrvuAsset> asset() const;

  // Follows `forAsset`'s download: registers on the default centre for the
  // three download notifications (each call registers once more).
  void addDownloadObservers(const std::shared_ptr<OrvuAsset>& forAsset);
  // Removes every registration made by addDownloadObservers().
  void removeDownloadObservers();

  // Only for the asset's own video; others are ignored, as are
  // notifications without the expected entries. The own video reaching
  // "downloaded" ends the observing.
  void handleDownloadStateChange(const platform::Notification& notification);
  void handleDownloadProgress(const platform::Notification& notification);
  void handleDownloadFailed(const platform::Notification& notification);

  // The player, and no error.
  void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>& player) override;
  void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>& player) override;
  // No player, and the error.
  void streamLoadErrorWithError(const OrvuError& error) override;

 private:
  // The closure, when the notification concerns the observed asset's video.
  GetDownloadInfo reportTarget(const platform::Notification& notification) const;
  void reportPlayer(const std::shared_ptr<platform::AVPlayer>& player,
                    std::optional<OrvuError> error);

  mutable std::mutex mutex_;
  GetPlayer getPlayer_;
  GetDownloadInfo getDownloadInfo_;
  std::shared_ptr<OrvuAsset> asset_;
  std::vector<platform::NotificationCenter::Token> observers_;
};

}  // namespace orvu
