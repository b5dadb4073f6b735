/*
 * Builds immutable action descriptions and the per-node state that plays them. start() turns a
 * description into a Run, and advance() feeds that Run the time of each frame. A finished Run
 * returns its unused seconds, which SequenceRun hands to the next part within the same frame. Runs
 * keep raw pointers to the block or parts inside their action, so the action must outlive them.
 */
#include "Platform/SpriteKit/SKAction.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/SpriteKit/SKNode.hpp"

namespace platform {
namespace {

double sanitised(double duration) {
  return std::isfinite(duration) && duration > 0 ? duration : 0;
}

// A custom step or a wait: `duration` seconds, the block (if any) called on
// each frame it is active.
class TimedRun : public SKAction::Run {
 public:
  TimedRun(double duration, const SKAction::CustomBlock* block)
      : duration_(duration), block_(block) {}
  double advance(const std::shared_ptr<SKNode>& node, double time) override {
    elapsed_ += time;
    const bool done = elapsed_ >= duration_;
    // A wait has no block, and a custom action may hold an empty one, which would throw if called.
    if (block_ && *block_) (*block_)(node, done ? duration_ : elapsed_);
    // With a duration of 1, 0.75 elapsed and a frame of 0.5, the block gets 1 and 0.25 is left
    // over. An exact finish returns 0, which still means ended.
    return done ? elapsed_ - duration_ : -1;
  }

 private:
  double duration_;
  double elapsed_ = 0;
  const SKAction::CustomBlock* block_;
};

class VisibilityRun : public SKAction::Run {
 public:
  explicit VisibilityRun(bool hidden) : hidden_(hidden) {}
  double advance(const std::shared_ptr<SKNode>& node, double time) override {
    node->setHidden(hidden_);
    // Takes no time, so the whole frame passes on to the next part.
    return time;
  }

 private:
  bool hidden_;
};

class SequenceRun : public SKAction::Run {
 public:
  SequenceRun(const std::vector<std::shared_ptr<const SKAction>>* parts, bool forever)
      : parts_(parts), forever_(forever) {}
  double advance(const std::shared_ptr<SKNode>& node, double time) override {
    // One frame can finish several parts or passes: repeating a 0.5 s wait with 1.25 s completes
    // two passes and leaves the third 0.25 s in.
    while (true) {
      if (index_ == parts_->size()) {
        if (!forever_) return time;
        // A pass of instant actions ends the frame, so that a repeat cannot spin.
        const bool spin = parts_->empty() || !passUsedTime_;
        index_ = 0;
        passUsedTime_ = false;
        if (spin) return -1;
      }
      // Each part gets a fresh Run when its turn comes, so a repeated part starts again from zero.
      if (!current_) current_ = (*parts_)[index_]->start();
      const double left = current_->advance(node, time);
      // Stays set across frames until the pass ends; a part that hands back all its time, such as
      // hide, does not set it.
      if (left < 0 || left < time) passUsedTime_ = true;
      if (left < 0) return -1;
      time = left;
      current_.reset();
      ++index_;
    }
  }

 private:
  const std::vector<std::shared_ptr<const SKAction>>* parts_;
  bool forever_;
  std::size_t index_ = 0;
  bool passUsedTime_ = false;
  std::unique_ptr<SKAction::Run> current_;
};

}  // namespace

std::shared_ptr<const SKAction> SKAction::customAction(double duration, CustomBlock block) {
  // The constructor is private, so std::make_shared could not call it.
  auto action = std::shared_ptr<SKAction>(new SKAction(Kind::custom, sanitised(duration)));
  action->block_ = std::move(block);
  return action;
}

std::shared_ptr<const SKAction> SKAction::waitForDuration(double duration) {
  return std::shared_ptr<SKAction>(new SKAction(Kind::wait, sanitised(duration)));
}

std::shared_ptr<const SKAction> SKAction::hide() {
  return std::shared_ptr<SKAction>(new SKAction(Kind::hide, 0));
}

std::shared_ptr<const SKAction> SKAction::unhide() {
  return std::shared_ptr<SKAction>(new SKAction(Kind::unhide, 0));
}

std::shared_ptr<const SKAction> SKAction::sequence(
    std::vector<std::shared_ptr<const SKAction>> actions) {
  // Nulls go first, because the sum below dereferences each entry.
  std::erase(actions, nullptr);
  double total = 0;
  // A part that repeats for ever makes the total infinite; playback does not read it.
  for (const auto& action : actions) total += action->duration_;
  auto action = std::shared_ptr<SKAction>(new SKAction(Kind::sequence, total));
  action->parts_ = std::move(actions);
  return action;
}

std::shared_ptr<const SKAction> SKAction::repeatForever(std::shared_ptr<const SKAction> action) {
  auto repeat = std::shared_ptr<SKAction>(new SKAction(Kind::repeatForever, HUGE_VAL));
  // A null action leaves the parts empty, and the repeat then idles without ever ending.
  if (action) repeat->parts_.push_back(std::move(action));
  return repeat;
}

std::unique_ptr<SKAction::Run> SKAction::start() const {
  switch (kind_) {
    case Kind::custom:
      return std::make_unique<TimedRun>(duration_, &block_);
    case Kind::wait:
      return std::make_unique<TimedRun>(duration_, nullptr);
    case Kind::hide:
    case Kind::unhide:
      return std::make_unique<VisibilityRun>(kind_ == Kind::hide);
    case Kind::sequence:
    case Kind::repeatForever:
      return std::make_unique<SequenceRun>(&parts_, kind_ == Kind::repeatForever);
  }
  return nullptr;
}

}  // namespace platform
