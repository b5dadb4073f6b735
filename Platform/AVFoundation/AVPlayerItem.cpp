#include "Platform/AVFoundation/AVPlayerItem.hpp"

#include <openssl/evp.h>

#include <algorithm>

#include "Platform/AVFoundation/AVContentKeySession.hpp"
#include "Platform/AVFoundation/HLSPlaylist.hpp"
#include "Platform/AVFoundation/MediaResourceLoading.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace platform {
namespace {

constexpr const char* kStreamingKeyFormat = "com.apple.streamingkeydelivery";

// AES-128-CBC with PKCS#7 padding; none when the key does not fit the bytes.
std::optional<Data> decrypt(const Data& cipher, const std::array<std::uint8_t, 16>& key,
                            const std::array<std::uint8_t, 16>& iv) {
  if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  Data plain(cipher.size() + 16);
  int n = 0, tail = 0;
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), plain.data(), &n, cipher.data(),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &tail) != 1)
    return std::nullopt;
  plain.resize(static_cast<std::size_t>(n + tail));
  return plain;
}

std::array<std::uint8_t, 16> sequenceIV(std::int64_t sequence) {
  std::array<std::uint8_t, 16> iv{};
  for (int i = 0; i < 8; ++i) iv[15 - i] = static_cast<std::uint8_t>(sequence >> (8 * i));
  return iv;
}

}  // namespace

// Loads one item: master, media playlist, keys, the AES-128 segment check.
class AVPlayerItemLoader : public std::enable_shared_from_this<AVPlayerItemLoader> {
 public:
  explicit AVPlayerItemLoader(const std::shared_ptr<AVPlayerItem>& item)
      : item_(item), asset_(item->asset()) {}

  void start() {
    std::weak_ptr<AVPlayerItemLoader> weak = weak_from_this();
    asset_->loadContent(
        [weak](std::optional<AVURLAsset::Content> content, std::optional<Error> error) {
          auto self = weak.lock();
          if (!self) return;
          if (!content)
            return self->fail(error.value_or(makeAVError(AVErrorUnknown, "No playlist")));
          self->selection_ = AVMutableMediaSelection();
          for (const auto& group : {content->audible, content->legible})
            if (group) self->selection_.select(group->defaultOption(), group);
          self->mediaURL_ = *content->variantURL;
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
  void onMedia(const std::string& text) {
    auto media = hls::parseMedia(text);
    if (!media) return fail(makeAVError(AVErrorUnknown, "The media playlist could not be read"));
    {
      std::lock_guard lock(mutex_);
      media_ = std::move(*media);
      keys_.assign(media_.keys.size(), std::nullopt);
      pending_ = media_.keys.size();
    }
    if (media_.keys.empty()) return verify();
    for (std::size_t i = 0; i < media_.keys.size(); ++i) fetchKey(i);
  }

  void fetchKey(std::size_t index) {
    std::weak_ptr<AVPlayerItemLoader> weak = weak_from_this();
    const hls::Key& key = media_.keys[index];
    if (key.method == "SAMPLE-AES" && key.keyFormat == kStreamingKeyFormat) {
      auto sessions = asset_->contentKeySessions();
      if (sessions.empty())
        return fail(
            makeAVError(AVErrorUnknown, "No content-key session serves the key " + key.uri));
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
    auto url = URL::string(key.uri, mediaURL_);
    if (!url) return fail(makeAVError(AVErrorUnknown, "The key URI is not a URL"));
    avinternal::loadResource(
        asset_, *url, std::nullopt,
        [weak, index](std::optional<Data> data, std::optional<Error> error) {
          auto self = weak.lock();
          if (!self) return;
          if (!data) return self->fail(error.value_or(makeAVError(AVErrorUnknown, "")));
          if (data->size() != 16)
            return self->fail(makeAVError(AVErrorDecodeFailed, "The key is not 16 bytes"));
          fakekeysystem::ContentKey k{};
          std::copy(data->begin(), data->end(), k.begin());
          self->keyDone(index, k);
        });
  }

  void keyDone(std::size_t index, const fakekeysystem::ContentKey& key) {
    bool all;
    {
      std::lock_guard lock(mutex_);
      keys_[index] = key;
      all = --pending_ == 0;
    }
    if (all) verify();
  }

  // Proves the AES-128 keys by decrypting the first segment that uses one.
  void verify() {
    for (const auto& segment : media_.segments) {
      if (!segment.keyIndex || media_.keys[*segment.keyIndex].method != "AES-128") continue;
      auto url = URL::string(segment.uri, mediaURL_);
      if (!url) return fail(makeAVError(AVErrorUnknown, "The segment URI is not a URL"));
      std::weak_ptr<AVPlayerItemLoader> weak = weak_from_this();
      auto key = *keys_[*segment.keyIndex];
      auto iv = media_.keys[*segment.keyIndex].iv.value_or(sequenceIV(segment.sequenceNumber));
      avinternal::loadResource(
          asset_, *url, segment.byteRange,
          [weak, key, iv](std::optional<Data> data, std::optional<Error> error) {
            auto self = weak.lock();
            if (!self) return;
            if (!data) return self->fail(error.value_or(makeAVError(AVErrorUnknown, "")));
            auto plain = decrypt(*data, key, iv);
            if (!plain)
              return self->fail(makeAVError(AVErrorDecodeFailed,
                                            "The segment could not be decrypted with its key"));
            self->finish(std::move(plain));
          });
      return;
    }
    finish(std::nullopt);
  }

  void finish(std::optional<Data> decrypted) {
    if (auto item = item_.lock()) {
      asset_->setDuration(CMTimeMakeWithSeconds(media_.totalDuration, 1'000'000'000));
      item->mediaSelection_.set(selection_);
      item->becomeReady(media_.totalDuration, std::move(decrypted));
    }
  }

  void fail(const Error& error) {
    if (auto item = item_.lock()) item->fail(error);
  }

  std::weak_ptr<AVPlayerItem> item_;
  std::shared_ptr<AVURLAsset> asset_;
  URL mediaURL_ = *URL::string("about:blank");
  AVMutableMediaSelection selection_;
  std::mutex mutex_;  // guards keys_ and pending_
  hls::MediaPlaylist media_;
  std::vector<std::optional<fakekeysystem::ContentKey>> keys_;
  std::size_t pending_ = 0;
};

std::shared_ptr<AVPlayerItem> AVPlayerItem::make(std::shared_ptr<AVURLAsset> asset) {
  return std::shared_ptr<AVPlayerItem>(new AVPlayerItem(std::move(asset)));
}

void AVPlayerItem::startLoading() {
  {
    std::lock_guard lock(mutex_);
    if (loadingStarted_ || !asset_) return;
    loadingStarted_ = true;
  }
  auto loader = std::make_shared<AVPlayerItemLoader>(shared_from_this());
  {
    std::lock_guard lock(mutex_);
    loader_ = loader;  // callbacks hold it weakly: no cycle through unanswered requests
  }
  loader->start();
}

std::optional<Error> AVPlayerItem::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

CMTime AVPlayerItem::duration() const {
  std::lock_guard lock(mutex_);
  return duration_ < 0 ? CMTime::indefinite() : CMTimeMakeWithSeconds(duration_, 1'000'000'000);
}

double AVPlayerItem::durationSeconds() const {
  std::lock_guard lock(mutex_);
  return duration_;
}

double AVPlayerItem::currentSecondsLocked() const {
  double t = anchorTime_ + (Clock::now() - anchorClock_) * rate_;
  if (duration_ >= 0) t = std::min(t, duration_);
  return std::max(t, 0.0);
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
  AVMutableMediaSelection selection = mediaSelection_.get().mutableCopy();
  selection.select(option, group);
  mediaSelection_.set(selection);
}

double AVPlayerItem::preferredForwardBufferDuration() const {
  std::lock_guard lock(mutex_);
  return forwardBuffer_;
}

void AVPlayerItem::setPreferredForwardBufferDuration(double seconds) {
  std::lock_guard lock(mutex_);
  forwardBuffer_ = seconds;
}

void AVPlayerItem::seek(CMTime time, std::function<void(bool)> completion) {
  double target = time.isNumeric() ? time.seconds() : 0;
  std::function<void(bool)> replaced;
  bool ready = status() == Status::readyToPlay;
  {
    std::lock_guard lock(mutex_);
    if (pendingSeek_) replaced = std::move(pendingSeek_->completion);
    pendingSeek_.reset();
    if (ready) {
      anchorTime_ = std::clamp(target, 0.0, std::max(duration_, 0.0));
      anchorClock_ = Clock::now();
      playedToEnd_ = false;
    } else {
      pendingSeek_ = PendingSeek{target, std::move(completion)};
    }
  }
  auto main = DispatchQueue::main();
  if (replaced) main->async([replaced] { replaced(false); });
  if (ready) {
    if (completion) main->async([completion] { completion(true); });
    notifyTimeChanged();
  }
}

void AVPlayerItem::cancelPendingSeeks() {
  std::function<void(bool)> cancelled;
  {
    std::lock_guard lock(mutex_);
    if (pendingSeek_) cancelled = std::move(pendingSeek_->completion);
    pendingSeek_.reset();
  }
  if (cancelled) DispatchQueue::main()->async([cancelled] { cancelled(false); });
}

void AVPlayerItem::becomeReady(double durationSeconds, std::optional<Data> decrypted) {
  std::optional<PendingSeek> seek;
  {
    std::lock_guard lock(mutex_);
    if (error_) return;
    duration_ = durationSeconds;
    decrypted_ = std::move(decrypted);
    seek.swap(pendingSeek_);
    if (seek) anchorTime_ = std::clamp(seek->time, 0.0, duration_);
    anchorClock_ = Clock::now();
  }
  status_.set(Status::readyToPlay);
  if (seek && seek->completion) DispatchQueue::main()->async([c = seek->completion] { c(true); });
  notifyTimeChanged();
}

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
  notifyTimeChanged();
}

void AVPlayerItem::failForTesting(const Error& error) {
  fail(error);
}

void AVPlayerItem::setStalledForTesting(bool stalled) {
  {
    std::lock_guard lock(mutex_);
    stalled_ = stalled;
  }
  notifyTimeChanged();
}

bool AVPlayerItem::isStalled() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

bool AVPlayerItem::hasPlayedToEnd() const {
  std::lock_guard lock(mutex_);
  return playedToEnd_;
}

void AVPlayerItem::markPlayedToEnd() {
  std::lock_guard lock(mutex_);
  playedToEnd_ = true;
}

std::optional<Data> AVPlayerItem::decryptedSegmentForTesting() const {
  std::lock_guard lock(mutex_);
  return decrypted_;
}

void AVPlayerItem::setTimebaseRate(double rate) {
  std::lock_guard lock(mutex_);
  anchorTime_ = currentSecondsLocked();
  anchorClock_ = Clock::now();
  rate_ = rate;
}

double AVPlayerItem::timebaseRate() const {
  std::lock_guard lock(mutex_);
  return rate_;
}

void AVPlayerItem::setTimeChangedHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  timeChanged_ = std::move(handler);
}

void AVPlayerItem::notifyTimeChanged() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = timeChanged_;
  }
  if (handler) handler();
}

}  // namespace platform
