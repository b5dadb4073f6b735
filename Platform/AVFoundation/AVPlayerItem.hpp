#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/AVFoundation/AVMediaSelection.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/AVFoundation/SegmentBuffer.hpp"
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
// network), then the segments of the forward buffer.
//
// Segments load one at a time through the same path as the playlists (custom
// schemes through the resource loader, http(s) directly, file URLs from
// disk), each with its own URI, byte range and key. AES-128 segments are
// decrypted with their key and IV to prove them; others (SAMPLE-AES, clear)
// only have to load. Then the bytes are dropped: no media is kept.
// The buffer covers [t, t + forward) from the current time t, where forward
// is preferredForwardBufferDuration, or 10 s while that is 0; it moves on
// as playback time reaches its end, and after seeks.
// - The item is ready once every key is answered and the buffer at the
//   start position (a seek made before readiness, else 0) is loaded. A key
//   answer or a buffer segment that fails before then fails the item; a
//   question never answered leaves it unknown.
// - Once ready, time does not pass the end of the loaded segments: while the
//   next one is loading the player waits (its rate kept, time held; see
//   AVPlayer::timeControlStatus) and goes on when it arrives. A segment that
//   could not be loaded fails the item with the load's error when playback
//   time reaches it.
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
  // The first AES-128 segment the item loaded, as decrypted with its key.
  std::optional<Data> decryptedSegmentForTesting() const;

  // Stand-in internals, used by the player.
  void startLoading();
  bool isStalled() const;
  bool hasPlayedToEnd() const;
  // Re-anchors the timebase at the current time with a new rate.
  void setTimebaseRate(double rate);
  double timebaseRate() const;
  // False when it already was.
  bool markPlayedToEnd();
  // Called after a jump of time or a change of state (`discontinuity`), or
  // when the loaded segments changed.
  void setTimeChangedHandler(std::function<void(bool discontinuity)> handler);
  double currentSeconds() const;
  double durationSeconds() const;
  // The buffer as playback at the current time sees it.
  struct BufferState {
    double playableEnd = avinternal::SegmentBuffer::kEndless;  // see SegmentBuffer
    std::optional<Error> failure;                              // of the segment at playableEnd
    std::optional<double> nextLoadTime;                        // when the next load is wanted
  };
  BufferState bufferState() const;
  // Starts the next segment load the current time wants, if any.
  void fillBuffer();
  // Fails the item (from the player: playback reached a failed segment).
  void fail(const Error& error);

  static constexpr double kDefaultForwardBufferSeconds = 10;

 private:
  explicit AVPlayerItem(std::shared_ptr<AVURLAsset> asset) : asset_(std::move(asset)) {}
  friend class AVPlayerItemLoader;
  // After the keys: buffers from the start position, then runs `prepare`
  // and becomes ready.
  void startBuffering(avinternal::SegmentBuffer segments, double durationSeconds,
                      std::function<void()> prepare);
  void segmentLoaded(std::size_t index, std::optional<Error> error, std::optional<Data> clear);
  void becomeReady();
  void notifyTimeChanged(bool discontinuity);
  double currentSecondsLocked() const;
  double forwardBufferLocked() const;
  // Moves the anchor to `t` now, keeping the rate.
  void reanchorLocked(double t);

  const std::shared_ptr<AVURLAsset> asset_;
  Observable<Status> status_{Status::unknown};
  Observable<AVMediaSelection> mediaSelection_;

  mutable std::mutex mutex_;  // guards everything below
  bool loadingStarted_ = false;
  std::optional<Error> error_;
  double duration_ = -1;  // < 0: not known (not ready)
  std::optional<avinternal::SegmentBuffer> segments_;
  double segmentsDuration_ = 0;
  std::function<void()> prepareReady_;                  // set until the item is ready
  double limit_ = avinternal::SegmentBuffer::kEndless;  // playable end from the anchor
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
  std::function<void(bool)> timeChanged_;
  std::shared_ptr<AVPlayerItemLoader> loader_;
};

}  // namespace platform
