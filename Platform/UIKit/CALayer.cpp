/*
 * Keeps both directions of the layer tree in step: a parent owns its sublayers, a sublayer points
 * back weakly, and each insertion or removal updates both sides.
 */
#include "Platform/UIKit/CALayer.hpp"

#include <algorithm>

namespace platform {

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) {
  insertSublayer(layer, sublayers_.size());
}

void CALayer::insertSublayer(const std::shared_ptr<CALayer>& layer, std::size_t index) {
  if (!layer) return;
  for (const CALayer* above = this; above; above = above->superlayer_.lock().get()) {
    if (above == layer.get()) return;
  }
  auto keep = layer;  // removing it from its superlayer may drop the last owner
  keep->removeFromSuperlayer();
  // Clamped after the removal, which may have shortened this very list: moving a in [a, b, c] to
  // index 3 clamps to 2 and gives [b, c, a].
  index = std::min(index, sublayers_.size());
  sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->superlayer_ = weak_from_this();
}

void CALayer::removeFromSuperlayer() {
  auto parent = superlayer_.lock();
  superlayer_.reset();
  if (!parent) return;
  auto& siblings = parent->sublayers_;
  // The erase may drop the last owner of this layer, so no member is touched after it.
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                [this](const auto& layer) { return layer.get() == this; }),
                 siblings.end());
}

}  // namespace platform
