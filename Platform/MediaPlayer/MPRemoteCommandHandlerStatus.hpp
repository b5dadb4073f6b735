#pragma once

namespace platform {

// What a command target answers the command centre.
enum class MPRemoteCommandHandlerStatus {
  success = 0,
  noSuchContent = 100,
};

}  // namespace platform
