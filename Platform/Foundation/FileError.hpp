#pragma once

#include <string>

namespace platform {

// A failed file operation: `code` is the errno value, `message` names the
// operation, the path and the reason.
struct FileError {
  int code = 0;
  std::string message;
};

}  // namespace platform
