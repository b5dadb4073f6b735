#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// A node of a scene graph: it owns its children and knows its parent weakly.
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

 private:
  std::string name_;
  std::weak_ptr<SKNode> parent_;
  std::vector<std::shared_ptr<SKNode>> children_;
};

}  // namespace platform
