/*
 * Checks the scene that shows watermark labels: where they start, how moving ones jump, wait and
 * hide, and when movement stops. Stage presents a scene in a view and owns the manual clock;
 * advancing it runs the label actions, while some tests call moveToRandomPosition directly for a
 * single move. Randomness is passed in, either as a seeded sequence that repeats on each run or as
 * a constant that makes a move computable by hand. Moves need a presented scene; without one the
 * label stays put.
 */
#include "OrvuFramework/UIPlayer/WaterMarkScene.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Platform/SpriteKit/SKLabelNode.hpp"
#include "Platform/SpriteKit/SKView.hpp"
#include "tests/support/ManualClock.hpp"

namespace orvu {
namespace {

using platform::CGPoint;
using platform::CGSize;

// Advancing the clock by this much gives the scene one frame, so a test can look at a label after
// each of them.
constexpr double kFrame = platform::SKScene::kFrameInterval;

WaterMarkScene::RandomSource seeded(std::uint64_t seed) {
  // Shared by all copies of the returned function, so a copied source goes on with the same
  // sequence and does not start it again.
  auto engine = std::make_shared<std::mt19937_64>(seed);
  return [engine] {
    // Both ends are included, so a draw can reach its full range as well as 0.
    return std::uniform_int_distribution<std::uint64_t>(0, WaterMarkScene::kRandomSteps)(*engine);
  };
}

// Every draw gives k, so a draw in [0, a] is a·k·2^−53.
WaterMarkScene::RandomSource fixed(std::uint64_t k) {
  return [k] { return k; };
}

// A label of known size without a start place, so it begins centred, at 100, 50 in a 200 × 100
// scene. Interval and skip stay unset, which means no waiting and no hiding.
WaterMarkInfo mark(WaterMarkInfo::Type type, std::string text = "abcd") {
  WaterMarkInfo info;
  info.type = type;
  info.text = std::move(text);
  info.size = 10;  // "abcd" is 24 × 12
  return info;
}

// A scene presented the way the player screen does it, on the manual clock.
struct Stage {
  // Declared first, so the clock is in place before the view and the scene are made and goes away
  // after them.
  testsupport::ManualClock clock;
  std::shared_ptr<platform::SKView> view;
  std::shared_ptr<WaterMarkScene> scene;

  Stage(std::vector<WaterMarkInfo> marks, CGSize size,
        WaterMarkScene::RandomSource random = seeded(7)) {
    view = std::make_shared<platform::SKView>(platform::CGRect{{0, 0}, size});
    scene = WaterMarkScene::make(std::move(marks), size, std::move(random));
    scene->setBackgroundColor(platform::UIColor::clear());
    // Puts the origin at the lower left corner, so places inside the scene run from 0 to its size.
    scene->setAnchorPoint({0, 0});
    // Presenting is what makes moves possible; a scene in no view leaves its labels where they
    // are.
    view->presentScene(scene);
  }
  // The cast relies on the scene building label nodes for its marks. An index past the list makes
  // at throw.
  std::shared_ptr<platform::SKLabelNode> label(std::size_t i) const {
    return std::static_pointer_cast<platform::SKLabelNode>(scene->viewSpriteNodes().at(i));
  }
};

struct StartCase {
  const char* name;
  std::optional<double> x, y;
  CGPoint position;
};

// A coordinate that is not given falls back to the middle of its own axis, whatever the other one
// is: x 10 alone gives 10, 50 in a 200 × 100 scene.
TEST(WaterMarkSceneTest, LabelsStartWithTheirDefaultsWhereTheyArePlaced) {
  const StartCase cases[] = {
      {"both", 10, 20, {10, 20}},
      {"x only", 10, std::nullopt, {10, 50}},
      {"y only", std::nullopt, 20, {100, 20}},
      {"none: centred", std::nullopt, std::nullopt, {100, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WaterMarkInfo info;
    info.text = "line one\nline two";
    info.originX = c.x;
    info.originY = c.y;
    auto scene = WaterMarkScene::make({info}, {200, 100}, seeded(1));
    ASSERT_EQ(scene->viewSpriteNodes().size(), 1u);
    auto label = std::static_pointer_cast<platform::SKLabelNode>(scene->viewSpriteNodes()[0]);
    EXPECT_EQ(label->parent(), scene);
    EXPECT_EQ(label->position(), c.position);
    EXPECT_EQ(label->fontName(), "HelveticaNeue");
    EXPECT_EQ(label->text(), "line one\nline two");
    EXPECT_EQ(label->fontSize(), 10);
    EXPECT_EQ(label->alpha(), 1.0);
    // In SpriteKit 0 lifts the limit on lines, and the second line of the text needs that to show.
    // Two lines of 12 give the height of 24 below.
    EXPECT_EQ(label->numberOfLines(), 0);
    EXPECT_EQ(label->frame().height(), 24);  // both lines
    EXPECT_EQ(label->color(), std::nullopt);
    EXPECT_EQ(label->fontColor(), std::nullopt);
  }
}

// The colour goes to both color and fontColor and keeps its own alpha part; the node's alpha is
// the separate 0.25. Nodes stand in the order of the marks, so an index into the list finds its
// label.
TEST(WaterMarkSceneTest, LabelsTakeSizeAlphaAndColourInListOrder) {
  auto first = mark(WaterMarkInfo::Type::static_, "first");
  first.size = 24;
  first.alpha = 0.25;
  first.color = CodableColor::fromText("#FF000080");
  auto second = mark(WaterMarkInfo::Type::dynamic, "second");
  auto scene = WaterMarkScene::make({first, second}, {200, 100}, seeded(1));
  ASSERT_EQ(scene->viewSpriteNodes().size(), 2u);
  auto label = std::static_pointer_cast<platform::SKLabelNode>(scene->viewSpriteNodes()[0]);
  EXPECT_EQ(label->text(), "first");
  EXPECT_EQ(label->fontSize(), 24);
  EXPECT_EQ(label->alpha(), 0.25);
  EXPECT_EQ(label->color(), first.color.wrappedValue);
  EXPECT_EQ(label->fontColor(), first.color.wrappedValue);
  EXPECT_EQ(std::static_pointer_cast<platform::SKLabelNode>(scene->viewSpriteNodes()[1])->text(),
            "second");
}

// With no marks, startAnimating has nothing to act on: the scene has no child before it and none a
// second after.
TEST(WaterMarkSceneTest, AnEmptyListBuildsNothingAndStartsNothing) {
  Stage stage({}, {200, 100});
  EXPECT_TRUE(stage.scene->children().empty());
  stage.scene->startAnimating();
  stage.clock.advance(1);
  EXPECT_TRUE(stage.scene->children().empty());
}

// Both labels share text, size and start place, so only the type can explain the difference. After
// startAnimating the static one is paused, which holds it still.
TEST(WaterMarkSceneTest, AStaticLabelNeverMovesWhileTheSameDynamicOneDoes) {
  Stage stage({mark(WaterMarkInfo::Type::static_), mark(WaterMarkInfo::Type::dynamic)}, {200, 100});
  stage.scene->startAnimating();
  EXPECT_TRUE(stage.label(0)->isPaused());
  EXPECT_FALSE(stage.label(1)->isPaused());
  stage.clock.advance(2);
  EXPECT_EQ(stage.label(0)->position(), (CGPoint{100, 50}));
  EXPECT_FALSE(stage.label(0)->isHidden());
  EXPECT_NE(stage.label(1)->position(), (CGPoint{100, 50}));
}

struct NoWaitCase {
  const char* name;
  std::optional<double> interval, skip;
};

// Absent, negative, NaN and infinite times all count as no wait, and without a skip the label is
// not hidden. It then takes a new place on each frame. The seeded source makes the comparison with
// the last place come out the same on each run.
TEST(WaterMarkSceneTest, WithoutUsableIntervalAndSkipALabelJumpsOnEveryFrameAndStaysVisible) {
  const double inf = std::numeric_limits<double>::infinity();
  const NoWaitCase cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"negative", -3000, -1000},
      {"not a number", std::nan(""), std::nan("")},
      {"infinite", inf, inf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto info = mark(WaterMarkInfo::Type::dynamic);
    info.interval = c.interval;
    info.skip = c.skip;
    Stage stage({info}, {200, 100});
    stage.scene->startAnimating();
    CGPoint last = stage.label(0)->position();
    for (int frame = 0; frame < 30; ++frame) {
      stage.clock.advance(kFrame);
      SCOPED_TRACE(frame);
      EXPECT_NE(stage.label(0)->position(), last);
      EXPECT_FALSE(stage.label(0)->isHidden());
      last = stage.label(0)->position();
    }
  }
}

// One stretch of frames with the same visibility: where the label stood
// on each of them.
struct Stretch {
  bool hidden;
  std::vector<CGPoint> positions;
};

// The times are in milliseconds: 3000 visible and 1000 hidden, plus a jump of 0.02 s, make a cycle
// of 4.02 s. Thirteen seconds hold three full cycles, 12.06 s, which gives six whole stretches and
// the start of a seventh.
TEST(WaterMarkSceneTest, IntervalAndSkipGiveTheVisibleAndHiddenTimesPerPlace) {
  auto info = mark(WaterMarkInfo::Type::dynamic);
  info.interval = 3000;
  info.skip = 1000;
  Stage stage({info}, {200, 100});
  stage.scene->startAnimating();
  std::vector<Stretch> stretches;
  for (int frame = 0; frame < 60 * 13; ++frame) {
    stage.clock.advance(kFrame);
    const auto label = stage.label(0);
    // A change of visibility opens a new stretch. Emptiness is asked first because back needs an
    // element.
    if (stretches.empty() || stretches.back().hidden != label->isHidden()) {
      stretches.push_back({label->isHidden(), {}});
    }
    stretches.back().positions.push_back(label->position());
  }
  // The last stretch may be cut short.
  ASSERT_GE(stretches.size(), 6u);
  for (std::size_t i = 0; i + 1 < stretches.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& s = stretches[i];
    const double seconds = static_cast<double>(s.positions.size()) * kFrame;
    if (s.hidden) {
      // The ends of a stretch are seen only on frame boundaries, so its length may be off by a
      // frame at each end.
      EXPECT_NEAR(seconds, 1.0, 2 * kFrame);
      // Hidden where it stood.
      for (const auto& p : s.positions) EXPECT_EQ(p, stretches[i - 1].positions.back());
    } else {
      // The 0.02 s jump, then still for the interval at a new place.
      EXPECT_NEAR(seconds, 3.02, 2 * kFrame);
      // The jump of 0.02 s spans up to two frames at 60 a second, so places are compared from the
      // third one, index 2.
      for (std::size_t f = 2; f < s.positions.size(); ++f)
        EXPECT_EQ(s.positions[f], s.positions.back());
      // The first visible stretch has no earlier place to differ from.
      if (i > 0) {
        EXPECT_NE(s.positions.back(), stretches[i - 1].positions.back());
      }
    }
  }
}

struct PushCase {
  const char* name;
  CGSize scene;
  CGPoint start;  // "abcd" at 10 points: 24 wide centred on x, 12 high above y
  double tx, ty;
};

// The half draw gives 0.5 for an axis with no edge touched. A touched edge gives a fixed push away
// from it: at x 188 the label's right side is at 188 + 12 = 200, so tx is −1. The push is added to
// the random place, (200 − 24) / 2 = 88, which makes 87.
TEST(WaterMarkSceneTest, EdgesTouchedAtTheLastPlacePushTheNextOne) {
  const PushCase cases[] = {
      {"inside", {200, 100}, {100, 50}, 0.5, 0.5},
      {"right edge reached", {200, 100}, {188, 50}, -1, 0.5},
      {"beyond the right edge", {200, 100}, {250, 50}, -1, 0.5},
      {"top edge reached", {200, 100}, {100, 88}, 0.5, -1},
      {"bottom edge reached", {200, 100}, {100, 0}, 0.5, 1},
      {"left edge reached", {200, 100}, {12, 50}, 1, 0.5},
      {"top and bottom: bottom wins", {200, 12}, {100, 0}, 0.5, 1},
      {"right and left: left wins", {24, 100}, {12, 50}, 1, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every draw is half its range.
    Stage stage({mark(WaterMarkInfo::Type::dynamic)}, c.scene,
                fixed(WaterMarkScene::kRandomSteps / 2));
    auto label = stage.label(0);
    // Sets the last place by hand; the single move below judges the edges from here, not from the
    // new place.
    label->setPosition(c.start);
    stage.scene->moveToRandomPosition(label);
    EXPECT_EQ(stage.scene->moveTransform().tx, c.tx);
    EXPECT_EQ(stage.scene->moveTransform().ty, c.ty);
    const double w = 24, h = 12;
    // max runs first and min last, so the upper bound wins if the two cross. In the 200 × 12 scene
    // y is 0 + 1 = 1, raised to 6, which is also the upper bound 12 − 6.
    auto clamp = [](double v, double half, double extent) {
      return std::min(extent - half, std::max(half, v));
    };
    EXPECT_DOUBLE_EQ(label->position().x,
                     clamp((c.scene.width - w) / 2 + c.tx, w / 2, c.scene.width));
    EXPECT_DOUBLE_EQ(label->position().y,
                     clamp((c.scene.height - h) / 2 + c.ty, h / 2, c.scene.height));
  }
}

struct ExtremeCase {
  const char* name;
  CGSize scene;
  std::string text;
};

// Without room the range of places on an axis is zero or negative. Draws of nothing, a third and
// the full range must then all end on the same coordinate.
TEST(WaterMarkSceneTest, NoRoomForTheLabelStillGivesAFinitePlace) {
  const ExtremeCase cases[] = {
      {"as wide as the scene", {24, 100}, "abcd"},
      {"wider and taller than the scene", {10, 5}, "abcd"},
      {"a scene not laid out yet", {0, 0}, "abcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto k :
         {std::uint64_t{0}, WaterMarkScene::kRandomSteps / 3, WaterMarkScene::kRandomSteps}) {
      Stage stage({mark(WaterMarkInfo::Type::dynamic, c.text)}, c.scene, fixed(k));
      auto label = stage.label(0);
      stage.scene->moveToRandomPosition(label);
      const double w = label->frame().width();
      const double h = label->frame().height();
      EXPECT_TRUE(std::isfinite(label->position().x));
      EXPECT_TRUE(std::isfinite(label->position().y));
      // The clamp's upper bound places a label with no room.
      if (w >= c.scene.width) {
        // A label 24 wide in a scene 10 wide stands at 10 − 12 = −2, and in a scene of no size at
        // −12.
        EXPECT_DOUBLE_EQ(label->position().x, c.scene.width - w / 2);
      }
      if (h >= c.scene.height) {
        EXPECT_DOUBLE_EQ(label->position().y, c.scene.height - h / 2);
      }
    }
  }
}

// Half the label's width, 12, is both the lower and the upper bound here, so x cannot change while
// y is still free to.
TEST(WaterMarkSceneTest, ALabelAsWideAsTheSceneStaysOnItsCentreLine) {
  Stage stage({mark(WaterMarkInfo::Type::dynamic)}, {24, 100});
  stage.scene->startAnimating();
  for (int frame = 0; frame < 20; ++frame) {
    stage.clock.advance(kFrame);
    EXPECT_EQ(stage.label(0)->position().x, 12);
  }
}

// The scene exists but no view presents it, so the call leaves the label at its centred start and
// the transform at identity.
TEST(WaterMarkSceneTest, NoMoveWhileTheSceneIsNotPresented) {
  auto scene = WaterMarkScene::make({mark(WaterMarkInfo::Type::dynamic)}, {200, 100}, seeded(3));
  auto label = scene->viewSpriteNodes()[0];
  scene->moveToRandomPosition(label);
  EXPECT_EQ(label->position(), (CGPoint{100, 50}));
  EXPECT_EQ(scene->moveTransform(), platform::CGAffineTransform::identity());
}

// A label's action can outlive the scene that started it. The action must not own that scene, and
// once the scene is gone it goes on running without moving the label.
TEST(WaterMarkSceneTest, AReleasedSceneMakesNoMoreMoves) {
  Stage stage({mark(WaterMarkInfo::Type::dynamic)}, {200, 100});
  stage.scene->startAnimating();
  stage.clock.advance(kFrame);
  // The running label goes on in another presented scene; the watermark
  // scene is let go.
  auto label = stage.label(0);
  auto other = std::make_shared<platform::SKScene>(CGSize{200, 100});
  other->addChild(label);
  // Presenting another scene makes the view let go of the watermark scene, which leaves
  // stage.scene as its last owner.
  stage.view->presentScene(other);
  std::weak_ptr<WaterMarkScene> released = stage.scene;
  stage.scene.reset();
  // Holds only if neither the view nor the label's running action keeps the scene alive.
  EXPECT_TRUE(released.expired());
  const CGPoint at = label->position();
  stage.clock.advance(30 * kFrame);
  // The action is still there, so the unchanged position comes from the released scene and not
  // from a label that has stopped running.
  EXPECT_TRUE(label->hasActions());
  EXPECT_EQ(label->position(), at);
}

}  // namespace
}  // namespace orvu
