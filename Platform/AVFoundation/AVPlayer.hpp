#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Observable.hpp"

namespace platform {

// A headless player of one item at a time. While the rate is not zero and the
// current item is ready (and not stalled), the item's time advances by rate
// on the process-wide clock. Periodic time observers fire on their queue at
// each multiple of their interval that playback crosses, and once after every
// seek, rate change or item change. At the end of the item the player pauses
// and posts AVPlayerItemDidPlayToEndTimeNotification (object: the item) on the
// default notification centre, from the main queue.
//
// Threading: every member may be called from any thread. Observers of
// properties run on the thread that makes the change.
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

  float volume() const;
  void setVolume(float volume);
  bool isMuted() const;
  void setMuted(bool muted);

  // The current item's time; zero without an item.
  CMTime currentTime() const;
  void seek(CMTime time, std::function<void(bool finished)> completion = nullptr);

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
  void reachEnd(std::uint64_t generation);

  Observable<std::shared_ptr<AVPlayerItem>> currentItem_;
  Observable<float> rate_{0.0f};
  Observable<bool> externalActive_{false};

  mutable std::mutex mutex_;  // guards everything below
  float volume_ = 1.0f;
  bool muted_ = false;
  bool usesExternalWhileScreenActive_ = false;
  bool allowsExternal_ = true;
  std::vector<std::shared_ptr<TimeObserver>> observers_;
  std::uint64_t generation_ = 0;
  std::vector<Clock::Token> scheduled_;
};

}  // namespace platform
