#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Observable.hpp"

namespace platform {

// Why a player waits (see AVPlayer::reasonForWaitingToPlay).
using AVPlayerWaitingReason = std::string;
inline const AVPlayerWaitingReason AVPlayerWaitingToMinimizeStallsReason =
    "AVPlayerWaitingToMinimizeStallsReason";
inline const AVPlayerWaitingReason AVPlayerWaitingWhileEvaluatingBufferingRateReason =
    "AVPlayerWaitingWhileEvaluatingBufferingRateReason";
inline const AVPlayerWaitingReason AVPlayerWaitingWithNoItemToPlayReason =
    "AVPlayerWaitingWithNoItemToPlayReason";

// A headless player of one item at a time. While the rate is not zero and the
// current item is ready (and not stalled), the item's time advances by rate
// on the process-wide clock, up to the end of the item's loaded segments:
// there the player waits, rate kept and time held, until the next segment
// has loaded (timeControlStatus waitingToPlayAtSpecifiedRate), or fails the
// item when that segment could not be loaded (see AVPlayerItem). Periodic
// time observers fire on their queue at each multiple of their interval that
// playback crosses, and once after every seek, rate change, item change, and
// start or end of such a wait. At the end of the item the player pauses and
// posts AVPlayerItemDidPlayToEndTimeNotification (object: the item) on the
// default notification centre, from the main queue.
//
// Threading: every member may be called from any thread. Observers of
// properties run on the thread that makes the change; what the item changes
// (a segment loaded, ready, failed) reaches the player on the main queue,
// where the clock moves.
class AVPlayer : public std::enable_shared_from_this<AVPlayer> {
 public:
  using TimeObserverToken = std::shared_ptr<void>;

  static std::shared_ptr<AVPlayer> make(std::shared_ptr<AVPlayerItem> item = nullptr);
  ~AVPlayer();

  std::shared_ptr<AVPlayerItem> currentItem() const { return currentItem_.get(); }
  Observation observeCurrentItem(ObservingOptions options,
                                 Observable<std::shared_ptr<AVPlayerItem>>::Handler handler) {
    return currentItem_.observe(options, std::move(handler));
  }
  // Starts loading the item.
  void replaceCurrentItem(std::shared_ptr<AVPlayerItem> item);

  float rate() const { return rate_.get(); }
  void setRate(float rate);
  Observation observeRate(ObservingOptions options, Observable<float>::Handler handler) {
    return rate_.observe(options, std::move(handler));
  }
  void play() { setRate(1.0f); }
  void pause() { setRate(0.0f); }
  // The stand-in never holds back playback it has the data for, so this is
  // setRate: its waits (see timeControlStatus) are for data it lacks.
  void playImmediately(float atRate) { setRate(atRate); }

  enum class TimeControlStatus { paused = 0, waitingToPlayAtSpecifiedRate = 1, playing = 2 };
  // Paused at rate 0; playing while time advances; waiting otherwise (no
  // item, an item not ready or failed, a stall, the next segment loading).
  TimeControlStatus timeControlStatus() const { return timeControlStatus_.get(); }
  Observation observeTimeControlStatus(ObservingOptions options,
                                       Observable<TimeControlStatus>::Handler handler) {
    return timeControlStatus_.observe(options, std::move(handler));
  }
  // While waiting: AVPlayerWaitingWithNoItemToPlayReason without an item, else
  // AVPlayerWaitingToMinimizeStallsReason (or the reason a test set); none
  // while paused or playing. Changes together with timeControlStatus, before
  // its observers run.
  std::optional<AVPlayerWaitingReason> reasonForWaitingToPlay() const;

  // Why the player can no longer play; none while it can.
  std::optional<Error> error() const;

  float volume() const;
  void setVolume(float volume);
  bool isMuted() const;
  void setMuted(bool muted);

  // The current item's time; zero without an item.
  CMTime currentTime() const;
  // The stand-in lands exactly on `time` whatever the tolerances; the
  // completion is the item's (see AVPlayerItem::seek), or false on the main
  // queue without an item.
  void seek(CMTime time, std::function<void(bool finished)> completion = nullptr);
  void seek(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
            std::function<void(bool finished)> completion = nullptr);

  // `queue` none: the main queue.
  TimeObserverToken addPeriodicTimeObserver(CMTime interval, std::shared_ptr<DispatchQueue> queue,
                                            std::function<void(CMTime)> block);
  void removeTimeObserver(const TimeObserverToken& token);

  bool isExternalPlaybackActive() const { return externalActive_.get(); }
  Observation observeIsExternalPlaybackActive(ObservingOptions options,
                                              Observable<bool>::Handler handler) {
    return externalActive_.observe(options, std::move(handler));
  }
  bool usesExternalPlaybackWhileExternalScreenIsActive() const;
  void setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses);
  bool allowsExternalPlayback() const;
  void setAllowsExternalPlayback(bool allows);
  // Test knob: an external screen takes (or gives back) playback.
  void setExternalPlaybackActiveForTesting(bool active) { externalActive_.set(active); }

  // Test knobs.
  // Every requested rate (setRate, play, pause, playImmediately) goes
  // through `filter`: it answers the rate the player takes (a clamp), or
  // none to refuse the request (the rate stays). None: rates are taken.
  using RateFilter = std::function<std::optional<float>(float requested)>;
  void setRateFilterForTesting(RateFilter filter);
  // The reason reported while the item is there and the player waits;
  // none: AVPlayerWaitingToMinimizeStallsReason.
  // The player's own failure (none: it can play).
  void setErrorForTesting(std::optional<Error> error);
  void setReasonForWaitingToPlayForTesting(std::optional<AVPlayerWaitingReason> reason);
  // Every seek asked of the player, in order; tolerances none for a plain seek.
  struct SeekRequest {
    CMTime time;
    std::optional<CMTime> toleranceBefore;
    std::optional<CMTime> toleranceAfter;
  };
  std::vector<SeekRequest> seekRequestsForTesting() const;

 private:
  struct TimeObserver;
  AVPlayer() = default;
  // Re-anchors the item's timebase and reschedules observers and the end;
  // `discontinuity` also fires every observer once.
  void refresh(bool discontinuity);
  void scheduleObserverLocked(const std::shared_ptr<TimeObserver>& observer, double now, double t,
                              double rate);
  void fire(const std::shared_ptr<TimeObserver>& observer, std::uint64_t generation,
            double boundary);
  void reachEnd();
  // Runs `work` on the main queue at `deadline` unless a refresh came between.
  void scheduleLocked(double deadline, void (AVPlayer::*work)());
  void refreshLater() { refresh(false); }
  void fillBufferLater();
  // Brings timeControlStatus_ to status_ (changes from several threads
  // settle on the last value).
  void publishStatus();
  void seekItem(SeekRequest request, std::function<void(bool)> completion);

  Observable<std::shared_ptr<AVPlayerItem>> currentItem_;
  Observable<float> rate_{0.0f};
  Observable<bool> externalActive_{false};
  Observable<TimeControlStatus> timeControlStatus_{TimeControlStatus::paused};

  mutable std::mutex mutex_;  // guards everything below
  float volume_ = 1.0f;
  std::optional<Error> error_;
  bool muted_ = false;
  bool usesExternalWhileScreenActive_ = false;
  bool allowsExternal_ = true;
  std::vector<std::shared_ptr<TimeObserver>> observers_;
  std::uint64_t generation_ = 0;
  std::vector<Clock::Token> scheduled_;
  bool starved_ = false;  // time held at the end of the loaded segments
  TimeControlStatus status_ = TimeControlStatus::paused;
  std::optional<AVPlayerWaitingReason> reason_;  // goes with status_
  std::optional<AVPlayerWaitingReason> scriptedReason_;
  RateFilter rateFilter_;
  std::vector<SeekRequest> seekRequests_;
};

}  // namespace platform
