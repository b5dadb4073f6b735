#pragma once

#include "examples/host/Host.hpp"

namespace host {

// Where the system's media controls move the fps video on the road.
inline constexpr double kRemoteSkipAsked = 30;  // the event's interval; the screen's own wins
inline constexpr double kRemotePosition = 4;

// The fps video on the presented player screen, driven as the system's media
// controls would: pause, play, skip forward and a change of position through
// the command centre. The trace shows the now-playing information once the
// poster arrived and after a tick; a host subclass of the public player base
// shows that its calls count under the subclass's own name.
bool remoteCommands(Host& host, testsupport::VideoService& service);

}  // namespace host
