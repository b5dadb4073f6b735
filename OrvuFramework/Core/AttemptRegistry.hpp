#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "OrvuFramework/Core/AttemptTag.hpp"

namespace orvu {

class OrvuAsset;

// The running attempts: one playback (there is one player, so a play of any
// video replaces the running one) and at most one download per video
// (whichever asset object of the video started it). An attempt ends when a
// new one replaces it, when its download is cancelled, or when its failure
// has been taken for reporting; a failure whose tag no longer runs belongs to
// an attempt the host has left and is dropped.
//
// One per launch: late work of an earlier launch keeps its own registry.
// Threading: any thread; one mutex, never held while calling out.
class AttemptRegistry {
 public:
  static AttemptRegistry& shared();

  // A new playback attempt of `owner`; the running one, of any video, ends.
  AttemptTag beginPlayback(std::weak_ptr<OrvuAsset> owner);
  // The object whose playback attempt runs; none when none runs (or the
  // object is gone).
  std::shared_ptr<OrvuAsset> runningPlaybackOwner() const;
  // A new download attempt of `videoId`; the video's running one ends.
  AttemptTag beginDownload(const std::string& videoId);
  // The video's running download attempt; number 0 when none runs.
  AttemptTag runningDownload(const std::string& videoId) const;
  // Whether `tag` runs (a download tag: as the running download of `videoId`).
  bool isRunning(const AttemptTag& tag, const std::string& videoId) const;
  // Ends the video's running download, if any (the host cancelled it).
  void endDownload(const std::string& videoId);
  // Ends `tag`'s attempt when it runs: true for the one caller that ended it.
  bool end(const AttemptTag& tag, const std::string& videoId);

 private:
  bool isRunningLocked(const AttemptTag& tag, const std::string& videoId) const;

  mutable std::mutex mutex_;  // guards everything below
  std::uint64_t lastNumber_ = 0;
  std::uint64_t playback_ = 0;
  std::weak_ptr<OrvuAsset> playbackOwner_;
  std::map<std::string, std::uint64_t> downloads_;
};

}  // namespace orvu
