#pragma once

#include <string>

namespace orvu {

// A signed token as a call argument: it tells the token form of a play or
// download call from the OTP form. Never written to the log.
struct Token {
  std::string value;
};

}  // namespace orvu
