#include "Platform/SpriteKit/SKNode.hpp"

#include <vector>

#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

void SKNode::addChild(const std::shared_ptr<SKNode>& node) {
  MainThreadChecker::check("SKNode.addChild");
  if (!node || node.get() == this) return;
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

}  // namespace platform
