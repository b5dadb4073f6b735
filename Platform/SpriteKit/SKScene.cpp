/*
 * Places a scene's rectangle around its anchor point and steps the scene by one frame.
 */
#include "Platform/SpriteKit/SKScene.hpp"

namespace platform {

CGRect SKScene::frame() const {
  const CGPoint at = position();
  // A 100 by 50 scene at (0, 0) with anchor (0.5, 0.5) gets the origin (-50, -25).
  return CGRect{{at.x - anchorPoint_.x * size_.width, at.y - anchorPoint_.y * size_.height}, size_};
}

void SKScene::runFrame(double currentTime) {
  auto keep = shared_from_this();
  update(currentTime);
  advanceActions(kFrameInterval);
}

}  // namespace platform
