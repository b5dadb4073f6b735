/*
 * Builds one label per watermark definition and moves the non-static ones about with SpriteKit
 * actions. make() creates the scene and then its labels, and startAnimating() later pairs
 * definitions and labels by index and gives each moving label an endless action. The first step of
 * that action calls back into moveToRandomPosition(), which takes its numbers from the scene's
 * single random source. A caller that passes its own source to make() therefore controls the whole
 * run of positions.
 */
#include "OrvuFramework/UIPlayer/WaterMarkScene.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "Platform/SpriteKit/SKAction.hpp"
#include "Platform/SpriteKit/SKLabelNode.hpp"
#include "Platform/SpriteKit/SKView.hpp"

namespace orvu {
namespace {

WaterMarkScene::RandomSource systemRandom() {
  // std::function copies its target, so the engine sits behind a shared_ptr: copies of the source
  // continue one sequence instead of each repeating it.
  auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
  return [engine] {
    return std::uniform_int_distribution<std::uint64_t>(0, WaterMarkScene::kRandomSteps)(*engine);
  };
}

// Milliseconds to seconds; absent is 0 s (the wait itself drops bad values).
double seconds(const std::optional<double>& milliseconds) {
  return milliseconds.value_or(0) / 1000;
}

}  // namespace

std::shared_ptr<WaterMarkScene> WaterMarkScene::make(std::vector<WaterMarkInfo> waterMarks,
                                                     platform::CGSize size, RandomSource random) {
  std::shared_ptr<WaterMarkScene> scene(
      new WaterMarkScene(std::move(waterMarks), size, random ? std::move(random) : systemRandom()));
  // Here, not in the constructor: the labels' parent is known weakly.
  scene->addWaterMarkNodes();
  return scene;
}

WaterMarkScene::WaterMarkScene(std::vector<WaterMarkInfo> waterMarks, platform::CGSize size,
                               RandomSource random)
    : SKScene(size), waterMarks_(std::move(waterMarks)), random_(std::move(random)) {}

void WaterMarkScene::addWaterMarkNodes() {
  for (const auto& waterMark : waterMarks_) {
    auto label = std::make_shared<platform::SKLabelNode>("HelveticaNeue");
    label->setText(waterMark.text);
    label->setFontSize(waterMark.size.value_or(10));
    label->setAlpha(waterMark.alpha.value_or(1.0));
    // 0 lifts the limit on the number of lines, so text with line breaks is shown in full.
    label->setNumberOfLines(0);
    label->setColor(waterMark.color.wrappedValue);
    label->setFontColor(waterMark.color.wrappedValue);
    // Each axis falls back to the middle on its own: in a 320 x 180 scene, originX 20 without
    // originY gives (20, 90).
    label->setPosition({waterMark.originX.value_or(size().width / 2),
                        waterMark.originY.value_or(size().height / 2)});
    viewSpriteNodes_.push_back(label);
    addChild(label);
  }
}

void WaterMarkScene::startAnimating() {
  if (waterMarks_.empty()) return;
  // The scene owns the labels and a label keeps its running action, so a strong capture here would
  // form a cycle that keeps the scene alive.
  std::weak_ptr<WaterMarkScene> weakScene =
      std::static_pointer_cast<WaterMarkScene>(shared_from_this());
  for (std::size_t i = 0; i < waterMarks_.size() && i < viewSpriteNodes_.size(); ++i) {
    const auto& waterMark = waterMarks_[i];
    const auto& label = viewSpriteNodes_[i];
    if (waterMark.type == WaterMarkInfo::Type::static_) {
      label->setPaused(true);
      continue;
    }
    using platform::SKAction;
    auto step = SKAction::customAction(
        0.02, [weakScene](const std::shared_ptr<platform::SKNode>& node, double) {
          if (auto scene = weakScene.lock()) scene->moveToRandomPosition(node);
        });
    // One round is move, wait visible, hide, wait hidden, unhide. An interval of 5000 and a skip
    // of 2000 give about 5 s shown and 2 s hidden.
    auto cycle = SKAction::repeatForever(SKAction::sequence(
        {step, SKAction::waitForDuration(seconds(waterMark.interval)), SKAction::hide(),
         SKAction::waitForDuration(seconds(waterMark.skip)), SKAction::unhide()}));
    label->run(SKAction::sequence({cycle}));
    label->setPaused(false);
  }
}

double WaterMarkScene::draw(double upper) {
  // Up to 2^53 a double holds k exactly, and the cap keeps the result from passing upper. With
  // upper 200, k = 2^52 gives 100.
  const auto k = std::min(random_(), kRandomSteps);
  return upper * static_cast<double>(k) * 0x1p-53;
}

void WaterMarkScene::moveToRandomPosition(const std::shared_ptr<platform::SKNode>& label) {
  if (!label || !view()) return;
  // A move takes four draws in a fixed order: tx, ty, x, y. The first two are used up even when an
  // edge check below replaces them, which matters to a source with a scripted sequence.
  const double r1 = draw(1);
  const double r2 = draw(1);
  moveTransform_ = platform::CGAffineTransform::makeTranslation(r1, r2);

  const platform::CGRect accumulated = label->calculateAccumulatedFrame();
  const platform::CGRect scene = frame();
  const double width = size().width;
  const double height = size().height;
  if (accumulated.maxY() >= scene.maxY()) moveTransform_.ty = -1;
  if (accumulated.maxX() >= scene.maxX()) moveTransform_.tx = -1;
  // The minimum edges are tested last and so win: a label that reaches both top and bottom gets ty
  // = 1.
  if (accumulated.minY() <= scene.minY()) moveTransform_.ty = 1;
  if (accumulated.minX() <= scene.minX()) moveTransform_.tx = 1;

  const platform::CGRect own = label->frame();
  const double w = own.width();
  const double h = own.height();
  // No room (a label larger than the scene, or no scene yet) is a range of 0,
  // and no remainder by a zero size.
  double x = draw(std::max(0.0, width - w));
  // Changes x only when it equals the width, which takes a label with no width and the highest
  // draw; x then wraps to 0.
  if (width > 0) x = std::fmod(x, width);
  double y = draw(std::max(0.0, height - h));
  if (height > 0) y = std::fmod(y, height);

  x += moveTransform_.tx;
  y += moveTransform_.ty;
  if (x <= w / 2) x = w / 2;
  // The upper bound comes second and wins when the label is too wide. With width 80 and w 100, x
  // is first raised to 50 and then lowered to 30.
  x = std::min(width - w / 2, x);
  if (y <= h / 2) y = h / 2;
  y = std::min(height - h / 2, y);
  label->setPosition({x, y});
}

// Nothing is done per frame, because the actions do the moving.
void WaterMarkScene::update(double) {}

}  // namespace orvu
