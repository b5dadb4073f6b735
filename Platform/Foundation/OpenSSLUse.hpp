#pragma once

#include "Platform/Foundation/ExitGate.hpp"

namespace platform {

// OpenSSL frees its state in an exit handler of its own while other threads
// of the process may still be at work. Code that calls OpenSSL from a worker
// holds an OpenSSLUse around those calls: exit waits for the uses under way
// before OpenSSL frees anything, and a use that starts once exit has begun is
// refused, so its caller makes no OpenSSL call.
// Threading: any thread. Keep a use short: exit waits for it.
class OpenSSLUse {
 public:
  OpenSSLUse();
  OpenSSLUse(const OpenSSLUse&) = delete;
  OpenSSLUse& operator=(const OpenSSLUse&) = delete;

  // False once the process is exiting.
  explicit operator bool() const { return static_cast<bool>(pass_); }

  // Runs `stop` once as the process exits, before OpenSSL frees anything:
  // from the standard exit handlers and from OpenSSL's own clean-up,
  // whichever comes first.
  static void atExit(void (*stop)());

 private:
  ExitGate::Pass pass_;
};

}  // namespace platform
