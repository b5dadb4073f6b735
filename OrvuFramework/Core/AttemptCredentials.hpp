#pragma once

#include <memory>
#include <optional>
#include <string>

#include "OrvuFramework/Core/AttemptTag.hpp"
#include "OrvuFramework/Core/Credentials.hpp"

namespace orvu {

class OrvuAsset;

// An attempt with the credentials it began with, read in one step with its
// beginning. The requests made on its behalf carry these, whatever the asset
// holds by the time they are built: a later play or start of the asset
// brings its own.
struct AttemptCredentials {
  AttemptTag attempt;
  // The object whose attempt it is: what answers a request for it (its
  // licence server, its watermarks, its failures) is this object's, never
  // another's that names the same key.
  std::weak_ptr<OrvuAsset> asset;
  // Its video.
  std::string videoId;
  // A play's; a download's requests read none of them.
  std::optional<Credentials> online;
  // A download's; an offline play asks with them too when a key file is
  // missing.
  std::optional<Credentials> offline;
};

}  // namespace orvu
