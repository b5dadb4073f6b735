#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/AVFoundation/AVMediaSelection.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/AVFoundation/SegmentBuffer.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/CoreMedia/CMTimeRange.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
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
// Segments load side by side, a few at a time in order of need, through the
// same path as the playlists (custom schemes through the resource loader,
// http(s) directly, file URLs from disk), each with its own URI, byte range
// and key. AES-128 segments are decrypted with their key and IV to prove
// them; others (SAMPLE-AES, clear) only have to load. Then the bytes are
// dropped: no media is kept.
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
// The buffer flags follow the loaded segments: loadedTimeRanges holds the
// runs of loaded segments; the buffer is empty while the item is not ready,
// is stalled, or holds nothing ahead of the current time (short of the end);
// full when it holds the forward buffer (or up to the end); likely to keep
// up while it is not empty. They are brought up to date at each change of
// the buffer, of time (seek, start or end of a wait) and of state. Once a
// test sets one of them, they no longer follow the buffer: the test scripts
// all four.
//
// Threading: every member may be called from any thread. Status,
// media-selection and buffer-flag observers run on the thread that makes the
// change (a loading thread of the stand-in, or the caller's).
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
  // Selects the platform's automatic choice in `group`: its default option
  // (none for a legible group without one).
  void selectMediaOptionAutomatically(const std::shared_ptr<AVMediaSelectionGroup>& group);

  bool isPlaybackBufferEmpty() const { return bufferEmpty_.get(); }
  Observation observeIsPlaybackBufferEmpty(ObservingOptions options,
                                           Observable<bool>::Handler handler) {
    return bufferEmpty_.observe(options, std::move(handler));
  }
  bool isPlaybackBufferFull() const { return bufferFull_.get(); }
  Observation observeIsPlaybackBufferFull(ObservingOptions options,
                                          Observable<bool>::Handler handler) {
    return bufferFull_.observe(options, std::move(handler));
  }
  bool isPlaybackLikelyToKeepUp() const { return likelyToKeepUp_.get(); }
  Observation observeIsPlaybackLikelyToKeepUp(ObservingOptions options,
                                              Observable<bool>::Handler handler) {
    return likelyToKeepUp_.observe(options, std::move(handler));
  }
  std::vector<CMTimeRange> loadedTimeRanges() const { return loadedTimeRanges_.get(); }
  Observation observeLoadedTimeRanges(ObservingOptions options,
                                      Observable<std::vector<CMTimeRange>>::Handler handler) {
    return loadedTimeRanges_.observe(options, std::move(handler));
  }

  double preferredForwardBufferDuration() const;
  void setPreferredForwardBufferDuration(double seconds);

  // Moves to `time` (clamped to the item); the completion runs on the main
  // queue with true, or with false when the seek is cancelled or a newer
  // seek comes before it completed. Before the item is ready the seek waits
  // for it; a ready item's seek completes on the queue's next turn.
  void seek(CMTime time, std::function<void(bool finished)> completion);
  void cancelPendingSeeks();

  // Test knobs.
  // Fails the item (for example with code -42800), whatever its state.
  void failForTesting(const Error& error);
  // A stalled item does not advance its time.
  void setStalledForTesting(bool stalled);
  // Seek completions run on `queue` instead (none: the main queue).
  void setSeekCompletionQueueForTesting(std::shared_ptr<DispatchQueue> queue);
  // Script the buffer flags (see above).
  void setPlaybackBufferEmptyForTesting(bool empty);
  void setPlaybackBufferFullForTesting(bool full);
  void setPlaybackLikelyToKeepUpForTesting(bool likely);
  void setLoadedTimeRangesForTesting(std::vector<CMTimeRange> ranges);
  // The first AES-128 segment of the playlist among those the item loaded,
  // as decrypted with its key.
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
  // Brings the buffer flags to the buffer's state now.
  void updateBufferFlags();
  // Fails the item (from the player: playback reached a failed segment).
  void fail(const Error& error);

  static constexpr double kDefaultForwardBufferSeconds = 10;

 private:
  explicit AVPlayerItem(std::shared_ptr<AVURLAsset> asset) : asset_(std::move(asset)) {}
  friend class AVPlayerItemLoader;
  // Buffers from the start position (the AES-128 keys in hand); once every
  // key is answered too, runs `prepare` and becomes ready.
  void startBuffering(avinternal::SegmentBuffer segments, double durationSeconds,
                      std::function<void()> prepare);
  void segmentLoaded(std::size_t index, std::optional<Error> error, std::optional<Data> clear);
  void becomeReady();
  // Every key of the media playlist is answered: readiness waits for it.
  void keysAnswered();
  void notifyTimeChanged(bool discontinuity);
  double currentSecondsLocked() const;
  double forwardBufferLocked() const;
  // Moves the anchor to `t` now, keeping the rate.
  void reanchorLocked(double t);
  std::shared_ptr<DispatchQueue> seekQueueLocked() const;
  // Completes the ready seek `id` with true unless another came since.
  void finishSeek(std::uint64_t id);
  // Stops the buffer flags following the buffer and sets one to `value`.
  template <typename T>
  void scriptBufferFlag(Observable<T>& observable, T value);

  const std::shared_ptr<AVURLAsset> asset_;
  Observable<Status> status_{Status::unknown};
  Observable<AVMediaSelection> mediaSelection_;
  Observable<bool> bufferEmpty_{true};
  Observable<bool> bufferFull_{false};
  Observable<bool> likelyToKeepUp_{false};
  Observable<std::vector<CMTimeRange>> loadedTimeRanges_;
  // Held while the buffer flags are computed and brought to the observables,
  // and while a test scripts one: publications on several threads end with
  // the last one computed, and a scripted value is never overwritten by one
  // computed before it. Recursive: an observer may cause another publication.
  std::recursive_mutex publishing_;

  mutable std::mutex mutex_;  // guards everything below
  bool loadingStarted_ = false;
  std::optional<Error> error_;
  double duration_ = -1;  // < 0: not known (not ready)
  std::optional<avinternal::SegmentBuffer> segments_;
  double segmentsDuration_ = 0;
  std::function<void()> prepareReady_;  // set until the item is ready
  bool keysAnswered_ = false;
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
  std::optional<PendingSeek> pendingSeek_;    // before readiness
  std::function<void(bool)> seekInFlight_;    // a ready item's, until it completes
  std::uint64_t seekId_ = 0;                  // of the latest seek
  std::shared_ptr<DispatchQueue> seekQueue_;  // none: the main queue
  struct BufferFlags {
    bool empty = true;
    bool full = false;
    bool likely = false;
    std::vector<CMTimeRange> ranges;
  };
  BufferFlags flags_;  // the values the observables are brought to
  bool flagsScripted_ = false;
  std::optional<Data> decrypted_;
  std::size_t decryptedIndex_ = 0;  // the segment decrypted_ holds
  std::function<void(bool)> timeChanged_;
  std::shared_ptr<AVPlayerItemLoader> loader_;
};

}  // namespace platform
