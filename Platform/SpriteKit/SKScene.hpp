#pragma once

#include <memory>
#include <optional>

#include "Platform/SpriteKit/SKNode.hpp"
#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/UIColor.hpp"

namespace platform {

class SKView;

// The root node of what an SKView shows. update() is the per-frame hook;
// nothing calls it here, as no frames are drawn.
// Threading: main thread only.
class SKScene : public SKNode {
 public:
  explicit SKScene(CGSize size) : size_(size) {}

  CGSize size() const { return size_; }
  void setSize(CGSize size) { size_ = size; }
  // (0, 0) is the bottom-left corner, (0.5, 0.5) the centre (the default).
  CGPoint anchorPoint() const { return anchorPoint_; }
  void setAnchorPoint(CGPoint point) { anchorPoint_ = point; }
  // None: clear.
  const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<UIColor> colour) { backgroundColor_ = std::move(colour); }

  // The view presenting the scene, if any.
  std::shared_ptr<SKView> view() const { return view_.lock(); }

  virtual void update(double currentTime) { (void)currentTime; }

 private:
  friend class SKView;
  CGSize size_;
  CGPoint anchorPoint_{0.5, 0.5};
  std::optional<UIColor> backgroundColor_ = UIColor(0.15, 0.15, 0.15, 1);
  std::weak_ptr<SKView> view_;
};

}  // namespace platform
