#pragma once

#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvuFramework/Core/AttemptCredentials.hpp"
#include "OrvuFramework/Core/AttemptTag.hpp"
#include "OrvuFramework/Core/Chapter.hpp"
#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/Core/Credentials.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/Otp.hpp"
#include "OrvuFramework/Core/RawTextCases.hpp"
#include "OrvuFramework/Core/Tech.hpp"
#include "OrvuFramework/Core/Token.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/Streaming/ErrorHandlerDelegate.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"
#include "Platform/CoreMedia/CMTime.hpp"

namespace orvu {

class AssetResourceLoaderDelegate;
class PlayerOptions;

// One video: its metadata, what playback and download need, the state of the
// current streaming session and of the offline copy. Held by std::shared_ptr
// and shared by reference across the library; only the library creates
// assets (the factories of this build print the simulator notice instead).
//
// Threading: every member may be called from any thread; one mutex per asset
// guards its fields (accessors copy in and out). The operations themselves
// belong on the main queue, as the host calls them.
class OrvuAsset : public ErrorHandlerDelegate, public std::enable_shared_from_this<OrvuAsset> {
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

  // Only the library makes assets (OrvuAssetBuilder): the key cannot be
  // made elsewhere, so the constructor is out of the host's reach.
  class ConstructionKey {
    friend class OrvuAssetBuilder;
    ConstructionKey() = default;
  };

  OrvuAsset(ConstructionKey, std::string videoId);
  OrvuAsset(const OrvuAsset&) = delete;
  OrvuAsset& operator=(const OrvuAsset&) = delete;

  // The factories of this build stand for a platform without the key
  // system: they print the simulator notice at error level (so it always
  // prints) and never call `onLoad`. Only makeAsset counts its call.
  using OnLoad = std::function<void(std::shared_ptr<OrvuAsset>, std::optional<OrvuError>)>;
  static void createAsset(const std::string& videoId, const std::optional<std::string>& playerId,
                          OnLoad onLoad);
  static void makeAsset(const std::string& videoId,
                        std::function<void(std::shared_ptr<OrvuAsset>)> onLoad);

  // Equal when the video ids are and the player configuration ids are (an
  // absent one counts as empty). The library itself compares assets by
  // identity: compare the pointers.
  friend bool operator==(const OrvuAsset& a, const OrvuAsset& b);

  // --- For the host -------------------------------------------------------

  const std::string& videoId() const { return videoId_; }
  std::optional<std::string> title() const { return read(title_); }
  void setTitle(std::optional<std::string> title) { write(title_, std::move(title)); }
  DownloadState downloadState() const { return read(downloadState_); }
  void setDownloadState(DownloadState state) { write(downloadState_, state); }
  // Fraction 0 to 1.
  double percentDownload() const { return read(percentDownload_); }
  // Where playback resumes.
  platform::CMTime lastPlaybackTime() const { return read(playbackResumeTime_); }
  std::optional<double> duration() const { return read(duration_); }
  void setDuration(std::optional<double> seconds) { write(duration_, seconds); }
  std::optional<double> aspectRatio() const { return read(aspectRatio_); }
  std::optional<std::vector<std::string>> posters() const { return read(posters_); }
  void setPosters(std::optional<std::vector<std::string>> posters) {
    write(posters_, std::move(posters));
  }
  std::optional<std::vector<std::shared_ptr<ClosedCaption>>> captions() const {
    return read(captions_);
  }

  // The renditions, the same objects in order. Counts every call, the
  // library's own too.
  std::vector<std::shared_ptr<VideoQuality>> getVideoQualities();

  // Downloads. Each counts its call first, whether or not it goes on to act.
  // A start needs the fps tech (else "AssetDownloadFailedNotification" with
  // code 3508, which the host hears on the default centre on the calling
  // thread before the call returns), the notDownloaded state (else a
  // warning) and this object registered for its video (else the failure
  // with 3513, heard the same way: another object was registered in its
  // place); `videoQuality` none downloads the default rendition.
  void startDownload(const Otp& otp, const std::string& playbackInfo,
                     const std::shared_ptr<VideoQuality>& videoQuality = nullptr);
  void startDownload(const Token& token,
                     const std::shared_ptr<VideoQuality>& videoQuality = nullptr);
  // Only while the state last announced for the video is downloading, by
  // whichever of its objects the download was started; otherwise a warning.
  void pauseDownload();
  // Only while that state is paused; otherwise a warning.
  void resumeDownload();
  // In any state: forgets the pending key request and cancels the task.
  void cancelDownload();
  void deleteDownload();
  // What is on disk and in the download tasks, not the stored state.
  DownloadState getDownloadState();

  // Online playback; returns at once, failures reach the host through the
  // error reporter. `defaultVideoQuality` none: the conserved quality when the
  // player configuration asks for it, else automatic. The OTP form does
  // nothing unless the manifest URL has a scheme (contains ":"). An fps play
  // of an object that another one of its video replaced in the registry
  // fails at once with 3513.
  void playOnline(const Otp& otp, const std::string& playbackInfo,
                  const std::shared_ptr<VideoQuality>& defaultVideoQuality = nullptr,
                  const std::shared_ptr<PlayerOptions>& playerOptions = nullptr);
  void playOnline(const Token& token,
                  const std::shared_ptr<VideoQuality>& defaultVideoQuality = nullptr,
                  const std::shared_ptr<PlayerOptions>& playerOptions = nullptr);
  // Plays the downloaded copy: key requests are answered from the key files
  // (no licence request), the stored watermarks apply. Without a local copy
  // fileNotFound goes to the error reporter, for the playback delegate; the
  // asset then becomes notDownloaded and "not downloaded" is announced,
  // unless the video's download, through this object or another of the
  // video, is still on its way (downloading or paused): that download is
  // left as it is. Whatever an earlier online session of this object did (a
  // quality switch, a retry), the copy loads as any offline play does.
  void playOffline(const std::shared_ptr<PlayerOptions>& playerOptions = nullptr);

  // Quality of the running streaming session; only for the asset being
  // played (the same object), while streaming, with the fps tech. Refusals
  // are warnings; missing online credentials are reported. Neither counts
  // its own call.
  // Back to automatic quality; stores -1 as the conserved quality.
  void enableAutoAdaptation();
  // Pins `quality`; stores its index in the quality list (found by identity)
  // as the conserved quality and counts "OrvuAsset.getVideoQualities()".
  void enableManualAdaptation(const std::shared_ptr<VideoQuality>& quality);

  // Captions. `caption` none turns captions off. True when the choice was
  // applied to the player: by the player screen when it shows this asset,
  // else on the legible group of the player's current item. A caption that is
  // not one of this asset's (by equality) changes nothing.
  bool setCaption(const std::shared_ptr<ClosedCaption>& caption);
  // While captions are enabled: the selected caption, else the first default.
  std::shared_ptr<ClosedCaption> getCurrentEnabledCaption() const;

  // --- For the library ----------------------------------------------------

  void setPercentDownload(double fraction) { write(percentDownload_, fraction); }
  // Stores `state` and answers true when it differs from the stored one, in
  // one step, so that one change is seen once.
  bool updateDownloadState(DownloadState state);

  std::vector<std::shared_ptr<VideoQuality>> videoQualities() const {
    return read(videoQualities_);
  }
  void setVideoQualities(std::vector<std::shared_ptr<VideoQuality>> qualities) {
    write(videoQualities_, std::move(qualities));
  }
  platform::CMTime playbackResumeTime() const { return read(playbackResumeTime_); }
  void setPlaybackResumeTime(platform::CMTime time) { write(playbackResumeTime_, time); }
  std::optional<std::string> assetDescription() const { return read(assetDescription_); }
  void setAssetDescription(std::optional<std::string> text) {
    write(assetDescription_, std::move(text));
  }
  std::optional<std::string> playerConfigId() const { return read(playerConfigId_); }
  void setPlayerConfigId(std::optional<std::string> id) { write(playerConfigId_, std::move(id)); }
  std::optional<Meta_PlayerConfigOptions> playerConfig() const { return read(playerConfig_); }
  void setPlayerConfig(std::optional<Meta_PlayerConfigOptions> config) {
    write(playerConfig_, std::move(config));
  }
  std::vector<std::string> keyIds() const { return read(keyIds_); }
  void setKeyIds(std::vector<std::string> keyIds) { write(keyIds_, std::move(keyIds)); }
  // Appends in one step, so that concurrent appends and reads lose nothing.
  void appendKeyIds(const std::vector<std::string>& keyIds) {
    std::lock_guard lock(mutex_);
    keyIds_.insert(keyIds_.end(), keyIds.begin(), keyIds.end());
  }
  bool hasKeyId(const std::string& keyId) const;
  std::optional<std::string> certificateUrl() const { return read(certificateUrl_); }
  void setCertificateUrl(std::optional<std::string> url) { write(certificateUrl_, std::move(url)); }
  std::optional<std::string> licenseServer() const { return read(licenseServer_); }
  void setLicenseServer(std::optional<std::string> url) { write(licenseServer_, std::move(url)); }
  std::optional<std::vector<std::string>> fallbackLicenseServers() const {
    return read(fallbackLicenseServers_);
  }
  void setFallbackLicenseServers(std::optional<std::vector<std::string>> urls) {
    write(fallbackLicenseServers_, std::move(urls));
  }
  std::optional<std::string> manifestUrl() const { return read(manifestUrl_); }
  void setManifestUrl(std::optional<std::string> url) { write(manifestUrl_, std::move(url)); }
  std::optional<Credentials> offlineCredentials() const { return read(offlineCredentials_); }
  void setOfflineCredentials(std::optional<Credentials> credentials) {
    write(offlineCredentials_, std::move(credentials));
  }
  std::optional<Credentials> onlineCredentials() const { return read(onlineCredentials_); }
  void setOnlineCredentials(std::optional<Credentials> credentials) {
    write(onlineCredentials_, std::move(credentials));
  }
  std::optional<Tech> tech() const { return read(tech_); }
  void setTech(std::optional<Tech> tech) { write(tech_, tech); }
  bool isCaptionEnabled() const { return read(isCaptionEnabled_); }
  void setIsCaptionEnabled(bool enabled) { write(isCaptionEnabled_, enabled); }
  void setCaptions(std::optional<std::vector<std::shared_ptr<ClosedCaption>>> captions) {
    write(captions_, std::move(captions));
  }
  std::optional<std::vector<Chapter>> chapters() const { return read(chapters_); }
  void setChapters(std::optional<std::vector<Chapter>> chapters) {
    write(chapters_, std::move(chapters));
  }
  std::optional<std::vector<WaterMarkInfo>> waterMarks() const { return read(waterMarks_); }
  void setWaterMarks(std::optional<std::vector<WaterMarkInfo>> marks) {
    write(waterMarks_, std::move(marks));
  }
  std::shared_ptr<AssetResourceLoaderDelegate> assetResourceLoaderDelegate() const {
    return read(assetResourceLoaderDelegate_);
  }
  void setAssetResourceLoaderDelegate(std::shared_ptr<AssetResourceLoaderDelegate> delegate) {
    write(assetResourceLoaderDelegate_, std::move(delegate));
  }
  std::shared_ptr<AssetResourceLoaderDelegate> assetResourceLoaderDelegateForDownload() const {
    return read(assetResourceLoaderDelegateForDownload_);
  }
  void setAssetResourceLoaderDelegateForDownload(
      std::shared_ptr<AssetResourceLoaderDelegate> delegate) {
    write(assetResourceLoaderDelegateForDownload_, std::move(delegate));
  }
  void setAspectRatio(std::optional<double> ratio) { write(aspectRatio_, ratio); }

  // The errors of the current playback attempt (online or offline); none
  // until its first error. A download's failures are not kept here.
  std::optional<std::vector<OrvuError>> sessionErrorLog() const { return read(sessionErrorLog_); }
  enum class LoggedError { first, appended, refused };
  // Starts the log of `attempt` with `error` when there is none, else appends
  // to it; refused when `attempt` is not the asset's current playback attempt
  // (it began another since). One step with respect to beginPlaybackAttempt().
  LoggedError logSessionError(const OrvuError& error, const AttemptTag& attempt);
  // Into the log of the asset's current playback attempt.
  LoggedError logSessionError(const OrvuError& error) {
    return logSessionError(error, playbackAttempt());
  }
  // A new playback attempt (a play, offline play or retry): it replaces the
  // running one of any asset, and its log has no error yet.
  AttemptTag beginPlaybackAttempt();
  // The asset's latest playback attempt, running or not; number 0 before its
  // first.
  AttemptTag playbackAttempt() const;
  // A new download attempt of the video: it replaces the video's running one,
  // whichever asset started it. A playback's session error log is the
  // playback's own and stays as it is.
  AttemptTag beginDownloadAttempt();
  // The asset's current playback attempt, or the video's running download.
  AttemptTag runningAttempt(Attempt kind) const;
  // runningAttempt(kind) with the credentials the asset holds for it, in one
  // step with the beginning of a play or a download start, which sets them.
  AttemptCredentials runningAttemptWithCredentials(Attempt kind) const;
  // runningAttempt(kind); the caller holds mutex_.
  AttemptTag runningAttemptLocked(Attempt kind) const;

  std::optional<bool> isQualityChanged() const { return read(isQualityChanged_); }
  void setIsQualityChanged(std::optional<bool> value) { write(isQualityChanged_, value); }
  bool isStreaming() const { return read(isStreaming_); }
  void setIsStreaming(bool value) { write(isStreaming_, value); }
  std::optional<std::string> manifest() const { return read(manifest_); }
  void setManifest(std::optional<std::string> text) { write(manifest_, std::move(text)); }
  std::optional<bool> shouldRetryRecoverableErrors() const {
    return read(shouldRetryRecoverableErrors_);
  }
  void setShouldRetryRecoverableErrors(std::optional<bool> value) {
    write(shouldRetryRecoverableErrors_, value);
  }
  std::optional<bool> isRetry() const { return read(isRetry_); }
  void setIsRetry(std::optional<bool> value) { write(isRetry_, value); }
  std::int64_t retryAttempt() const { return read(retryAttempt_); }
  void setRetryAttempt(std::int64_t value) { write(retryAttempt_, value); }

  // Retries on the fallback licence servers (main queue). Whether a failure
  // with `error` may be retried: retries are on, a fallback server is left,
  // and the code is not a server refusal (2001 to 2999).
  bool canRetry(const OrvuError& error) const;
  // Moves to the next fallback server and reloads the stream 5 s later on the
  // main queue; past the last server it reports excessRetryAttempted. The
  // reload is dropped when, by then, the playback manager plays another
  // stream: another asset, or this asset started again.
  void retryWithFallbackLicenseServer();
  // Rebuilds the stream with the active quality (none: automatic).
  void reloadWithActiveQuality();
  // The common body of both play calls: resets the session and begins its
  // attempt with `credentials`, picks the start quality, loads the stream,
  // applies the clipping, opens the analytics session.
  void startStreamingSession(Credentials credentials,
                             const std::shared_ptr<VideoQuality>& defaultVideoQuality,
                             const std::shared_ptr<PlayerOptions>& playerOptions);
  // Builds a fresh resource-loader delegate and URL asset under the
  // "lumenoMain" scheme, hands them to the playback manager and wires key
  // delivery for the tech. Without a manifest URL that has a scheme, or
  // without a tech, logs an error and loads nothing.
  void loadStreamingAsset(const std::shared_ptr<VideoQuality>& videoQuality);
  // The watermark definitions of a licence answer ("annotationCode"), with the
  // credentials the licence was asked with. Sets `waterMarks` before it
  // returns; the watermark store, for the offline copy's licence, is updated
  // on a background queue that keeps the asset alive until it has run.
  void handleWaterMarkPayload(std::optional<std::string> payload, Credentials credentials);
  // The server's resume position of a licence answer: becomes the playback
  // resume time unless this device saved a position for the video less than
  // `thresholdMilliseconds` ago (or exactly that long ago). A negative
  // position, or one too large for a nanosecond media time, changes nothing.
  void applyResumeTime(std::int64_t seconds, std::int64_t thresholdMilliseconds);
  // Stores (or, with none, clears) the session licence of the online
  // credentials, in one step; nothing without online credentials.
  void setOnlineSessionLicense(std::optional<std::string> sessionLicense);

  // The common second half of both start operations: marks the quality,
  // announces "downloading" and asks for the persistable keys. Not counted.
  void beginDownload(const std::shared_ptr<VideoQuality>& videoQuality);

 private:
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
  // beginPlaybackAttempt() with mutex_ held.
  AttemptTag beginPlaybackAttemptLocked();
  // This object, for the attempts it begins; empty when no shared pointer
  // holds it.
  std::weak_ptr<OrvuAsset> selfForAttempts() const;
  // "OrvuAsset.<signature>" in the API-usage table.
  void countApiUsage(std::string_view signature) const;
  // The common steps of both quality operations after their own checks.
  void switchQuality(const std::shared_ptr<VideoQuality>& quality);
  // The clipping of `playerOptions` for the playback manager, fitted to the
  // duration. Without a clipping the manager's window is left as it was,
  // unless it was given for another video (`anotherVideoBefore`: the
  // manager played another asset before this play call): then it is cleared.
  void applyClippingOf(const std::shared_ptr<PlayerOptions>& playerOptions,
                       bool anotherVideoBefore) const;
  // The shared steps of both start forms, after the count.
  void startDownloadIfAllowed(Credentials credentials, std::string_view signature,
                              const std::shared_ptr<VideoQuality>& videoQuality);

  const std::string videoId_;

  // Guards every field below; the asset is shared across the main queue, the
  // key and loader queues and download callbacks.
  mutable std::mutex mutex_;
  std::optional<std::string> title_;
  DownloadState downloadState_ = DownloadState::notDownloaded;
  double percentDownload_ = 0;
  std::vector<std::shared_ptr<VideoQuality>> videoQualities_;
  platform::CMTime playbackResumeTime_ = platform::CMTime::zero();
  std::optional<std::string> assetDescription_;
  std::optional<std::string> playerConfigId_;
  std::optional<Meta_PlayerConfigOptions> playerConfig_;
  std::vector<std::string> keyIds_;
  std::optional<std::string> certificateUrl_;
  std::optional<std::string> licenseServer_;
  std::optional<std::vector<std::string>> fallbackLicenseServers_;
  std::optional<std::string> manifestUrl_;
  std::optional<Credentials> offlineCredentials_;
  std::optional<Credentials> onlineCredentials_;
  std::optional<Tech> tech_;
  bool isCaptionEnabled_ = false;
  std::optional<std::vector<std::shared_ptr<ClosedCaption>>> captions_;
  std::optional<std::vector<Chapter>> chapters_;
  std::optional<std::vector<WaterMarkInfo>> waterMarks_;
  std::shared_ptr<AssetResourceLoaderDelegate> assetResourceLoaderDelegate_;
  std::shared_ptr<AssetResourceLoaderDelegate> assetResourceLoaderDelegateForDownload_;
  std::optional<double> duration_;
  std::optional<double> aspectRatio_;
  std::optional<std::vector<std::string>> posters_;
  std::optional<std::vector<OrvuError>> sessionErrorLog_;
  // The playback attempt sessionErrorLog_ belongs to.
  std::uint64_t playbackAttempt_ = 0;
  std::optional<bool> isQualityChanged_;
  bool isStreaming_ = false;
  std::optional<std::string> manifest_;
  std::optional<bool> shouldRetryRecoverableErrors_;
  std::optional<bool> isRetry_;
  std::int64_t retryAttempt_ = 0;
};

}  // namespace orvu

template <>
struct std::hash<orvu::OrvuAsset::DownloadState> {
  std::size_t operator()(orvu::OrvuAsset::DownloadState state) const noexcept {
    return orvu::detail::hashRawText(state.rawValue());
  }
};
