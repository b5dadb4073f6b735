#include "Platform/Foundation/OpenSSLUse.hpp"

#include <openssl/crypto.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace platform {
namespace {

struct Uses {
  std::shared_mutex mutex;
  bool exiting = false;
};

Uses& uses() {
  static auto* instance = new Uses;  // never destroyed: exit handlers use it
  return *instance;
}

void endUses() {
  std::unique_lock lock(uses().mutex);
  uses().exiting = true;
}

[[maybe_unused]] const bool kEndsAtExit = (OpenSSLUse::atExit(endUses), true);

}  // namespace

OpenSSLUse::OpenSSLUse() {
  uses().mutex.lock_shared();
  allowed_ = !uses().exiting;
}

OpenSSLUse::~OpenSSLUse() {
  uses().mutex.unlock_shared();
}

void OpenSSLUse::atExit(void (*stop)()) {
  // OpenSSL registers its clean-up when it is first set up; a handler
  // registered after that runs before it. OpenSSL also runs its own list
  // before freeing anything, for when its clean-up comes first all the same.
  OPENSSL_init_crypto(0, nullptr);
  std::atexit(stop);
  OPENSSL_atexit(stop);
}

}  // namespace platform
