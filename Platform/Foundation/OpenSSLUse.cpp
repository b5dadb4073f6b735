#include "Platform/Foundation/OpenSSLUse.hpp"

#include <openssl/crypto.h>

#include <cstdlib>

namespace platform {
namespace {

ExitGate& uses() {
  static auto* gate = new ExitGate;  // never destroyed: exit handlers use it
  return *gate;
}

[[maybe_unused]] const bool kEndsAtExit = (OpenSSLUse::atExit([] { uses().close(); }), true);

}  // namespace

OpenSSLUse::OpenSSLUse() : pass_(uses()) {}

void OpenSSLUse::atExit(void (*stop)()) {
  // OpenSSL registers its clean-up when it is first set up; a handler
  // registered after that runs before it. OpenSSL also runs its own list
  // before freeing anything, for when its clean-up comes first all the same.
  OPENSSL_init_crypto(0, nullptr);
  std::atexit(stop);
  OPENSSL_atexit(stop);
}

}  // namespace platform
