#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/SpriteKit/SKAction.hpp"
#include "Platform/UIKit/CGGeometry.hpp"

namespace platform {

// A node of a scene graph: it owns its children and knows its parent weakly.
// Positions are in the parent's coordinates, y growing upwards. The node's
// actions advance on the frames of the presented scene it belongs to, unless
// it or one of its ancestors is paused.
// Threading: main thread only.
class SKNode : public std::enable_shared_from_this<SKNode> {
 public:
  virtual ~SKNode() = default;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  std::shared_ptr<SKNode> parent() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<SKNode>>& children() const { return children_; }
  // Takes the node from its old parent first.
  void addChild(const std::shared_ptr<SKNode>& node);
  void removeFromParent();

  CGPoint position() const { return position_; }
  void setPosition(CGPoint position) { position_ = position; }
  bool isPaused() const { return paused_; }
  void setPaused(bool paused) { paused_ = paused; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }

  // The node's own content box in the parent's coordinates; a plain node has
  // none: an empty box at its position.
  virtual CGRect frame() const { return CGRect{position_, {0, 0}}; }
  // The box around the node's frame and its descendants' frames, in the
  // parent's coordinates.
  CGRect calculateAccumulatedFrame() const;

  // Starts `action` alongside those already running; it ends by itself.
  void run(std::shared_ptr<const SKAction> action);
  bool hasActions() const { return !actions_.empty(); }
  void removeAllActions() {
    actions_.clear();
    actionsRemoved_ = true;
  }

 private:
  friend class SKScene;
  // One frame of `seconds` for this node's actions and its children's.
  void advanceActions(double seconds);

  std::string name_;
  std::weak_ptr<SKNode> parent_;
  std::vector<std::shared_ptr<SKNode>> children_;
  CGPoint position_;
  bool paused_ = false;
  bool hidden_ = false;
  std::vector<std::pair<std::shared_ptr<const SKAction>, std::unique_ptr<SKAction::Run>>> actions_;
  bool actionsRemoved_ = false;
};

}  // namespace platform
