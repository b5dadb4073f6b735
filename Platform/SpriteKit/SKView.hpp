#pragma once

#include <memory>

#include "Platform/SpriteKit/SKScene.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {

// A view that presents one scene at a time.
// Threading: main thread only.
class SKView : public UIView {
 public:
  using UIView::UIView;

  std::shared_ptr<SKScene> scene() const { return scene_; }
  // None takes the current scene away.
  void presentScene(std::shared_ptr<SKScene> scene);

  bool allowsTransparency() const { return allowsTransparency_; }
  void setAllowsTransparency(bool allows);

 private:
  std::shared_ptr<SKScene> scene_;
  bool allowsTransparency_ = false;
};

}  // namespace platform
