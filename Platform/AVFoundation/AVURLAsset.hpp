#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVAssetResourceLoader.hpp"
#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/AVFoundation/AVMediaSelection.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Foundation/Observable.hpp"
#include "Platform/Foundation/URL.hpp"

namespace platform {

class AVContentKeySession;

// An HLS asset at a URL (a file URL of a downloaded package folder opens at
// the folder's master.m3u8). Its master playlist is loaded once, on first need:
// by a player item, a download task, or a synchronous read of its media
// selection groups (which waits, bounded, for the load).
//
// Threading: every member may be called from any thread. isPlayable
// observers run on the thread that changes it (at once for `initial`).
class AVURLAsset : public std::enable_shared_from_this<AVURLAsset> {
 public:
  static std::shared_ptr<AVURLAsset> make(URL url);

  const URL& url() const { return url_; }
  const std::shared_ptr<AVAssetResourceLoader>& resourceLoader() const { return resourceLoader_; }

  // True from creation for HLS URLs, as on the platform.
  bool isPlayable() const { return isPlayable_.get(); }
  Observation observeIsPlayable(ObservingOptions options, Observable<bool>::Handler handler) {
    return isPlayable_.observe(options, std::move(handler));
  }

  // Indefinite until a player item or a download has loaded the media playlist.
  CMTime duration() const;

  // None when the asset has no option of that characteristic. Loads the
  // master playlist first when needed (bounded wait; none when it fails).
  std::shared_ptr<AVMediaSelectionGroup> mediaSelectionGroup(AVMediaCharacteristic characteristic);
  std::vector<AVMediaCharacteristic> availableMediaCharacteristicsWithMediaSelectionOptions();
  // The default option of every group.
  AVMediaSelection preferredMediaSelection();

  // Test knob: the asset reports itself (not) playable from now on.
  void setPlayableForTesting(bool playable) { isPlayable_.set(playable); }
  // Test knob: assets made from now on start not playable, as while the
  // platform still loads the playable key.
  static void setMadeNotPlayableForTesting(bool notPlayable);

  // Stand-in internals.
  struct Content {
    std::shared_ptr<AVMediaSelectionGroup> legible;
    std::shared_ptr<AVMediaSelectionGroup> audible;
    std::optional<URL> variantURL;         // media playlist of the first variant
    std::optional<std::string> mediaText;  // when the asset URL is a media playlist itself
    std::optional<URL> masterURL;          // where the playlist was read (the base of its URIs)
    std::string masterText;
  };
  using ContentCompletion = std::function<void(std::optional<Content>, std::optional<Error>)>;
  // Loads the master playlist once; later calls get the same result.
  void loadContent(ContentCompletion completion);
  void setDuration(CMTime duration);
  void addContentKeySession(const std::shared_ptr<AVContentKeySession>& session);
  std::vector<std::shared_ptr<AVContentKeySession>> contentKeySessions() const;

  // How long a synchronous read waits for the master playlist.
  static constexpr std::chrono::seconds kSynchronousLoadBound{30};

 private:
  explicit AVURLAsset(URL url);
  std::optional<Content> contentWaiting();
  static Content makeContent(const URL& base, const std::string& text);

  const URL url_;
  const std::shared_ptr<AVAssetResourceLoader> resourceLoader_;
  Observable<bool> isPlayable_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable loaded_;
  enum class State { idle, loading, loaded, failed } state_ = State::idle;
  std::optional<Content> content_;
  std::optional<Error> loadError_;
  std::vector<ContentCompletion> waiters_;
  CMTime duration_ = CMTime::indefinite();
  std::vector<std::weak_ptr<AVContentKeySession>> keySessions_;
};

}  // namespace platform
