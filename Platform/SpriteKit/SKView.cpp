#include "Platform/SpriteKit/SKView.hpp"

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void SKView::presentScene(std::shared_ptr<SKScene> scene) {
  MainThreadChecker::check("SKView.presentScene");
  if (scene_) scene_->view_.reset();
  scene_ = std::move(scene);
  if (scene_) scene_->view_ = std::static_pointer_cast<SKView>(shared_from_this());
}

void SKView::setAllowsTransparency(bool allows) {
  MainThreadChecker::check("SKView.allowsTransparency");
  allowsTransparency_ = allows;
}

}  // namespace platform
