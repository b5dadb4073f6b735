/*
 * Plays an item against Clock by scheduling the next moments that matter instead of polling.
 * Changes of rate, item, observers or waiting reason end in refresh(), which cancels the scheduled
 * work, works out whether time moves, and schedules observer ticks, buffer fills and either the
 * end or the next starvation point. A generation counter, raised by each refresh, makes callbacks
 * from an earlier schedule do nothing. The mutex guards the schedule and settings, and is released
 * before status observers, time-observer blocks and notifications run.
 */
#include "Platform/AVFoundation/AVPlayer.hpp"

#include <cmath>

#include "Platform/Foundation/NotificationCenter.hpp"

namespace platform {

// The shared pointer to this struct is also the token given to the caller. Pending callbacks hold
// it too, so the removed flag is what stops them after it has left the player's list.
struct AVPlayer::TimeObserver {
  double interval;
  std::shared_ptr<DispatchQueue> queue;
  std::function<void(CMTime)> block;
  bool removed = false;  // guarded by the player's mutex
};

std::shared_ptr<AVPlayer> AVPlayer::make(std::shared_ptr<AVPlayerItem> item) {
  auto player = std::shared_ptr<AVPlayer>(new AVPlayer());
  if (item) player->replaceCurrentItem(std::move(item));
  return player;
}

AVPlayer::~AVPlayer() {
  // Scheduled callbacks hold only weak references to the player, so none of them can delay this
  // destructor; cancelling drops work that would find no player.
  for (auto token : scheduled_) Clock::cancel(token);
}

void AVPlayer::replaceCurrentItem(std::shared_ptr<AVPlayerItem> item) {
  auto old = currentItem_.get();
  // Setting the same item again is a no-op: it neither restarts loading nor notifies the
  // observers.
  if (old == item) return;
  if (old) {
    // The old item is cut off from this player before its time is stopped, so it can no longer set
    // off a refresh here.
    old->setTimeChangedHandler(nullptr);
    old->setTimebaseRate(0);
  }
  if (item) {
    // The player holds the item and the item holds this handler, so a strong capture would form a
    // cycle that keeps both alive.
    std::weak_ptr<AVPlayer> weakSelf = weak_from_this();
    // The clock moves on the main thread: a refresh there reads the item's
    // time and the clock at one moment. One started on a loading thread
    // would read them while the clock moves, and wake up late.
    item->setTimeChangedHandler([weakSelf](bool discontinuity) {
      auto refresh = [weakSelf, discontinuity] {
        if (auto self = weakSelf.lock()) self->refresh(discontinuity);
      };
      if (DispatchQueue::isMainThread())
        refresh();
      else
        DispatchQueue::main()->async(std::move(refresh));
    });
  }
  // The item becomes current before loading starts, so a refresh set off by loading already finds
  // it.
  currentItem_.set(item);
  if (item) item->startLoading();
  refresh(true);
}

void AVPlayer::setRate(float rate) {
  RateFilter filter;
  {
    // The filter is copied out and run without the mutex, so it may itself use the player's
    // methods that take it.
    std::lock_guard lock(mutex_);
    filter = rateFilter_;
  }
  if (filter) {
    auto taken = filter(rate);
    if (!taken) return;  // refused
    rate = *taken;
  }
  // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0
  // along with negative and infinite rates.
  if (!(rate >= 0) || !std::isfinite(rate)) rate = 0;  // no reverse play in the stand-in
  if (rate_.get() == rate) return;
  rate_.set(rate);
  refresh(true);
}

float AVPlayer::volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

void AVPlayer::setVolume(float volume) {
  std::lock_guard lock(mutex_);
  // Values outside 0 to 1 are clamped, so 1.5 is stored as 1.0.
  volume_ = std::clamp(volume, 0.0f, 1.0f);
}

std::optional<Error> AVPlayer::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void AVPlayer::setErrorForTesting(std::optional<Error> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

bool AVPlayer::isMuted() const {
  std::lock_guard lock(mutex_);
  return muted_;
}

void AVPlayer::setMuted(bool muted) {
  std::lock_guard lock(mutex_);
  muted_ = muted;
}

bool AVPlayer::usesExternalPlaybackWhileExternalScreenIsActive() const {
  std::lock_guard lock(mutex_);
  return usesExternalWhileScreenActive_;
}

void AVPlayer::setUsesExternalPlaybackWhileExternalScreenIsActive(bool uses) {
  std::lock_guard lock(mutex_);
  usesExternalWhileScreenActive_ = uses;
}

bool AVPlayer::allowsExternalPlayback() const {
  std::lock_guard lock(mutex_);
  return allowsExternal_;
}

void AVPlayer::setAllowsExternalPlayback(bool allows) {
  std::lock_guard lock(mutex_);
  allowsExternal_ = allows;
}

CMTime AVPlayer::currentTime() const {
  auto item = currentItem_.get();
  return item ? item->currentTime() : CMTime::zero();
}

void AVPlayer::seek(CMTime time, std::function<void(bool)> completion) {
  // The missing tolerances stay nullopt in the recorded request, which tells this overload apart
  // from the one with explicit tolerances.
  seekItem({time, std::nullopt, std::nullopt}, std::move(completion));
}

void AVPlayer::seek(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter,
                    std::function<void(bool)> completion) {
  seekItem({time, toleranceBefore, toleranceAfter}, std::move(completion));
}

std::vector<AVPlayer::SeekRequest> AVPlayer::seekRequestsForTesting() const {
  std::lock_guard lock(mutex_);
  return seekRequests_;
}

void AVPlayer::setRateFilterForTesting(RateFilter filter) {
  std::lock_guard lock(mutex_);
  rateFilter_ = std::move(filter);
}

std::optional<AVPlayerWaitingReason> AVPlayer::reasonForWaitingToPlay() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

void AVPlayer::setReasonForWaitingToPlayForTesting(std::optional<AVPlayerWaitingReason> reason) {
  {
    std::lock_guard lock(mutex_);
    scriptedReason_ = std::move(reason);
  }
  refresh(false);
}

void AVPlayer::seekItem(SeekRequest request, std::function<void(bool)> completion) {
  {
    std::lock_guard lock(mutex_);
    // The request is recorded before the item is looked up, so a seek without an item is listed as
    // well.
    seekRequests_.push_back(request);
  }
  CMTime time = request.time;
  auto item = currentItem_.get();
  if (!item) {
    // Without an item the completion still runs, with false, and later on the main queue instead
    // of inside the caller's seek.
    if (completion) DispatchQueue::main()->async([completion] { completion(false); });
    return;
  }
  item->seek(time, std::move(completion));
}

AVPlayer::TimeObserverToken AVPlayer::addPeriodicTimeObserver(CMTime interval,
                                                              std::shared_ptr<DispatchQueue> queue,
                                                              std::function<void(CMTime)> block) {
  double seconds = interval.seconds();
  // Zero, negative, NaN or infinite intervals and an empty block give a null token. A positive
  // interval is needed because scheduleObserverLocked divides by it.
  if (!(seconds > 0) || !std::isfinite(seconds) || !block) return nullptr;
  auto observer = std::make_shared<TimeObserver>(
      TimeObserver{seconds, queue ? std::move(queue) : DispatchQueue::main(), std::move(block)});
  {
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
  }
  // Rebuilds the schedule so that the new observer is included if time is already moving; passing
  // false avoids an extra call to the other observers.
  refresh(false);
  return observer;
}

void AVPlayer::removeTimeObserver(const TimeObserverToken& token) {
  std::lock_guard lock(mutex_);
  std::erase_if(observers_, [&](const auto& o) {
    if (o != token) return false;
    // Set under the mutex, so a callback that has not yet made its check will skip the block. A
    // block that is already running is not waited for.
    o->removed = true;
    return true;
  });
}

// Needs mutex_ held and a rate above 0, since media time is divided by the rate to get clock time.
// With interval 0.5, t 1.2 and rate 2, the boundary is (2 + 1) * 0.5 = 1.5 and the deadline is now
// + 0.15. At t 1.5 the boundary is 2.0, not 1.5 again.
void AVPlayer::scheduleObserverLocked(const std::shared_ptr<TimeObserver>& observer, double now,
                                      double t, double rate) {
  // The next multiple of the interval strictly after t (a small tolerance
  // keeps a time that sits on a boundary from firing twice).
  double boundary = (std::floor(t / observer->interval + 1e-9) + 1) * observer->interval;
  double deadline = now + (boundary - t) / rate;
  std::weak_ptr<AVPlayer> weakSelf = weak_from_this();
  auto generation = generation_;
  scheduled_.push_back(
      Clock::schedule(deadline, observer->queue, [weakSelf, observer, generation, boundary] {
        if (auto self = weakSelf.lock()) self->fire(observer, generation, boundary);
      }));
}

void AVPlayer::fire(const std::shared_ptr<TimeObserver>& observer, std::uint64_t generation,
                    double boundary) {
  auto item = currentItem_.get();
  {
    std::lock_guard lock(mutex_);
    if (observer->removed || generation != generation_ || !item) return;
  }
  // The block runs unlocked so that it can call back into the player, for example to remove its
  // own observer. It gets the exact boundary, not the slightly later time at which the callback
  // runs.
  observer->block(CMTimeMakeWithSeconds(boundary, 1'000'000'000));
  std::lock_guard lock(mutex_);
  // The block may have removed the observer or caused a refresh, which has already rescheduled it;
  // going on would give it two chains of ticks.
  if (observer->removed || generation != generation_) return;
  double rate = item->timebaseRate();
  // Counting on from the boundary rather than the current time means that a late callback does not
  // skip a multiple of the interval.
  if (rate > 0) scheduleObserverLocked(observer, Clock::now(), boundary, rate);
}

void AVPlayer::reachEnd() {
  auto item = currentItem_.get();
  if (!item || !item->markPlayedToEnd()) return;  // once per end
  // The rate drops to 0 before the refresh, so the status becomes paused rather than waiting. The
  // notification goes out last, when its listeners can already see that state.
  rate_.set(0.0f);
  refresh(true);
  NotificationCenter::defaultCenter()->post(AVPlayerItemDidPlayToEndTimeNotification, item);
}

// Needs mutex_ held. The generation is checked under the mutex, but the work runs after it is
// released, because reachEnd and refreshLater lead to code that locks it again.
void AVPlayer::scheduleLocked(double deadline, void (AVPlayer::*work)()) {
  std::weak_ptr<AVPlayer> weakSelf = weak_from_this();
  auto generation = generation_;
  scheduled_.push_back(
      Clock::schedule(deadline, DispatchQueue::main(), [weakSelf, generation, work] {
        auto self = weakSelf.lock();
        if (!self) return;
        {
          std::lock_guard lock(self->mutex_);
          if (generation != self->generation_) return;
        }
        ((*self).*work)();
      }));
}

void AVPlayer::fillBufferLater() {
  if (auto item = currentItem_.get()) item->fillBuffer();
}

// Setting the property can run observers that refresh the player and change status_, so it is set
// unlocked and compared again until the published value matches the latest one.
void AVPlayer::publishStatus() {
  for (;;) {
    TimeControlStatus status;
    {
      std::lock_guard lock(mutex_);
      status = status_;
    }
    if (timeControlStatus_.get() == status) return;
    timeControlStatus_.set(status);
  }
}

void AVPlayer::refresh(bool discontinuity) {
  auto item = currentItem_.get();
  // Before the status: its observers read the flags.
  if (item) item->updateBufferFlags();
  std::vector<std::shared_ptr<TimeObserver>> observers;
  double t = 0;
  std::optional<Error> failure;
  bool fill = false;
  {
    std::lock_guard lock(mutex_);
    // Cancelling may come too late for a callback already handed to its queue; the new generation
    // makes such a callback return without acting.
    ++generation_;
    for (auto token : scheduled_) Clock::cancel(token);
    scheduled_.clear();
    observers = observers_;
    double rate = rate_.get();
    // Any positive rate counts as waiting until the checks below show that time can really move.
    status_ =
        rate > 0 ? TimeControlStatus::waitingToPlayAtSpecifiedRate : TimeControlStatus::paused;
    if (!item) {
      starved_ = false;
    } else {
      bool ready = item->status() == AVPlayerItem::Status::readyToPlay && !item->isStalled() &&
                   !item->hasPlayedToEnd();
      auto buffer = item->bufferState();
      t = item->currentSeconds();
      // Playback starves when the position reaches the end of the playable buffer; the tolerance
      // absorbs rounding in the computed time.
      bool starved = ready && rate > 0 && t >= buffer.playableEnd - 1e-9;
      bool plays = ready && rate > 0 && !starved;
      // Starting or ending a wait is a discontinuity for the observers.
      if (starved != starved_) discontinuity = true;
      starved_ = starved;
      // A load failure matters only once playback runs out of buffer, so what was loaded before it
      // still plays.
      if (starved && buffer.failure) failure = buffer.failure;
      item->setTimebaseRate(plays ? rate : 0.0);
      if (plays) {
        status_ = TimeControlStatus::playing;
        double now = Clock::now();
        for (const auto& observer : observers) scheduleObserverLocked(observer, now, t, rate);
        double duration = item->durationSeconds();
        // When the buffer reaches the end, the end itself is scheduled: at t 50 of 60 seconds with
        // rate 2, that is 5 seconds from now. The max keeps the deadline from lying in the past.
        if (buffer.playableEnd >= duration)
          scheduleLocked(now + std::max(duration - t, 0.0) / rate, &AVPlayer::reachEnd);
        else  // where time will wait for the next segment
          scheduleLocked(now + (buffer.playableEnd - t) / rate, &AVPlayer::refreshLater);
        if (buffer.nextLoadTime && *buffer.nextLoadTime > t)
          scheduleLocked(now + (*buffer.nextLoadTime - t) / rate, &AVPlayer::fillBufferLater);
      }
      // A load that is already due is done after unlocking. It does not depend on the rate, so a
      // paused item that is ready fills its buffer too.
      fill = ready && buffer.nextLoadTime && *buffer.nextLoadTime <= t;
    }
    reason_.reset();
    if (status_ == TimeControlStatus::waitingToPlayAtSpecifiedRate)
      reason_ = !item ? AVPlayerWaitingWithNoItemToPlayReason
                      : scriptedReason_.value_or(AVPlayerWaitingToMinimizeStallsReason);
  }
  publishStatus();
  if (!item) return;
  if (failure) return item->fail(*failure);  // fails the item: refreshes again
  if (fill) item->fillBuffer();
  // Ordinary refreshes stop here; only jumps, rate changes and the start or end of a wait are
  // reported to the observers outside their regular ticks.
  if (!discontinuity) return;
  auto time = CMTimeMakeWithSeconds(t, 1'000'000'000);
  for (const auto& observer : observers) {
    std::weak_ptr<AVPlayer> weakSelf = weak_from_this();
    observer->queue->async([weakSelf, observer, time] {
      auto self = weakSelf.lock();
      if (!self) return;
      {
        std::lock_guard lock(self->mutex_);
        // The observer may have been removed between queueing and running. The generation is not
        // compared, so a later refresh does not suppress this report.
        if (observer->removed) return;
      }
      observer->block(time);
    });
  }
}

}  // namespace platform
