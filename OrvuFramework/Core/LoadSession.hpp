#pragma once

#include <memory>

#include "Platform/Foundation/URLSession.hpp"

namespace orvu {

// The session for the library's one-off loads of server text and images
// (playlists, posters): the shared session's settings with a bound on the
// whole load, so that a server that trickles an answer cannot hold a load, and
// the playback waiting on it, for ever. Licence answers have their own bound
// of the same length; caption files go through the network manager's session.
struct LoadSession {
  static constexpr double totalSeconds = 60;

  // Made on first use in a launch from the shared session's configuration.
  static std::shared_ptr<platform::URLSession> shared();
};

}  // namespace orvu
