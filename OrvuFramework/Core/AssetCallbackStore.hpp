#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "OrvuFramework/Core/OrvuAsset.hpp"

namespace orvu {

// The completions waiting for one asset to load, with the shape of the
// factories' `onLoad`. Declared for the asset creation that fetches
// metadata; nothing fills or reads it in this build.
class AssetCallbackStore {
 public:
  std::shared_ptr<OrvuAsset> asset;
  std::optional<OrvuError> error;
  std::vector<OrvuAsset::OnLoad> callbacks;
};

}  // namespace orvu
