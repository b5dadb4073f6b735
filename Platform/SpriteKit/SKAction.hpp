#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class SKNode;

// What a node does over time: an immutable description, shared between the
// nodes that run it. A node advances its running actions once per frame of the
// presented scene (see SKView), by the frame's length.
//
// Durations that are negative, NaN or infinite count as 0 s, so that a bad
// duration can neither stall a sequence for ever by accident nor overflow.
// A finite duration too long for the clock simply never ends.
//
// Threading: main thread only.
class SKAction {
 public:
  // Receives the node and the time since the action started, at most the
  // duration; called on every frame the action is active, the last time with
  // the full duration.
  using CustomBlock = std::function<void(const std::shared_ptr<SKNode>& node, double elapsed)>;

  static std::shared_ptr<const SKAction> customAction(double duration, CustomBlock block);
  static std::shared_ptr<const SKAction> waitForDuration(double duration);
  static std::shared_ptr<const SKAction> hide();
  static std::shared_ptr<const SKAction> unhide();
  static std::shared_ptr<const SKAction> sequence(
      std::vector<std::shared_ptr<const SKAction>> actions);
  static std::shared_ptr<const SKAction> repeatForever(std::shared_ptr<const SKAction> action);

  // The running state of one action on one node.
  class Run {
   public:
    virtual ~Run() = default;
    // Uses up to `time` seconds and returns what is left once the action has
    // ended, or a negative value while it goes on.
    virtual double advance(const std::shared_ptr<SKNode>& node, double time) = 0;
  };
  std::unique_ptr<Run> start() const;

  double duration() const { return duration_; }

 private:
  enum class Kind { custom, wait, hide, unhide, sequence, repeatForever };
  SKAction(Kind kind, double duration) : kind_(kind), duration_(duration) {}

  Kind kind_;
  double duration_;
  CustomBlock block_;
  std::vector<std::shared_ptr<const SKAction>> parts_;
};

}  // namespace platform
