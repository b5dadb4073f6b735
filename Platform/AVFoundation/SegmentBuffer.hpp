#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/AVFoundation/HLSPlaylist.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"

namespace platform {
class AVURLAsset;
}

namespace platform::avinternal {

// The segments of the media playlist a player item plays, as its buffer sees
// them: not loaded, loading, loaded or failed (with the error). It keeps no
// media bytes: a loaded segment is proved (AES-128 segments are decrypted
// with their own key and IV) and dropped. Times are media seconds from the
// start of the first segment.
//
// Threading: none of its own; the item guards it with its lock.
class SegmentBuffer {
 public:
  using AesKey = std::array<std::uint8_t, 16>;
  static constexpr double kEndless = std::numeric_limits<double>::infinity();

  // `aesKeys` holds, for each key of `media`, the 16 bytes of an AES-128 key
  // (none for other methods).
  SegmentBuffer(std::shared_ptr<AVURLAsset> asset, URL mediaURL, hls::MediaPlaylist media,
                std::vector<std::optional<AesKey>> aesKeys);

  // How far playback from `t` can run on loaded segments: the end of the
  // loaded run that holds `t` (`t` itself when its segment is not loaded),
  // kEndless when the run reaches the last segment's end.
  double playableEnd(double t) const;
  // The error of the segment at playableEnd(t), when it could not be loaded.
  std::optional<Error> failureAt(double t) const;
  // At most this many loads are outstanding: enough for a 10 s buffer of
  // 6 s segments from a time inside a segment, and each one may hold a
  // connection of its own.
  static constexpr std::size_t kMaxLoads = 3;
  // The segment to load next so that [t, t + ahead) is loaded, in order of
  // need, beside those loading: none while kMaxLoads loads are outstanding,
  // when the rest of that span is loaded or loading, or when the span runs
  // into a segment that could not be loaded.
  std::optional<std::size_t> nextLoad(double t, double ahead) const;
  // The media time from which nextLoad(·, ahead) names a segment again,
  // none when no later load will be wanted (end reached, failure) or until
  // a load finishes (kMaxLoads outstanding).
  std::optional<double> nextLoadTime(double t, double ahead) const;

  // Marks `index` loading and gives the load, to be started once the
  // owner's lock is released; `done` gets the outcome (none: loaded) and,
  // for an AES-128 segment, its clear bytes, on a thread of the stand-in.
  using Done = std::function<void(std::optional<Error>, std::optional<Data> clear)>;
  std::function<void()> startLoad(std::size_t index, Done done);
  void finishLoad(std::size_t index, std::optional<Error> error);
  bool isLoading() const { return loading_ > 0; }
  // The runs of loaded segments, in order, as [start, end) pairs.
  std::vector<std::pair<double, double>> loadedRuns() const;

 private:
  enum class State { notLoaded, loading, loaded, failed };
  struct Entry {
    double start = 0;
    double end = 0;
    State state = State::notLoaded;
    std::optional<Error> error;
  };
  // The segment that plays at `t`; none without segments or past the end.
  std::optional<std::size_t> indexAt(double t) const;
  // The first segment from the one at `t` on that is not loaded.
  std::optional<std::size_t> firstNotLoaded(double t) const;
  // The first segment from the one at `t` on that is neither loaded nor
  // loading; none past the end or after one that failed.
  std::optional<std::size_t> firstToLoad(double t) const;

  std::shared_ptr<AVURLAsset> asset_;
  URL mediaURL_;
  hls::MediaPlaylist media_;
  std::vector<std::optional<AesKey>> aesKeys_;
  std::vector<Entry> entries_;
  std::size_t loading_ = 0;  // loads outstanding
};

}  // namespace platform::avinternal
