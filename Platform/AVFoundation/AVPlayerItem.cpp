/*
 * Takes an asset from playlist to playable item and keeps that item's playback time. The loader
 * fetches the media playlist and its keys, then hands the segments to the item; fillBuffer asks
 * for what the current position needs, and once the start is buffered and the keys are answered,
 * becomeReady publishes readiness. Time is never ticked: it is computed from an anchor, the clock
 * and a rate, so a change of position, rate or loaded range has to re-anchor. State is guarded by
 * mutex_, which is released before loads, observers, handlers and completions run, since these may
 * call back into the item.
 */
#include "Platform/AVFoundation/AVPlayerItem.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "Platform/AVFoundation/AVContentKeySession.hpp"
#include "Platform/AVFoundation/HLSPlaylist.hpp"
#include "Platform/AVFoundation/MediaResourceLoading.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace platform {
namespace {

// fetchKey sends a SAMPLE-AES key to a content-key session only if its format is exactly this one;
// with another format the item fails as having an unsupported key method.
constexpr const char* kStreamingKeyFormat = "com.apple.streamingkeydelivery";

}  // namespace

// Loads one item: master, media playlist, keys; then the item buffers.
class AVPlayerItemLoader : public std::enable_shared_from_this<AVPlayerItemLoader> {
 public:
  explicit AVPlayerItemLoader(const std::shared_ptr<AVPlayerItem>& item)
      : item_(item), asset_(item->asset()) {}

  // Each callback holds the loader weakly and does nothing once it is gone, so dropping the item,
  // which owns the loader, quietly ends the loading.
  void start() {
    std::weak_ptr<AVPlayerItemLoader> weak = weak_from_this();
    asset_->loadContent(
        [weak](std::optional<AVURLAsset::Content> content, std::optional<Error> error) {
          auto self = weak.lock();
          if (!self) return;
          if (!content)
            return self->fail(error.value_or(makeAVError(AVErrorUnknown, "No playlist")));
          self->selection_ = AVMutableMediaSelection();
          // A missing group is skipped. The selection is only kept here; the item publishes it
          // when it becomes ready, through the closure built in startSegments.
          for (const auto& group : {content->audible, content->legible})
            if (group) self->selection_.select(group->defaultOption(), group);
          self->mediaURL_ = *content->variantURL;
          // When the asset already brought the playlist text, the second request is skipped and
          // both paths meet in onMedia.
          if (content->mediaText) return self->onMedia(*content->mediaText);
          avinternal::loadResource(
              self->asset_, self->mediaURL_, std::nullopt,
              [weak](std::optional<Data> data, std::optional<Error> error) {
                auto self = weak.lock();
                if (!self) return;
                if (!data) return self->fail(error.value_or(makeAVError(AVErrorUnknown, "")));
                self->onMedia(stringFromData(*data));
              });
        });
  }

 private:
  // The segments load while the keys are asked for, as a platform player's
  // do; only AES-128 segments wait for their keys, which decrypt them. The
  // item is ready once every key is answered and the buffer is filled.
  void onMedia(const std::string& text) {
    auto media = hls::parseMedia(text);
    if (!media) return fail(makeAVError(AVErrorUnknown, "The media playlist could not be read"));
    // A local copy, because pendingAes128_ may already be counting down on another thread once
    // keys are being fetched.
    std::size_t aes128;
    {
      std::lock_guard lock(mutex_);
      media_ = std::move(*media);
      // The slots and both counts are set before the first fetchKey, since an answer may arrive at
      // once. With three keys, two of them AES-128, the counts start at 3 and 2: segments start at
      // the second AES-128 answer, and keysAnswered runs at the third answer overall.
      keys_.assign(media_.keys.size(), std::nullopt);
      pending_ = media_.keys.size();
      aes128 = pendingAes128_ = static_cast<std::size_t>(std::count_if(
          media_.keys.begin(), media_.keys.end(), [](const auto& k) { return isAes128(k); }));
    }
    if (aes128 == 0) startSegments();
    // Without keys no keyDone would ever run, so the item is told here; otherwise it would wait
    // for ever to become ready.
    if (media_.keys.empty()) return keysAnswered();
    // A key that fails at once does not stop the loop. The item keeps the first error and ignores
    // later ones, and a failed key is never counted as answered.
    for (std::size_t i = 0; i < media_.keys.size(); ++i) fetchKey(i);
  }

  static bool isAes128(const hls::Key& key) { return key.method == "AES-128"; }

  // Gets one key by one of two routes, a content-key session or a plain download. Both end in
  // keyDone with the same index, or in fail, which fails the whole item.
  void fetchKey(std::size_t index) {
    std::weak_ptr<AVPlayerItemLoader> weak = weak_from_this();
    const hls::Key& key = media_.keys[index];
    if (key.method == "SAMPLE-AES" && key.keyFormat == kStreamingKeyFormat) {
      auto sessions = asset_->contentKeySessions();
      if (sessions.empty())
        return fail(
            makeAVError(AVErrorUnknown, "No content-key session serves the key " + key.uri));
      // With several sessions attached to the asset, only the first is asked.
      sessions.front()->requestKeyForPlayback(
          key.uri,
          [weak, index](std::optional<fakekeysystem::ContentKey> k, std::optional<Error> e) {
            auto self = weak.lock();
            if (!self) return;
            if (!k) return self->fail(e.value_or(makeAVError(AVErrorUnknown, "No key")));
            self->keyDone(index, *k);
          });
      return;
    }
    if (key.method != "AES-128")
      return fail(makeAVError(AVErrorUnknown, "Unsupported key method " + key.method));
    // A relative key URI is resolved against the address of the media playlist, not that of the
    // master.
    auto url = URL::string(key.uri, mediaURL_);
    if (!url) return fail(makeAVError(AVErrorUnknown, "The key URI is not a URL"));
    avinternal::loadResource(
        asset_, *url, std::nullopt,
        [weak, index](std::optional<Data> data, std::optional<Error> error) {
          auto self = weak.lock();
          if (!self) return;
          if (!data) return self->fail(error.value_or(makeAVError(AVErrorUnknown, "")));
          // Checked before the copy below, which writes as many bytes as were received into a
          // fixed-size key.
          if (data->size() != 16)
            return self->fail(makeAVError(AVErrorDecodeFailed, "The key is not 16 bytes"));
          fakekeysystem::ContentKey k{};
          std::copy(data->begin(), data->end(), k.begin());
          self->keyDone(index, k);
        });
  }

  // Must run once per key: each call takes one off the counts, and a repeated answer would make
  // them reach zero too early or wrap around.
  void keyDone(std::size_t index, const fakekeysystem::ContentKey& key) {
    bool all, aes128Done = false;
    {
      std::lock_guard lock(mutex_);
      keys_[index] = key;
      all = --pending_ == 0;
      if (isAes128(media_.keys[index])) aes128Done = --pendingAes128_ == 0;
    }
    // Both calls come after the lock is released, because startSegments takes mutex_ itself and a
    // std::mutex cannot be locked twice by one thread.
    if (aes128Done) startSegments();
    if (all) keysAnswered();
  }

  void keysAnswered() {
    if (auto item = item_.lock()) item->keysAnswered();
  }

  // Hands the segments, with the AES-128 keys, to the item's buffer.
  void startSegments() {
    auto item = item_.lock();
    if (!item) return;
    // Indexed like media_.keys. The entry of a key with another method stays empty, so the buffer
    // can still look keys up by playlist index.
    std::vector<std::optional<avinternal::SegmentBuffer::AesKey>> aesKeys(media_.keys.size());
    {
      std::lock_guard lock(mutex_);
      for (std::size_t k = 0; k < media_.keys.size(); ++k)
        if (isAes128(media_.keys[k])) aesKeys[k] = keys_[k];
    }
    double duration = media_.totalDuration;
    // The item stores the closure below until it is ready; a strong pointer in it would make the
    // item own itself.
    std::weak_ptr<AVPlayerItem> weakItem = item;
    item->startBuffering(avinternal::SegmentBuffer(asset_, mediaURL_, media_, std::move(aesKeys)),
                         duration, [weakItem, asset = asset_, selection = selection_, duration] {
                           // Runs from becomeReady before the status changes, so an observer of
                           // readyToPlay already finds the asset's duration and the default media
                           // selection in place.
                           asset->setDuration(CMTimeMakeWithSeconds(duration, 1'000'000'000));
                           if (auto item = weakItem.lock()) item->mediaSelection_.set(selection);
                         });
  }

  void fail(const Error& error) {
    if (auto item = item_.lock()) item->fail(error);
  }

  // Weak because the item owns the loader through loader_; a strong pointer back would keep both
  // alive for ever.
  std::weak_ptr<AVPlayerItem> item_;
  std::shared_ptr<AVURLAsset> asset_;
  URL mediaURL_ = *URL::string("about:blank");
  AVMutableMediaSelection selection_;
  std::mutex mutex_;  // guards keys_ and the counts
  // Filled in by onMedia before any key is requested or segment started, and not changed
  // afterwards, which is why later readers use it without the lock.
  hls::MediaPlaylist media_;
  std::vector<std::optional<fakekeysystem::ContentKey>> keys_;
  std::size_t pending_ = 0;        // keys not yet answered
  std::size_t pendingAes128_ = 0;  // of them, AES-128 keys
};

std::shared_ptr<AVPlayerItem> AVPlayerItem::make(std::shared_ptr<AVURLAsset> asset) {
  return std::shared_ptr<AVPlayerItem>(new AVPlayerItem(std::move(asset)));
}

// Only the first call on an item with an asset starts a load; later calls return early, also after
// a failure, so a failed item is not retried.
void AVPlayerItem::startLoading() {
  {
    std::lock_guard lock(mutex_);
    if (loadingStarted_ || !asset_) return;
    loadingStarted_ = true;
  }
  auto loader = std::make_shared<AVPlayerItemLoader>(shared_from_this());
  {
    std::lock_guard lock(mutex_);
    // Stored before start() because this is the reference that keeps the loader alive after the
    // function returns.
    loader_ = loader;  // callbacks hold it weakly: no cycle through unanswered requests
  }
  // Called with mutex_ free: an answer given at once can reach fail() or startBuffering(), which
  // lock it again.
  loader->start();
}

std::optional<Error> AVPlayerItem::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

CMTime AVPlayerItem::duration() const {
  std::lock_guard lock(mutex_);
  // A negative duration_ means the item is not ready yet; the other methods use the same test.
  return duration_ < 0 ? CMTime::indefinite() : CMTimeMakeWithSeconds(duration_, 1'000'000'000);
}

double AVPlayerItem::durationSeconds() const {
  std::lock_guard lock(mutex_);
  return duration_;
}

// Computes the time from the anchor; the caller holds mutex_. Anchored at 10 with rate 1.5, four
// clock seconds later gives 16, but with segments loaded only up to 12 the answer stays 12 until a
// re-anchor raises limit_.
double AVPlayerItem::currentSecondsLocked() const {
  double t = anchorTime_ + (Clock::now() - anchorClock_) * rate_;
  t = std::min(t, limit_);  // never past the loaded segments
  if (duration_ >= 0) t = std::min(t, duration_);
  return std::max(t, 0.0);
}

// Makes `t` the time as of now and works out again how far playback may run from there. Before
// readiness there is no limit. The caller holds mutex_, and must set duration_ first if it is
// changing it.
void AVPlayerItem::reanchorLocked(double t) {
  anchorTime_ = t;
  anchorClock_ = Clock::now();
  limit_ =
      segments_ && duration_ >= 0 ? segments_->playableEnd(t) : avinternal::SegmentBuffer::kEndless;
}

double AVPlayerItem::currentSeconds() const {
  std::lock_guard lock(mutex_);
  return currentSecondsLocked();
}

CMTime AVPlayerItem::currentTime() const {
  return CMTimeMakeWithSeconds(currentSeconds(), 1'000'000'000);
}

void AVPlayerItem::select(const std::shared_ptr<AVMediaSelectionOption>& option,
                          const std::shared_ptr<AVMediaSelectionGroup>& group) {
  // Edits a copy and publishes it whole, so the choices made in other groups are kept.
  AVMutableMediaSelection selection = mediaSelection_.get().mutableCopy();
  selection.select(option, group);
  mediaSelection_.set(selection);
}

void AVPlayerItem::selectMediaOptionAutomatically(
    const std::shared_ptr<AVMediaSelectionGroup>& group) {
  if (group) select(group->defaultOption(), group);
}

double AVPlayerItem::preferredForwardBufferDuration() const {
  std::lock_guard lock(mutex_);
  return forwardBuffer_;
}

void AVPlayerItem::setPreferredForwardBufferDuration(double seconds) {
  std::lock_guard lock(mutex_);
  forwardBuffer_ = seconds;
}

double AVPlayerItem::forwardBufferLocked() const {
  // Zero or a negative preference means the default length.
  return forwardBuffer_ > 0 ? forwardBuffer_ : kDefaultForwardBufferSeconds;
}

std::shared_ptr<DispatchQueue> AVPlayerItem::seekQueueLocked() const {
  return seekQueue_ ? seekQueue_ : DispatchQueue::main();
}

// Before readiness the target is only remembered, and becomeReady applies it; afterwards the time
// moves at once and the completion follows on the seek queue. A newer seek replaces an older
// unfinished one, whose completion gets false.
void AVPlayerItem::seek(CMTime time, std::function<void(bool)> completion) {
  // An indefinite or otherwise non-numeric time counts as a seek to the start.
  double target = time.isNumeric() ? time.seconds() : 0;
  std::function<void(bool)> replaced;
  bool ready = false;
  std::shared_ptr<DispatchQueue> queue;
  std::uint64_t id;
  {
    std::lock_guard lock(mutex_);
    // Decided under the lock that becomeReady() takes the pending seek in: a
    // seek that read the status before it turned ready would be left pending
    // for ever, and the item would start at its anchor instead.
    ready = duration_ >= 0 && !error_;
    // At most one of the two is set: a seek waits for readiness or is in flight.
    if (pendingSeek_) replaced = std::move(pendingSeek_->completion);
    if (seekInFlight_) replaced = std::exchange(seekInFlight_, nullptr);
    pendingSeek_.reset();
    id = ++seekId_;
    if (ready) {
      reanchorLocked(std::clamp(target, 0.0, std::max(duration_, 0.0)));
      // Lets markPlayedToEnd report the end again after a seek back.
      playedToEnd_ = false;
      // Copied, not moved: the test after the lock still needs to know whether there is a
      // completion.
      seekInFlight_ = completion;
    } else {
      pendingSeek_ = PendingSeek{target, std::move(completion)};
    }
    queue = seekQueueLocked();
  }
  if (replaced) queue->async([replaced] { replaced(false); });
  if (ready) {
    // Carries the id and not the completion, so a seek or cancel that comes before the queue runs
    // can still take the completion away and answer false.
    if (completion) queue->async([self = shared_from_this(), id] { self->finishSeek(id); });
    fillBuffer();
    notifyTimeChanged(true);
  } else {
    fillBuffer();  // the start position moved
  }
}

void AVPlayerItem::finishSeek(std::uint64_t id) {
  std::function<void(bool)> completion;
  {
    std::lock_guard lock(mutex_);
    if (id != seekId_) return;  // superseded: that seek already answered false
    // Empty if cancelPendingSeeks took it in the meantime. Cancelling leaves seekId_ alone, so the
    // id test above does not catch that case.
    completion = std::exchange(seekInFlight_, nullptr);
  }
  if (completion) completion(true);
}

// Answers false to the waiting completion but does not undo a move: a seek on a ready item has
// already changed the time. One still waiting for readiness is forgotten, and the item starts at
// its anchor.
void AVPlayerItem::cancelPendingSeeks() {
  std::function<void(bool)> cancelled;
  std::shared_ptr<DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    if (pendingSeek_) cancelled = std::move(pendingSeek_->completion);
    if (seekInFlight_) cancelled = std::exchange(seekInFlight_, nullptr);
    pendingSeek_.reset();
    queue = seekQueueLocked();
  }
  if (cancelled) queue->async([cancelled] { cancelled(false); });
}

void AVPlayerItem::setSeekCompletionQueueForTesting(std::shared_ptr<DispatchQueue> queue) {
  std::lock_guard lock(mutex_);
  seekQueue_ = std::move(queue);
}

void AVPlayerItem::startBuffering(avinternal::SegmentBuffer segments, double durationSeconds,
                                  std::function<void()> prepare) {
  {
    std::lock_guard lock(mutex_);
    // A key may have failed while the segments were being prepared; a failed item takes no buffer.
    if (error_) return;
    segments_.emplace(std::move(segments));
    segmentsDuration_ = durationSeconds;
    prepareReady_ = std::move(prepare);
  }
  fillBuffer();
}

void AVPlayerItem::keysAnswered() {
  {
    std::lock_guard lock(mutex_);
    keysAnswered_ = true;
  }
  fillBuffer();
}

// Starts the loads wanted at the current position and checks whether the item may become ready.
// Whatever can meet the last missing condition (segments handed over, keys answered, a segment
// loaded) ends by calling this, so the order in which they happen does not matter.
void AVPlayerItem::fillBuffer() {
  std::vector<std::function<void()>> loads;
  bool settled = false;
  {
    std::lock_guard lock(mutex_);
    if (!segments_ || error_) return;
    bool ready = duration_ >= 0;
    // Before readiness the buffer is filled around the position playback will start from: with a
    // seek to 60 waiting, loading begins at 60 and not at the anchor.
    double t = ready ? currentSecondsLocked()
                     : std::max(pendingSeek_ ? pendingSeek_->time : anchorTime_, 0.0);
    std::weak_ptr<AVPlayerItem> weak = weak_from_this();
    // Under the lock the loads are only registered and collected. They run after it is released,
    // because a load that finishes at once calls segmentLoaded, which locks mutex_.
    while (auto next = segments_->nextLoad(t, forwardBufferLocked()))
      loads.push_back(segments_->startLoad(
          *next, [weak, index = *next](std::optional<Error> error, std::optional<Data> clear) {
            if (auto self = weak.lock())
              self->segmentLoaded(index, std::move(error), std::move(clear));
          }));
    // Ready only if this pass found nothing more to load, nothing is still loading and every key
    // is answered. A prepareReady_ already taken means another call is doing it.
    settled = loads.empty() && !ready && !segments_->isLoading() && prepareReady_ && keysAnswered_;
  }
  // In order of need: the segment at the start position is asked for first.
  for (auto& load : loads) load();
  if (settled) becomeReady();
}

void AVPlayerItem::segmentLoaded(std::size_t index, std::optional<Error> error,
                                 std::optional<Data> clear) {
  bool ready;
  {
    std::lock_guard lock(mutex_);
    if (!segments_ || error_) return;
    ready = duration_ >= 0;
    // Read before the new segment counts, so this is the held time. Held at 12 for three seconds
    // at rate 1, the item goes on from 12; with only the limit raised, the old anchor would give
    // 15 and skip three seconds.
    double t = currentSecondsLocked();
    segments_->finishLoad(index, error);
    // Loads finish in any order; the first segment of the playlist is kept.
    if (clear && (!decrypted_ || index < decryptedIndex_)) {
      decrypted_ = std::move(clear);
      decryptedIndex_ = index;
    }
    if (ready) reanchorLocked(t);  // a held time goes on from where it was held
  }
  // Before readiness the buffer at the start position must load.
  if (!ready && error) return fail(*error);
  fillBuffer();
  if (ready) notifyTimeChanged(false);
}

AVPlayerItem::BufferState AVPlayerItem::bufferState() const {
  std::lock_guard lock(mutex_);
  if (!segments_ || duration_ < 0) return {};
  double t = currentSecondsLocked();
  // In order: where the time must stop, the failure found at the current time, and when the next
  // load falls due.
  return {limit_, segments_->failureAt(t), segments_->nextLoadTime(t, forwardBufferLocked())};
}

void AVPlayerItem::becomeReady() {
  std::function<void()> prepare;
  {
    std::lock_guard lock(mutex_);
    // Taking the closure under the lock lets one caller through; it runs unlocked because it sets
    // observable values.
    prepare = std::move(prepareReady_);
    prepareReady_ = nullptr;
  }
  if (!prepare) return;  // another thread is making it ready
  prepare();
  std::optional<PendingSeek> seek;
  std::shared_ptr<DispatchQueue> queue;
  {
    std::lock_guard lock(mutex_);
    if (error_) return;
    // From here on the other methods treat the item as ready. It has to precede the re-anchor,
    // which sets a limit only when the duration is known. A waiting seek to 130 in a 120 second
    // item lands on 120.
    duration_ = segmentsDuration_;
    seek.swap(pendingSeek_);
    reanchorLocked(seek ? std::clamp(seek->time, 0.0, duration_) : anchorTime_);
    queue = seekQueueLocked();
  }
  // Set before the waiting seek is answered, so its completion already sees a ready item.
  status_.set(Status::readyToPlay);
  if (seek && seek->completion) queue->async([c = seek->completion] { c(true); });
  // A seek that came while the last buffer segment loaded may want more.
  fillBuffer();
  notifyTimeChanged(true);
}

// The first error wins and is final here. Time freezes where it stood, because the new anchor goes
// with rate 0.
void AVPlayerItem::fail(const Error& error) {
  {
    std::lock_guard lock(mutex_);
    if (error_) return;
    error_ = error;
    anchorTime_ = currentSecondsLocked();
    anchorClock_ = Clock::now();
    rate_ = 0;
  }
  status_.set(Status::failed);
  notifyTimeChanged(true);
}

void AVPlayerItem::failForTesting(const Error& error) {
  fail(error);
}

// Records the stall and reports it; the timebase rate stays as setTimebaseRate left it. While
// stalled, the buffer flags read empty and not full, whatever is loaded.
void AVPlayerItem::setStalledForTesting(bool stalled) {
  {
    std::lock_guard lock(mutex_);
    stalled_ = stalled;
  }
  notifyTimeChanged(true);
}

bool AVPlayerItem::isStalled() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

bool AVPlayerItem::hasPlayedToEnd() const {
  std::lock_guard lock(mutex_);
  return playedToEnd_;
}

// True only for the first caller since playback last left the end, so the end can be announced
// once even if it is reached on two paths.
bool AVPlayerItem::markPlayedToEnd() {
  std::lock_guard lock(mutex_);
  return !std::exchange(playedToEnd_, true);
}

std::optional<Data> AVPlayerItem::decryptedSegmentForTesting() const {
  std::lock_guard lock(mutex_);
  return decrypted_;
}

void AVPlayerItem::setTimebaseRate(double rate) {
  std::lock_guard lock(mutex_);
  // The time is taken at the old rate before the new one is stored. Anchored at 10, four seconds
  // at rate 1 give 14; switching to rate 2 first would turn those same seconds into 18.
  anchorTime_ = currentSecondsLocked();
  anchorClock_ = Clock::now();
  rate_ = rate;
}

double AVPlayerItem::timebaseRate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

void AVPlayerItem::setTimeChangedHandler(std::function<void(bool)> handler) {
  std::lock_guard lock(mutex_);
  timeChanged_ = std::move(handler);
}

// Computes the four buffer values together under mutex_, then publishes those that differ from
// what observers last saw. publishing_ keeps publishers on different threads from interleaving.
void AVPlayerItem::updateBufferFlags() {
  std::lock_guard publishing(publishing_);
  {
    std::lock_guard lock(mutex_);
    if (flagsScripted_) return;
    BufferFlags flags;
    if (segments_ && duration_ >= 0 && !error_) {
      // Absorbs rounding in the comparisons, so a time a hair short of a segment's end counts as
      // being there.
      constexpr double kEpsilon = 1e-9;
      double t = currentSecondsLocked();
      double end = std::min(segments_->playableEnd(t), duration_);
      bool atEnd = t >= duration_ - kEpsilon;
      // At the end of the item nothing is left to load, so an exhausted buffer there does not
      // count as empty.
      flags.empty = stalled_ || (!atEnd && end <= t + kEpsilon);
      // The goal stops at the item's end: at 10 with a 30 second forward buffer in a 25 second
      // item, being loaded up to 25 is full.
      flags.full = !stalled_ && end >= std::min(t + forwardBufferLocked(), duration_) - kEpsilon;
      flags.likely = !flags.empty;
      for (auto [start, runEnd] : segments_->loadedRuns()) {
        // Playlist segments may add up to slightly more than the duration; runs are cut to it, and
        // a run left without length is dropped.
        runEnd = std::min(runEnd, duration_);
        if (runEnd > start)
          flags.ranges.push_back(
              CMTimeRange::fromStartToEnd(CMTimeMakeWithSeconds(start, 1'000'000'000),
                                          CMTimeMakeWithSeconds(runEnd, 1'000'000'000)));
      }
    }
    flags_ = std::move(flags);
  }
  // Each value is read just before it is brought: an observer that caused a
  // newer publication, or scripted the flags, is not undone by this one.
  bool changed = true;
  auto bring = [this, &changed](auto& observable, auto BufferFlags::*member) {
    std::remove_reference_t<decltype(flags_.*member)> value;
    {
      std::lock_guard lock(mutex_);
      if (flagsScripted_) return false;
      value = flags_.*member;
    }
    if (!(observable.get() == value)) {
      observable.set(std::move(value));
      changed = true;
    }
    return true;
  };
  // Repeats until a whole pass changes nothing, since an observer run by one value may have
  // altered another that was already brought.
  while (changed) {
    changed = false;
    if (!bring(bufferEmpty_, &BufferFlags::empty) || !bring(bufferFull_, &BufferFlags::full) ||
        !bring(likelyToKeepUp_, &BufferFlags::likely) ||
        !bring(loadedTimeRanges_, &BufferFlags::ranges))
      return;
  }
}

// Scripting one value stops updateBufferFlags for all four, and nothing here turns it back on, so
// the others keep their last values. publishing_ makes this wait for a publication under way on
// another thread.
template <typename T>
void AVPlayerItem::scriptBufferFlag(Observable<T>& observable, T value) {
  std::lock_guard publishing(publishing_);
  {
    std::lock_guard lock(mutex_);
    flagsScripted_ = true;
  }
  observable.set(std::move(value));
}

void AVPlayerItem::setPlaybackBufferEmptyForTesting(bool empty) {
  scriptBufferFlag(bufferEmpty_, empty);
}

void AVPlayerItem::setPlaybackBufferFullForTesting(bool full) {
  scriptBufferFlag(bufferFull_, full);
}

void AVPlayerItem::setPlaybackLikelyToKeepUpForTesting(bool likely) {
  scriptBufferFlag(likelyToKeepUp_, likely);
}

void AVPlayerItem::setLoadedTimeRangesForTesting(std::vector<CMTimeRange> ranges) {
  scriptBufferFlag(loadedTimeRanges_, std::move(ranges));
}

// The flags are brought up to date first, so the handler finds them matching the new state.
// `discontinuity` is false only for a segment loaded after readiness; seeks, readiness, failure
// and stalls pass true.
void AVPlayerItem::notifyTimeChanged(bool discontinuity) {
  updateBufferFlags();
  std::function<void(bool)> handler;
  {
    std::lock_guard lock(mutex_);
    // Copied out and called without the lock, because a handler that asks the item for its time
    // would otherwise deadlock.
    handler = timeChanged_;
  }
  if (handler) handler(discontinuity);
}

}  // namespace platform
