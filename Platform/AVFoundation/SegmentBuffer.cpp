/*
 * Tracks the load state of each segment along the media time line, and from it tells what to fetch
 * next and how far playback can run. The owner asks nextLoad, calls startLoad under its lock, runs
 * the returned function after releasing it, and passes the outcome to finishLoad, which frees the
 * slot. That function works on copies and touches no member. Entry i always belongs to segment i
 * of the playlist.
 */
#include "Platform/AVFoundation/SegmentBuffer.hpp"

#include <openssl/evp.h>

#include <algorithm>

#include "Platform/AVFoundation/MediaResourceLoading.hpp"
#include "Platform/Foundation/OpenSSLUse.hpp"

namespace platform::avinternal {
namespace {

// AES-128-CBC with PKCS#7 padding; none when the bytes do not decrypt.
std::optional<Data> decrypt(const Data& cipher, const SegmentBuffer::AesKey& key,
                            const std::array<std::uint8_t, 16>& iv) {
  // CBC works in blocks of 16 bytes and the padding adds at least one byte, so valid input is
  // never empty or uneven.
  if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
  OpenSSLUse use;
  if (!use) return std::nullopt;  // the process is exiting
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  // OpenSSL asks for room for one block beyond the input.
  Data plain(cipher.size() + 16);
  int n = 0, tail = 0;
  // The order counts: the update sets n, and the final step writes behind those n bytes and checks
  // the padding, where a wrong key can show.
  if (!ctx ||
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), plain.data(), &n, cipher.data(),
                        static_cast<int>(cipher.size())) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &tail) != 1)
    return std::nullopt;
  // Drops the padding: 20 clear bytes come from 32 encrypted ones, 16 in n and 4 in tail.
  plain.resize(static_cast<std::size_t>(n + tail));
  return plain;
}

// Without an IV attribute the segment's sequence number is the IV.
std::array<std::uint8_t, 16> sequenceIV(std::int64_t sequence) {
  std::array<std::uint8_t, 16> iv{};
  // Big-endian in the last 8 bytes, the first 8 staying zero: 258 gives iv[14] = 1 and iv[15] = 2.
  for (int i = 0; i < 8; ++i) iv[15 - i] = static_cast<std::uint8_t>(sequence >> (8 * i));
  return iv;
}

// Early failures wait in the returned function too, so `done` is not called while the owner holds
// its lock.
std::function<void()> failing(SegmentBuffer::Done done, Error error) {
  return [done = std::move(done), error = std::move(error)] { done(error, std::nullopt); };
}

}  // namespace

SegmentBuffer::SegmentBuffer(std::shared_ptr<AVURLAsset> asset, URL mediaURL,
                             hls::MediaPlaylist media, std::vector<std::optional<AesKey>> aesKeys)
    : asset_(std::move(asset)),
      mediaURL_(std::move(mediaURL)),
      media_(std::move(media)),
      aesKeys_(std::move(aesKeys)) {
  double start = 0;
  for (const auto& segment : media_.segments) {
    // An end and the next start come from the same sum and so match exactly, as loadedRuns needs.
    // Durations 6, 6 and 4 give 0-6, 6-12 and 12-16.
    entries_.push_back(Entry{start, start + segment.duration, State::notLoaded, std::nullopt});
    start += segment.duration;
  }
}

std::optional<std::size_t> SegmentBuffer::indexAt(double t) const {
  if (entries_.empty() || t >= entries_.back().end) return std::nullopt;
  // Finds the first segment starting after t; the one before it holds t. With starts 0, 6 and 12,
  // t = 6 gives index 1.
  auto after = std::upper_bound(entries_.begin(), entries_.end(), t,
                                [](double time, const Entry& e) { return time < e.start; });
  // A time before the start counts as the first segment.
  if (after == entries_.begin()) return 0;
  return static_cast<std::size_t>(after - entries_.begin() - 1);
}

std::optional<std::size_t> SegmentBuffer::firstNotLoaded(double t) const {
  auto at = indexAt(t);
  if (!at) return std::nullopt;
  for (std::size_t i = *at; i < entries_.size(); ++i)
    if (entries_[i].state != State::loaded) return i;
  return std::nullopt;
}

std::optional<std::size_t> SegmentBuffer::firstToLoad(double t) const {
  auto at = indexAt(t);
  if (!at) return std::nullopt;
  for (std::size_t i = *at; i < entries_.size(); ++i) {
    // Playback could not get past a failed segment, so nothing behind it is fetched.
    if (entries_[i].state == State::failed) return std::nullopt;
    if (entries_[i].state == State::notLoaded) return i;
  }
  return std::nullopt;
}

double SegmentBuffer::playableEnd(double t) const {
  auto at = indexAt(t);
  auto gap = firstNotLoaded(t);
  // Past the end there is nothing left to wait for either, hence kEndless in both cases.
  if (!at || !gap) return kEndless;
  return *gap == *at ? t : entries_[*gap].start;
}

std::vector<std::pair<double, double>> SegmentBuffer::loadedRuns() const {
  std::vector<std::pair<double, double>> runs;
  for (const auto& entry : entries_) {
    if (entry.state != State::loaded) continue;
    if (!runs.empty() && runs.back().second >= entry.start)
      runs.back().second = entry.end;
    else
      runs.emplace_back(entry.start, entry.end);
  }
  return runs;
}

std::optional<Error> SegmentBuffer::failureAt(double t) const {
  auto gap = firstNotLoaded(t);
  // Looks at the first gap alone: a failure behind a segment still loading is not reported yet.
  if (!gap || entries_[*gap].state != State::failed) return std::nullopt;
  return entries_[*gap].error;
}

std::optional<double> SegmentBuffer::nextLoadTime(double t, double ahead) const {
  auto next = firstToLoad(t);
  if (loading_ >= kMaxLoads || !next) return std::nullopt;
  // May lie before t, which means the load is due now. A segment starting at 12 with 10 ahead is
  // wanted from 2 on.
  return entries_[*next].start - ahead;
}

std::optional<std::size_t> SegmentBuffer::nextLoad(double t, double ahead) const {
  auto when = nextLoadTime(t, ahead);
  // A clock deadline may land a rounding error short of the time it aimed at.
  if (!when || *when > t + 1e-9) return std::nullopt;
  return firstToLoad(t);
}

std::function<void()> SegmentBuffer::startLoad(std::size_t index, Done done) {
  // Counted before the checks below, so even a load that fails at once needs its finishLoad.
  entries_[index].state = State::loading;
  ++loading_;
  const hls::Segment& segment = media_.segments[index];
  auto url = URL::string(segment.uri, mediaURL_);
  if (!url)
    return failing(std::move(done),
                   makeAVError(AVErrorUnknown, "The segment URI is not a URL: " + segment.uri));
  std::optional<AesKey> key;
  std::array<std::uint8_t, 16> iv{};
  // For other methods `key` stays none, and arrival of the bytes is enough to count as loaded.
  if (segment.keyIndex && media_.keys[*segment.keyIndex].method == "AES-128") {
    key = aesKeys_[*segment.keyIndex];
    if (!key) return failing(std::move(done), makeAVError(AVErrorUnknown, "No segment key"));
    iv = segment.iv.value_or(sequenceIV(segment.sequenceNumber));
  }
  // Run it once: it is mutable and moves `done` into the load.
  return [asset = asset_, url = *url, range = segment.byteRange, key, iv,
          done = std::move(done)]() mutable {
    loadResource(
        asset, url, range,
        [key, iv, done = std::move(done)](std::optional<Data> data, std::optional<Error> error) {
          if (!data) return done(error.value_or(makeAVError(AVErrorUnknown, "")), {});
          if (!key) return done(std::nullopt, std::nullopt);
          auto clear = decrypt(*data, *key, iv);
          if (!clear)
            return done(
                makeAVError(AVErrorDecodeFailed, "The segment could not be decrypted with its key"),
                std::nullopt);
          done(std::nullopt, std::move(clear));
        });
  };
}

void SegmentBuffer::finishLoad(std::size_t index, std::optional<Error> error) {
  // Must pair with one startLoad; an extra call would wrap the unsigned count and block further
  // loads.
  --loading_;
  entries_[index].state = error ? State::failed : State::loaded;
  entries_[index].error = std::move(error);
}

}  // namespace platform::avinternal
