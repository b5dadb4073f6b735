#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/UIColor.hpp"

namespace platform {

// A layer: what it would draw is recorded, nothing is drawn. A layer holds
// its sublayers in order, back to front, and knows its superlayer weakly.
// Threading: main queue only, like the views that own layers.
class CALayer : public std::enable_shared_from_this<CALayer> {
 public:
  // Which corners the corner radius rounds (bits, the platform's raw values).
  using CornerMask = unsigned;
  static constexpr CornerMask kMinXMinYCorner = 1u << 0;
  static constexpr CornerMask kMaxXMinYCorner = 1u << 1;
  static constexpr CornerMask kMinXMaxYCorner = 1u << 2;
  static constexpr CornerMask kMaxXMaxYCorner = 1u << 3;

  CALayer() = default;
  virtual ~CALayer() = default;
  CALayer(const CALayer&) = delete;
  CALayer& operator=(const CALayer&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  CGRect frame() const { return frame_; }
  void setFrame(CGRect frame) { frame_ = frame; }

  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width; }
  // None: no border colour.
  const std::optional<UIColor>& borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<UIColor> colour) { borderColor_ = std::move(colour); }

  // All four unless set.
  CornerMask maskedCorners() const { return maskedCorners_; }
  void setMaskedCorners(CornerMask corners) { maskedCorners_ = corners; }
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }

  const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
  std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
  // Adds `layer` in front of the others (first leaving its old superlayer).
  // Adding the layer itself or one of its superlayers is ignored: it would
  // make a loop.
  void addSublayer(const std::shared_ptr<CALayer>& layer);
  // As addSublayer, at `index` (at the end when past it).
  void insertSublayer(const std::shared_ptr<CALayer>& layer, std::size_t index);
  void removeFromSuperlayer();

 private:
  std::string name_;
  CGRect frame_;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  std::optional<UIColor> borderColor_;
  bool masksToBounds_ = false;
  CornerMask maskedCorners_ = 0xF;
  bool hidden_ = false;
  std::vector<std::shared_ptr<CALayer>> sublayers_;
  std::weak_ptr<CALayer> superlayer_;
};

}  // namespace platform
