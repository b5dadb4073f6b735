#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/AVFoundation/AVMediaSelection.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Observable.hpp"

namespace platform {

class AVPlayerItemLoader;

inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification =
    "AVPlayerItemDidPlayToEndTimeNotification";

// The playable state of one asset. Loading starts when a player takes the
// item: the master playlist, its first variant's media playlist, one key
// request per key URI (SAMPLE-AES "skd" keys on the content-key sessions the
// asset is a recipient of, other keys through the resource loader or the
// network), and for AES-128 keys the first segment decrypted with the key.
// The item is ready once every key is answered; an answer that fails fails
// the item; a question never answered leaves it unknown.
//
// Threading: every member may be called from any thread. Status and
// media-selection observers run on the thread that makes the change (a
// loading thread of the stand-in, or the caller's).
class AVPlayerItem : public std::enable_shared_from_this<AVPlayerItem> {
 public:
  enum class Status { unknown, readyToPlay, failed };

  static std::shared_ptr<AVPlayerItem> make(std::shared_ptr<AVURLAsset> asset);

  const std::shared_ptr<AVURLAsset>& asset() const { return asset_; }
  Status status() const { return status_.get(); }
  Observation observeStatus(ObservingOptions options, Observable<Status>::Handler handler) {
    return status_.observe(options, std::move(handler));
  }
  std::optional<Error> error() const;
  // Indefinite until ready.
  CMTime duration() const;
  CMTime currentTime() const;

  AVMediaSelection currentMediaSelection() const { return mediaSelection_.get(); }
  Observation observeCurrentMediaSelection(ObservingOptions options,
                                           Observable<AVMediaSelection>::Handler handler) {
    return mediaSelection_.observe(options, std::move(handler));
  }
  // Selects `option` (none: no option) in `group`.
  void select(const std::shared_ptr<AVMediaSelectionOption>& option,
              const std::shared_ptr<AVMediaSelectionGroup>& group);

  double preferredForwardBufferDuration() const;
  void setPreferredForwardBufferDuration(double seconds);

  // Moves to `time` (clamped to the item); the completion runs on the main
  // queue with true, or with false when the seek is cancelled or replaced.
  // Before the item is ready the seek waits for it.
  void seek(CMTime time, std::function<void(bool finished)> completion);
  void cancelPendingSeeks();

  // Test knobs.
  // Fails the item (for example with code -42800), whatever its state.
  void failForTesting(const Error& error);
  // A stalled item does not advance its time.
  void setStalledForTesting(bool stalled);
  // The first AES-128 segment as decrypted with the delivered key.
  std::optional<Data> decryptedSegmentForTesting() const;

  // Stand-in internals, used by the player.
  void startLoading();
  bool isStalled() const;
  bool hasPlayedToEnd() const;
  // Re-anchors the timebase at the current time with a new rate.
  void setTimebaseRate(double rate);
  double timebaseRate() const;
  void markPlayedToEnd();
  void setTimeChangedHandler(std::function<void()> handler);
  double currentSeconds() const;
  double durationSeconds() const;

 private:
  explicit AVPlayerItem(std::shared_ptr<AVURLAsset> asset) : asset_(std::move(asset)) {}
  friend class AVPlayerItemLoader;
  void becomeReady(double durationSeconds, std::optional<Data> decrypted);
  void fail(const Error& error);
  void notifyTimeChanged();
  double currentSecondsLocked() const;

  const std::shared_ptr<AVURLAsset> asset_;
  Observable<Status> status_{Status::unknown};
  Observable<AVMediaSelection> mediaSelection_;

  mutable std::mutex mutex_;  // guards everything below
  bool loadingStarted_ = false;
  std::optional<Error> error_;
  double duration_ = -1;  // < 0: not known
  double forwardBuffer_ = 0;
  bool stalled_ = false;
  bool playedToEnd_ = false;
  double anchorTime_ = 0;   // item time at anchorClock_
  double anchorClock_ = 0;  // Clock::now() of the anchor
  double rate_ = 0;
  struct PendingSeek {
    double time;
    std::function<void(bool)> completion;
  };
  std::optional<PendingSeek> pendingSeek_;
  std::optional<Data> decrypted_;
  std::function<void()> timeChanged_;
  std::shared_ptr<AVPlayerItemLoader> loader_;
};

}  // namespace platform
