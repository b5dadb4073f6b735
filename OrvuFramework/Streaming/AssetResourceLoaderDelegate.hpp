#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/TokenType.hpp"
#include "Platform/AVFoundation/AVAssetResourceLoader.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/HTTPURLResponse.hpp"

namespace orvu {

// The resource-loader delegate of one streaming load or one download: it
// answers the player's requests for the library's own URL schemes. The
// master playlist ("lumenoMain") comes from the asset's cached manifest or an
// HTTPS fetch, rewritten; media playlists ("lumenoMedia") are fetched and
// rewritten, collecting key URIs into the asset; subtitle playlists
// ("lumenoSubtitle") are generated. Any other scheme is a key URL when its
// host is the marker host and the asset's tech is cbcsi. Every request it
// takes is finished, with data or an error: none is left waiting, except
// when the delegate is gone before a fetch completes.
//
// Held by std::shared_ptr (fetch completions hold it weakly). Made empty; its
// creator fills the fields while it sets the URL asset up.
//
// Threading: the entry points run on the delegate's serial queue; fetches
// complete on the shared URL session's queue. One mutex guards the fields
// (accessors copy in and out); the asset guards its own fields and key ids
// are appended in one step; the caption selection is read, chosen and
// written under one process-wide lock, as the streaming and the download
// loader of an asset share its captions.
class AssetResourceLoaderDelegate
    : public platform::AVAssetResourceLoaderDelegate,
      public std::enable_shared_from_this<AssetResourceLoaderDelegate> {
 public:
  using LoadingRequest = std::shared_ptr<platform::AVAssetResourceLoadingRequest>;

  static constexpr std::string_view mainScheme = "lumenoMain";
  static constexpr std::string_view mediaScheme = "lumenoMedia";
  static constexpr std::string_view subtitleScheme = "lumenoSubtitle";

  // The host that marks key URLs. Empty (the default): no URL is a key URL.
  static std::string keyUrlMarkerHost();
  static void setKeyUrlMarkerHost(std::string host);

  // `attempt`: the playback or download attempt whose failures the loader
  // reports; once another attempt replaces it, they are the reporter's to
  // drop, and a key URL is finished with a cancellation, with no licence
  // request.
  explicit AssetResourceLoaderDelegate(AttemptTag attempt = {}) : attempt_(attempt) {}
  ~AssetResourceLoaderDelegate() override = default;
  AssetResourceLoaderDelegate(const AssetResourceLoaderDelegate&) = delete;
  AssetResourceLoaderDelegate& operator=(const AssetResourceLoaderDelegate&) = delete;

  // The credential token sent with a cbcsi licence request.
  std::optional<std::string> token() const { return read(token_); }
  void setToken(std::optional<std::string> value) { write(token_, std::move(value)); }
  std::optional<std::string> playbackInfo() const { return read(playbackInfo_); }
  void setPlaybackInfo(std::optional<std::string> value) { write(playbackInfo_, std::move(value)); }
  std::optional<TokenType> tokenType() const { return read(tokenType_); }
  void setTokenType(std::optional<TokenType> value) { write(tokenType_, value); }
  std::optional<std::string> licenseUrl() const { return read(licenseUrl_); }
  void setLicenseUrl(std::optional<std::string> value) { write(licenseUrl_, std::move(value)); }
  // The content id of every cbcsi licence request.
  std::optional<std::string> contentKeyId() const { return read(contentKeyId_); }
  void setContentKeyId(std::optional<std::string> value) { write(contentKeyId_, std::move(value)); }
  // Held weakly: the asset owns its loaders, and a strong reference back
  // would keep an asset nobody uses alive for ever. The player, the download
  // manager and the registry keep an asset alive while it is in use.
  std::shared_ptr<OrvuAsset> asset() const { return read(asset_).lock(); }
  void setAsset(const std::shared_ptr<OrvuAsset>& value) {
    write(asset_, std::weak_ptr<OrvuAsset>(value));
  }
  // None: automatic quality, every variant is kept.
  std::shared_ptr<OrvuAsset::VideoQuality> activeVideoQuality() const {
    return read(activeVideoQuality_);
  }

  // Keeps the current quality when it has the same url as `quality`;
  // otherwise `quality` becomes the active one. None changes nothing.
  virtual void setActiveVideoQuality(const std::shared_ptr<OrvuAsset::VideoQuality>& quality);
  // The licence of a key URL for the cbcsi tech: one licence exchange with
  // `licenseUrl` and the loader's credentials, blocking the calling queue
  // (the loader's own) until the answer is in; never waits for the main
  // queue. On success hands the server's resume position and watermark
  // definitions to the asset. Throws an OrvuError.
  virtual platform::Data requestLicense(const std::string& keyId, const std::string& contentId);
  // True: taken, and finished now or later; false: not handled.
  virtual bool handleLoadingRequest(const LoadingRequest& request);

  // The platform's entry points; a renewal is handled like a first request.
  bool shouldWaitForLoadingOfRequestedResource(platform::AVAssetResourceLoader& resourceLoader,
                                               LoadingRequest loadingRequest) override;
  bool shouldWaitForRenewalOfRequestedResource(platform::AVAssetResourceLoader& resourceLoader,
                                               LoadingRequest renewalRequest) override;

  // The handlers of the dispatch.
  bool handleMainRequest(const LoadingRequest& request);
  bool handleMediaRequest(const LoadingRequest& request);
  bool handleSubtitleRequest(const LoadingRequest& request);

  // The error that ends a master-playlist fetch by its outcome; none when
  // the body can be rewritten (2xx with a body).
  static std::optional<OrvuError> mainFetchFailure(
      const std::optional<platform::Data>& body,
      const std::optional<platform::HTTPURLResponse>& response,
      const std::optional<platform::Error>& transportError);
  // The same for a media playlist: every unusable answer is
  // manifestResponseEmpty; a fetch without a body maps as for the master.
  static std::optional<OrvuError> mediaFetchFailure(
      const std::optional<platform::Data>& body,
      const std::optional<platform::HTTPURLResponse>& response,
      const std::optional<platform::Error>& transportError);

 private:
  enum class PlaylistKind { main, media };

  template <class T>
  T read(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }
  template <class T, class U>
  void write(T& field, U&& value) {
    std::lock_guard lock(mutex_);
    field = std::forward<U>(value);
  }

  bool handleKeyRequest(const LoadingRequest& request);
  // Starts the GET of `url` (an answer of at most AnswerLimits::playlist);
  // the answer finishes `request` on the session's queue.
  void fetch(PlaylistKind kind, const LoadingRequest& request, const std::string& url);
  void completeFetch(PlaylistKind kind, const LoadingRequest& request, const std::string& url,
                     std::optional<platform::Data> body,
                     std::optional<platform::HTTPURLResponse> response,
                     std::optional<platform::Error> transportError);
  // The rewritten master playlist; applies the caption choice to the asset.
  // None, logged, when the master had variants and keeps none of them.
  std::optional<std::string> rewriteMainPlaylist(std::string playlist);
  // Answers the rewritten master and records manifestLoaded; without one,
  // reports manifestLoadError to the host and finishes with it.
  void answerMain(const LoadingRequest& request, const std::optional<std::string>& rewritten);
  std::string rewriteMediaPlaylist(std::string playlist, const std::string& playlistUrl);
  // Gives `text` and finishes, or finishes with manifestLoadError when it is
  // not UTF-8.
  static bool answer(const LoadingRequest& request, const std::string& text);

  const AttemptTag attempt_;
  mutable std::mutex mutex_;  // guards every field below
  std::optional<std::string> token_;
  std::optional<std::string> playbackInfo_;
  std::optional<TokenType> tokenType_;
  std::optional<std::string> licenseUrl_;
  std::optional<std::string> contentKeyId_;
  std::weak_ptr<OrvuAsset> asset_;
  std::shared_ptr<OrvuAsset::VideoQuality> activeVideoQuality_;
};

}  // namespace orvu
