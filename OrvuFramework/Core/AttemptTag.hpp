#pragma once

#include <cstdint>

namespace orvu {

// Which of an asset's attempts a failure comes from. An asset may play (online
// or offline) while it downloads: each attempt reports its own first failure
// to its own party, and neither ends or changes the other.
enum class Attempt {
  // The item, its key requests on the streaming session, its resource loader,
  // its retries and quality changes.
  playback,
  // The download task, its key requests on the download session, its
  // resource loader.
  download,
};

// One attempt: every starting step (a play, a retry, a download's start)
// takes a new number, and the requests it makes carry the tag, so that a late
// answer is known by the attempt it belongs to, not by the asset it names.
// Number 0 is no attempt and never runs.
struct AttemptTag {
  Attempt kind = Attempt::playback;
  std::uint64_t number = 0;

  friend bool operator==(const AttemptTag&, const AttemptTag&) = default;
};

}  // namespace orvu
