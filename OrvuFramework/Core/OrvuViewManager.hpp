#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/Otp.hpp"
#include "OrvuFramework/Core/PlayerView.hpp"
#include "OrvuFramework/Core/Token.hpp"
#include "OrvuFramework/Core/TokenType.hpp"
#include "Platform/Combine/ObservableObject.hpp"
#include "Platform/Combine/Published.hpp"

namespace orvu {

class PlaybackHandler;

// The entry point for hosts with declarative screens: one manager per video,
// observed through its published values. It starts playback and hands back a
// PlayerView, or starts, cancels and deletes a download and publishes its
// state, progress and failure.
//
// This build loads no asset: the initializers store their arguments and
// print the simulator notice, and the library (or its example host) sets
// the asset.
//
// Threading: call the operations, and destroy the manager, on the main
// queue. Download reports are published on the main queue; the playback
// closure runs on the thread of each report (the ready report from the
// player's observation, a load error from the main queue) and may run more
// than once.
class OrvuViewManager : public platform::ObservableObject {
 public:
  using OnReadyToPlay = std::function<void(std::optional<PlayerView>, std::optional<OrvuError>)>;

  OrvuViewManager(std::string videoId, const Otp& otp, std::string playbackInfo);
  OrvuViewManager(std::string videoId, const Token& token);
  ~OrvuViewManager() override;

  // The video id.
  const std::string& id() const { return id_; }

  // For the library: the asset of `id()`, made and registered.
  std::shared_ptr<OrvuAsset> asset() const;
  void setAsset(std::shared_ptr<OrvuAsset> asset);

  // Plays the asset: offline when it is downloaded, else online with the
  // stored credentials. Without an asset, `onReadyToPlay` runs at once with
  // no view and assetNotLoaded. Each later ready report runs it again with a
  // new view; a failure runs it with no view and assetNotLoaded.
  virtual void initiatePlayback(OnReadyToPlay onReadyToPlay);
  // Downloads the asset's first quality and follows that download only.
  // Without an asset: downloadError assetNotLoaded; without qualities:
  // downloadError noVideoQualityFound.
  virtual void initiateDownload();
  // Both publish notDownloaded and 0, also without an asset.
  virtual void deleteDownload();
  virtual void cancelDownload();

  // Each assignment announces itself on objectWillChange() first.
  platform::Published<std::optional<OrvuError>> loadError{*this};
  platform::Published<std::optional<std::string>> posterImage{*this};  // a URL
  platform::Published<std::optional<std::string>> title{*this};
  platform::Published<std::optional<OrvuAsset::DownloadState>> downloadState{*this};
  platform::Published<std::optional<double>> percentDownload{*this};
  platform::Published<std::optional<OrvuError>> downloadError{*this};

 private:
  OrvuViewManager(std::string videoId, std::string token, TokenType tokenType,
                  std::string playbackInfo);
  void countApiUsage(std::string_view signature) const;
  void resetDownloadValues();

  const std::string id_;
  const std::string token_;
  const TokenType tokenType_;
  const std::string playbackInfo_;  // empty for the token form
  mutable std::mutex assetMutex_;
  std::shared_ptr<OrvuAsset> asset_;
  const std::shared_ptr<PlaybackHandler> handler_;
  // Work queued for the manager holds this weakly: gone, the work is dropped.
  const std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace orvu
