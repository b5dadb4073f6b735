/*
 * Maintains the links between parents and children, and plays each node's actions frame by frame.
 * advanceActions() walks down the tree, while blocks called on the way may change both the tree
 * and the action lists, so it works on lists taken out beforehand.
 */
#include "Platform/SpriteKit/SKNode.hpp"

#include <algorithm>
#include <vector>

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void SKNode::addChild(const std::shared_ptr<SKNode>& node) {
  MainThreadChecker::check("SKNode.addChild");
  if (!node || node.get() == this) return;
  // The argument may refer to an entry of the old parent's list, which removeFromParent() erases.
  auto keep = node;
  keep->removeFromParent();
  keep->parent_ = weak_from_this();
  children_.push_back(keep);
}

void SKNode::removeFromParent() {
  MainThreadChecker::check("SKNode.removeFromParent");
  auto parent = parent_.lock();
  parent_.reset();
  if (!parent) return;
  std::erase_if(parent->children_, [this](const auto& child) { return child.get() == this; });
}

CGRect SKNode::calculateAccumulatedFrame() const {
  const CGRect own = frame();
  double minX = own.minX(), minY = own.minY(), maxX = own.maxX(), maxY = own.maxY();
  for (const auto& child : children_) {
    const CGRect box = child->calculateAccumulatedFrame();
    // A child's box is in this node's coordinates; adding the position moves it to the parent's,
    // so a child at x 5 in a node at x 10 lands at 15.
    minX = std::min(minX, box.minX() + position_.x);
    minY = std::min(minY, box.minY() + position_.y);
    maxX = std::max(maxX, box.maxX() + position_.x);
    maxY = std::max(maxY, box.maxY() + position_.y);
  }
  return CGRect{{minX, minY}, {maxX - minX, maxY - minY}};
}

void SKNode::run(std::shared_ptr<const SKAction> action) {
  MainThreadChecker::check("SKNode.run");
  if (!action) return;
  auto state = action->start();
  actions_.emplace_back(std::move(action), std::move(state));
}

void SKNode::advanceActions(double seconds) {
  if (paused_) return;
  // Keeps the node alive if a block drops its last other owner.
  auto self = shared_from_this();
  // Taken out for the frame: a block may start or remove actions meanwhile;
  // those it starts wait for the next frame.
  auto running = std::move(actions_);
  actions_.clear();
  actionsRemoved_ = false;
  std::erase_if(running, [&](auto& entry) {
    // Once a block has removed all actions, the remaining ones are dropped without being advanced.
    return actionsRemoved_ || entry.second->advance(self, seconds) >= 0;
  });
  // After a removal, actions_ holds just what was started since, and the survivors in running are
  // discarded.
  if (!actionsRemoved_) {
    for (auto& entry : actions_) running.push_back(std::move(entry));
    actions_ = std::move(running);
  }
  // A copy: an action may move nodes between parents.
  const auto children = children_;
  for (const auto& child : children) child->advanceActions(seconds);
}

}  // namespace platform
