/*
 * Presents a scene and drives its frames by a chain of clock timers, each scheduling its
 * successor. A non-zero frameToken_ means that a timer is pending, so swapping one scene for
 * another keeps the chain and its deadlines, while presenting none cancels it.
 */
#include "Platform/SpriteKit/SKView.hpp"

#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/MainThreadChecker.hpp"

namespace platform {

SKView::~SKView() {
  if (frameToken_ != 0) Clock::cancel(frameToken_);
}

void SKView::presentScene(std::shared_ptr<SKScene> scene) {
  MainThreadChecker::check("SKView.presentScene");
  // Unlinked before the new link is made, so presenting the same scene again leaves it linked.
  if (scene_) scene_->view_.reset();
  scene_ = std::move(scene);
  if (scene_) scene_->view_ = std::static_pointer_cast<SKView>(shared_from_this());
  if (scene_ && frameToken_ == 0) {
    nextFrame_ = Clock::now();
    scheduleFrame();
  } else if (!scene_ && frameToken_ != 0) {
    Clock::cancel(frameToken_);
    frameToken_ = 0;
  }
}

void SKView::scheduleFrame() {
  // Deadlines on a fixed grid, so that frames do not drift.
  nextFrame_ += SKScene::kFrameInterval;
  std::weak_ptr<UIView> weakView = shared_from_this();
  frameToken_ = Clock::schedule(nextFrame_, DispatchQueue::main(), [weakView] {
    auto view = std::static_pointer_cast<SKView>(weakView.lock());
    if (!view) return;
    view->frameToken_ = 0;
    auto scene = view->scene_;
    if (!scene) return;
    // Comes before the frame runs, so that a presentScene() made from update() finds the pending
    // timer and does not start a second chain.
    view->scheduleFrame();
    // nextFrame_ is already one interval ahead; subtracting it gives this frame's own deadline.
    scene->runFrame(view->nextFrame_ - SKScene::kFrameInterval);
  });
}

void SKView::setAllowsTransparency(bool allows) {
  MainThreadChecker::check("SKView.allowsTransparency");
  allowsTransparency_ = allows;
}

}  // namespace platform
