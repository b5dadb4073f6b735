#pragma once

#include <nlohmann/json.hpp>

namespace orvu {

class OrvuError;

// What an analytics error report carries: the message and the code, under
// "orvu" for the library's own ranges (2001-2999, 3101-3999) with the
// underlying platform error's code, user info and texts beside it, under
// "ios" for any other code.
// Threading: stateless; any thread.
namespace TallyoErrorPayload {

bool isLibraryCode(long long code);
nlohmann::json make(const OrvuError& error);

}  // namespace TallyoErrorPayload
}  // namespace orvu
