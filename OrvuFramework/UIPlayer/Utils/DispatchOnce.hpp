#pragma once

#include <functional>

namespace orvu {

// Runs a block once per token. The token is this operation's own source
// place and the instance's address, so each instance runs one block once in
// the process's life. Tokens are kept for the whole process, so the only
// instances are the shared ones, which are never freed: no address, and so
// no token, comes back.
// Threading: any thread; calls serialise on one process-wide lock, which is
// held while the block runs (a block may call execute again on any instance).
class DispatchOnce {
 public:
  // The one instance the player screen uses; created on first use in each
  // launch.
  static DispatchOnce& shared();

  DispatchOnce(const DispatchOnce&) = delete;
  DispatchOnce& operator=(const DispatchOnce&) = delete;

  void execute(const std::function<void()>& block);

 private:
  DispatchOnce() = default;
};

}  // namespace orvu
