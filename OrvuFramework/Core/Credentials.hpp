#pragma once

#include <optional>
#include <string>

#include "OrvuFramework/Core/TokenType.hpp"

namespace orvu {

// The credentials of one playback or download. A plain value.
struct Credentials {
  // The one-time password of an OTP playback, or the signed token.
  std::string token;
  // Accompanies an OTP; absent for a token.
  std::optional<std::string> playbackInfo;
  // Filled by the licence response; sent back by a later quality change.
  std::optional<std::string> sessionLicense;
  TokenType tokenType = TokenType::otp;

  // `sessionLicense` takes no part, so credentials stay equal to themselves
  // after the licence response has filled it.
  friend bool operator==(const Credentials& a, const Credentials& b) {
    return a.token == b.token && a.tokenType == b.tokenType && a.playbackInfo == b.playbackInfo;
  }
};

}  // namespace orvu
