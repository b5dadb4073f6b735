#pragma once

#include <cstdint>
#include <memory>

#include "Platform/SpriteKit/SKScene.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace platform {

// A view that presents one scene at a time and runs its frames (see SKScene)
// for as long as it presents it; the first frame comes 1/60 s after
// presentScene.
// Threading: main thread only.
class SKView : public UIView {
 public:
  using UIView::UIView;
  ~SKView() override;

  std::shared_ptr<SKScene> scene() const { return scene_; }
  // None takes the current scene away.
  void presentScene(std::shared_ptr<SKScene> scene);

  bool allowsTransparency() const { return allowsTransparency_; }
  void setAllowsTransparency(bool allows);

 private:
  void scheduleFrame();

  std::shared_ptr<SKScene> scene_;
  bool allowsTransparency_ = false;
  std::uint64_t frameToken_ = 0;
  double nextFrame_ = 0;
};

}  // namespace platform
