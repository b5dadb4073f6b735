#pragma once

#include <memory>
#include <utility>

#include "OrvuFramework/Core/Clipping.hpp"

namespace orvu {

// The options of one play call. Held by std::shared_ptr; fixed at creation,
// so safe to read from any thread.
class PlayerOptions {
 public:
  // No clipping (null) means the whole video.
  explicit PlayerOptions(std::shared_ptr<Clipping> clippingModelConfig)
      : clippingModelConfig_(std::move(clippingModelConfig)) {}

  const std::shared_ptr<Clipping>& clippingModelConfig() const { return clippingModelConfig_; }

 private:
  std::shared_ptr<Clipping> clippingModelConfig_;
};

}  // namespace orvu
