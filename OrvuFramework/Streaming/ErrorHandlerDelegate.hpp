#pragma once

namespace orvu {

// The role under which the playback manager keeps the asset whose stream it
// plays; nothing is called through it.
class ErrorHandlerDelegate {
 public:
  virtual ~ErrorHandlerDelegate() = default;
};

}  // namespace orvu
