#pragma once

#include <memory>
#include <optional>

#include "Platform/SpriteKit/SKNode.hpp"
#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/UIColor.hpp"

namespace platform {

class SKView;

// The root node of what an SKView shows. While presented it runs frames of
// 1/60 s on the main queue, driven by the process clock: each frame calls
// update() with the clock's time, then advances the actions of the scene
// and its nodes by the frame's length.
// Threading: main thread only.
class SKScene : public SKNode {
 public:
  explicit SKScene(CGSize size) : size_(size) {}

  CGSize size() const { return size_; }
  void setSize(CGSize size) { size_ = size; }
  // From the anchor point: (0, 0) gives 0 to width and 0 to height.
  CGRect frame() const override;
  // (0, 0) is the bottom-left corner, (0.5, 0.5) the centre (the default).
  CGPoint anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(CGPoint point) { anchorPoint_ = point; }
  // None: clear.
  const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<UIColor> colour) { backgroundColor_ = std::move(colour); }

  // The view presenting the scene, if any.
  std::shared_ptr<SKView> view() const { return view_.lock(); }

  virtual void update(double currentTime) { (void)currentTime; }

  static constexpr double kFrameInterval = 1.0 / 60;

 private:
  friend class SKView;
  void runFrame(double currentTime);

  CGSize size_;
  CGPoint anchorPoint_{0.5, 0.5};
  std::optional<UIColor> backgroundColor_ = UIColor(0.15, 0.15, 0.15, 1);
  std::weak_ptr<SKView> view_;
};

}  // namespace platform
