#pragma once

#include <cerrno>
#include <string>

#include "Platform/Foundation/Error.hpp"

namespace platform {

// A failed file operation: `code` is the errno value, `message` names the
// operation, the path and the reason.
struct FileError {
  int code = 0;
  std::string message;
};

// A failed write as the platform reports it: an error of the cocoa domain
// (out of space, or a write error of unknown cause) with the message.
inline Error fileWriteError(const FileError& e) {
  return Error(NSCocoaErrorDomain,
               e.code == ENOSPC ? NSFileWriteOutOfSpaceError : NSFileWriteUnknownError, e.message);
}

}  // namespace platform
