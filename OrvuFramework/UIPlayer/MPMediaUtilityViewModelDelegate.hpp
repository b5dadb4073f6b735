#pragma once

#include "OrvuFramework/UIPlayer/RemoteCommandAction.hpp"

namespace orvu {

// Carries out what the system's media controls ask; adopted by the player
// screen. Main thread only.
class MPMediaUtilityViewModelDelegate {
 public:
  virtual ~MPMediaUtilityViewModelDelegate() = default;
  // True: play; false: pause.
  virtual void handleRemotePlayback(bool play) = 0;
  virtual void handleRemoteCommand(const RemoteCommandAction& action) = 0;
};

}  // namespace orvu
