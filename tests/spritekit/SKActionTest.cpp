/*
 * Runs actions on a node in a presented scene and checks what they do frame by frame. Advancing
 * the manual clock makes the view deliver frames, the scene passes them on, and the node's actions
 * move forward by one frame interval each time. The Stage struct sets up that chain, so a test
 * only starts an action, advances frames and reads the node's flag or a counter.
 */
#include "Platform/SpriteKit/SKAction.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/SpriteKit/SKNode.hpp"
#include "Platform/SpriteKit/SKView.hpp"
#include "tests/support/ManualClock.hpp"

namespace platform {
namespace {

constexpr double kFrame = SKScene::kFrameInterval;

// A presented scene with one node, on the manual clock.
struct Stage {
  // Declared first, so the clock exists before the view is built and is destroyed after it.
  testsupport::ManualClock clock;
  std::shared_ptr<SKView> view = std::make_shared<SKView>(CGRect{{0, 0}, {100, 100}});
  std::shared_ptr<SKScene> scene = std::make_shared<SKScene>(CGSize{100, 100});
  std::shared_ptr<SKNode> node = std::make_shared<SKNode>();
  Stage() {
    scene->addChild(node);
    view->presentScene(scene);
  }
  // One advance may span several frames; the view still delivers them one by one.
  void frames(int count) const { clock.advance(count * kFrame); }
};

// Records, per frame, the node's hidden flag.
std::string hiddenTrace(const Stage& stage, int frames) {
  std::string trace;
  for (int i = 0; i < frames; ++i) {
    // Advances singly so that the flag can be read between frames; a longer advance would show
    // only the last state.
    stage.frames(1);
    trace += stage.node->isHidden() ? 'H' : '.';
  }
  return trace;
}

TEST(SKActionTest, CustomStepSeesEveryFrameAndEndsWithTheFullDuration) {
  Stage stage;
  std::vector<double> elapsed;
  // The duration of 0.02 s lies between one and two frames. The second call therefore gets 0.02
  // and not 2 * kFrame.
  stage.node->run(SKAction::customAction(0.02, [&](const std::shared_ptr<SKNode>& node, double t) {
    EXPECT_EQ(node, stage.node);
    elapsed.push_back(t);
  }));
  // More frames than the action needs, so that a call after its end would show in the count.
  stage.frames(5);
  ASSERT_EQ(elapsed.size(), 2u);
  EXPECT_DOUBLE_EQ(elapsed[0], kFrame);
  EXPECT_DOUBLE_EQ(elapsed[1], 0.02);
  EXPECT_FALSE(stage.node->hasActions());
}

struct WaitCase {
  const char* name;
  double wait;
  const char* trace;  // hidden flag after each frame of hide, wait, unhide
};

TEST(SKActionTest, WaitsAndVisibilityInASequence) {
  // With 2.5 frames the node hides in frame 1 and the wait runs out halfway through frame 3,
  // giving "HH.". Zero, negative, NaN and infinite waits take no time, so hide and unhide fall in
  // the same frame, whereas 1e300 is finite and is waited for.
  const WaitCase cases[] = {
      {"two and a half frames", 2.5 * kFrame, "HH."},
      {"none", 0, "..."},
      {"negative", -1, "..."},
      {"not a number", std::nan(""), "..."},
      {"infinite", std::numeric_limits<double>::infinity(), "..."},
      {"beyond the clock", 1e300, "HHH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage stage;
    stage.node->run(SKAction::sequence(
        {SKAction::hide(), SKAction::waitForDuration(c.wait), SKAction::unhide()}));
    EXPECT_EQ(hiddenTrace(stage, 3), c.trace);
  }
}

TEST(SKActionTest, RepeatForeverCarriesTheFrameOverIntoTheNextPass) {
  Stage stage;
  int steps = 0;
  stage.node->run(SKAction::repeatForever(SKAction::sequence(
      {SKAction::customAction(1.2 * kFrame, [&](const auto&, double) { ++steps; }),
       SKAction::hide(), SKAction::waitForDuration(1.2 * kFrame), SKAction::unhide()})));
  // Passes of 2.4 frames: what a pass leaves of a frame starts the next one.
  EXPECT_EQ(hiddenTrace(stage, 5), ".H.H.");
  // The custom step runs in all five frames: passes start at 0, 2.4 and 4.8 frames, and the step's
  // 1.2 frames end at 1.2 and 3.6, inside frames 2 and 4.
  EXPECT_EQ(steps, 5);
  EXPECT_TRUE(stage.node->hasActions());
}

TEST(SKActionTest, RepeatOfInstantActionsRunsOncePerFrame) {
  Stage stage;
  int steps = 0;
  // A pass here uses up no time, so the repeat has to stop after one pass per frame; otherwise the
  // first frame would never end.
  stage.node->run(SKAction::repeatForever(
      SKAction::sequence({SKAction::customAction(0, [&](const auto&, double) { ++steps; }),
                          SKAction::hide(), SKAction::unhide()})));
  stage.frames(4);
  EXPECT_EQ(steps, 4);
}

TEST(SKActionTest, NoFramesForAPausedNodeOrAnAbsentScene) {
  Stage stage;
  int steps = 0;
  auto count =
      SKAction::repeatForever(SKAction::customAction(1, [&](const auto&, double) { ++steps; }));
  stage.node->run(count);
  stage.node->setPaused(true);
  stage.frames(3);
  EXPECT_EQ(steps, 0);
  stage.node->setPaused(false);
  stage.frames(3);
  EXPECT_EQ(steps, 3);
  // Without a presented scene the clock still advances, but the node gets no frames. The action
  // stays attached and goes on once the scene returns.
  stage.view->presentScene(nullptr);
  stage.frames(3);
  EXPECT_EQ(steps, 3);
  stage.view->presentScene(stage.scene);
  stage.frames(3);
  EXPECT_EQ(steps, 6);
}

TEST(SKActionTest, UpdateHookSeesTheClockOnEveryFrame) {
  struct Recording : SKScene {
    using SKScene::SKScene;
    std::vector<double> times;
    void update(double currentTime) override { times.push_back(currentTime); }
  };
  testsupport::ManualClock clock;
  auto view = std::make_shared<SKView>(CGRect{{0, 0}, {10, 10}});
  auto scene = std::make_shared<Recording>(CGSize{10, 10});
  const double start = clock.now();
  view->presentScene(scene);
  // A single advance over three frames gives three updates, each with the time of its own frame.
  clock.advance(3 * kFrame);
  ASSERT_EQ(scene->times.size(), 3u);
  EXPECT_DOUBLE_EQ(scene->times[2], start + 3 * kFrame);
  // Drops the test's reference to the view while the scene lives on; further clock time must then
  // reach no update.
  view.reset();
  clock.advance(3 * kFrame);
  EXPECT_EQ(scene->times.size(), 3u);
}

}  // namespace
}  // namespace platform
