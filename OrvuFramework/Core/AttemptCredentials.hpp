#pragma once

#include <optional>
#include <string>

#include "OrvuFramework/Core/AttemptTag.hpp"
#include "OrvuFramework/Core/Credentials.hpp"

namespace orvu {

// An attempt with the credentials it began with, read in one step with its
// beginning. The requests made on its behalf carry these, whatever the asset
// holds by the time they are built: a later play or start of the asset
// brings its own.
struct AttemptCredentials {
  AttemptTag attempt;
  // The video whose attempt it is: a request raised for one video may be
  // matched by its key to another's asset.
  std::string videoId;
  // A play's; a download's requests read none of them.
  std::optional<Credentials> online;
  // A download's; an offline play asks with them too when a key file is
  // missing.
  std::optional<Credentials> offline;
};

}  // namespace orvu
