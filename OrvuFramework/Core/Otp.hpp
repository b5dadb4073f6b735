#pragma once

#include <string>

namespace orvu {

// A one-time password as a call argument: it tells the OTP form of a play or
// download call from the token form. Never written to the log.
struct Otp {
  std::string value;
};

}  // namespace orvu
