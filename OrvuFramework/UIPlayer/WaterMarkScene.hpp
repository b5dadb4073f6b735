#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"
#include "Platform/SpriteKit/SKScene.hpp"
#include "Platform/UIKit/CGAffineTransform.hpp"

namespace orvu {

// Draws the watermarks of the playing video: one label per definition, static
// ones where they are placed, dynamic ones jumping to a random place inside
// the scene, visible for their interval and hidden for their skip. Positions
// are from the bottom-left corner (the host sets the anchor point (0, 0)).
//
// A scene of zero size or a label larger than the scene leaves no room: the
// random range is then 0 and the clamp places the label, so a position is
// always finite. An interval or skip that is negative or not finite waits 0 s.
//
// Threading: main thread only.
class WaterMarkScene : public platform::SKScene {
 public:
  // Gives k uniformly from 0 to 2^53 inclusive; a value k in [0, a] is
  // a·k·2^−53. Larger values count as 2^53.
  using RandomSource = std::function<std::uint64_t()>;
  static constexpr std::uint64_t kRandomSteps = std::uint64_t{1} << 53;

  // The scene with all labels built and not yet moving. Without a source,
  // draws come from a generator seeded by the system.
  static std::shared_ptr<WaterMarkScene> make(std::vector<WaterMarkInfo> waterMarks,
                                              platform::CGSize size, RandomSource random = {});

  const std::vector<WaterMarkInfo>& waterMarks() const { return waterMarks_; }
  const std::vector<std::shared_ptr<platform::SKNode>>& viewSpriteNodes() const {
    return viewSpriteNodes_;
  }
  platform::CGAffineTransform moveTransform() const { return moveTransform_; }

  // Builds the labels; called once by make().
  virtual void addWaterMarkNodes();
  // Pauses static labels and starts the cycle of dynamic ones; called once,
  // after the scene is presented.
  virtual void startAnimating();
  // Moves `label` to a random place inside the scene; nothing while the scene
  // is not presented.
  virtual void moveToRandomPosition(const std::shared_ptr<platform::SKNode>& label);

  void update(double currentTime) override;

 protected:
  WaterMarkScene(std::vector<WaterMarkInfo> waterMarks, platform::CGSize size, RandomSource random);

 private:
  // Uniform in [0, upper].
  double draw(double upper);

  std::vector<WaterMarkInfo> waterMarks_;
  std::vector<std::shared_ptr<platform::SKNode>> viewSpriteNodes_;
  platform::CGAffineTransform moveTransform_;
  RandomSource random_;
};

}  // namespace orvu
