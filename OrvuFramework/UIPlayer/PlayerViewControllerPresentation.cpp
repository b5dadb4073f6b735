/*
 * Moves the player between its parent's view, fullscreen and background playback, and keeps its
 * layer and overlay sized to the view. enterFullscreen notes the parent, its container and, if the
 * parent was itself presented, the presenter; exitFullscreen needs these to rebuild the same
 * arrangement through reattachToParent. A set parentCtrl means there is a parent to return to, and
 * reattaching clears it. The host hears of these mode changes through tellHost, with the id of the
 * asset shown.
 */
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "Platform/UIKit/UIViewControllerTransitionCoordinator.hpp"

namespace orvu {

namespace {

constexpr const char* kPresentedParentWarning =
    "WARNING: Attempting to present the video playback player in fullscreen on top of an already "
    "presented view controller. It may lead to un-desired results/jerky animation(s)\nFix it by "
    "presenting the player from a UIController pushed in navigation stack "
    "(UINavigationController)";
constexpr double kMarkerUpdateDelay = 0.2;
constexpr double kReattachDuration = 0.25;

}  // namespace

std::string PlayerViewController::shownVideoId() const {
  auto asset = assetResource.lock();
  return asset ? asset->videoId() : std::string();
}

void PlayerViewController::tellHost(
    const std::function<bool(OrvuPlayerViewControllerDelegate&, const std::string&)>& callback) {
  // The callback's result is not used, and with no host left it is not run. It runs before
  // tellHost returns, so callers may capture locals by reference.
  if (auto host = delegate.lock()) callback(*host, shownVideoId());
}

void PlayerViewController::setBackgroundMode(bool enabled) {
  countApiUsage("setBackgroundMode(_:)");
  isBackgroundModeEnabled = enabled;
}

void PlayerViewController::enterBackgroundMode() {
  if (!isBackgroundModeEnabled || playingInPipMode.value_or(false)) return;
  tellHost(&OrvuPlayerViewControllerDelegate::didEnterBackgroundModeFor);
  playingInBackgroundMode = true;
  // An AVPlayer showing video in an attached layer is paused when the app goes to the background;
  // detached, its sound can go on.
  playerLayer_->setPlayer(nullptr);
}

void PlayerViewController::exitBackgroundMode() {
  // A layer that still has its player, or was not emptied by enterBackgroundMode, needs no
  // reattaching, so a repeated call tells the host nothing.
  if (playerLayer_->player() || !playingInBackgroundMode.value_or(false)) return;
  tellHost(&OrvuPlayerViewControllerDelegate::didExitBackgroundModeFor);
  playingInBackgroundMode = false;
  playerLayer_->setPlayer(player());
}

void PlayerViewController::setFullscreenButtons(bool fullscreen) {
  if (!playerControl) return;
  if (auto button = playerControl->fullScreenBtn.lock()) button->setSelected(fullscreen);
  if (auto button = playerControl->closePlayerBtn.lock()) button->setHidden(!fullscreen);
}

void PlayerViewController::enterFullscreen() {
  countApiUsage("enterFullscreen()");
  setFullscreenButtons(true);
  auto parent = this->parent();
  if (!parent) return;
  auto weak = weakSelf();
  // Parent and container must be noted before presentFullscreen, which takes the screen out of its
  // parent. parentCtrl also keeps the parent alive after the dismissal below.
  parentCtrl = parent;
  parentCtrlSuperView = view()->superview();
  if (auto presenter = parent->presentingViewController()) {
    parentPresentingCtrl = presenter;
    presenter->setDefinesPresentationContext(true);
    parent->dismiss(true);
    // UIKit has a coordinator only once the dismissal has begun. The presenter can show the player
    // only after the parent is gone, hence the completion block.
    if (auto coordinator = parent->transitionCoordinator()) {
      std::weak_ptr<platform::UIViewController> weakPresenter = presenter;
      coordinator->animateAlongsideTransition(nullptr, [weak, weakPresenter] {
        auto self = weak.lock();
        auto from = weakPresenter.lock();
        if (self && from) self->presentFullscreen(from);
      });
    }
    log(kPresentedParentWarning, Lumeno::LogLevel::warning);
  } else {
    presentFullscreen(parent);
  }
  // Held strongly by the block, so the screen lives at least until its markers are updated.
  auto self = std::static_pointer_cast<PlayerViewController>(shared_from_this());
  platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + kMarkerUpdateDelay,
                                              [self] { self->updateClipMarkers(); });
  tellHost(&OrvuPlayerViewControllerDelegate::didTapEnterFullScreenFor);
  TallyoTrackingManager::shared()->trackEvent(TallyoPlayerEvent::fullScreenEnter);
}

void PlayerViewController::presentFullscreen(
    const std::shared_ptr<platform::UIViewController>& from) {
  // The parent may be the last owner, so this reference keeps the screen alive through the
  // removal. UIKit does not let a controller be presented while it is still a child.
  auto self = shared_from_this();
  willMove(nullptr);
  removeFromParent();
  from->present(self, true);
  auto coordinator = transitionCoordinator();
  if (!coordinator) return;
  auto weak = weakSelf();
  coordinator->animateAlongsideTransition(
      [weak] {
        auto me = weak.lock();
        if (me && me->playerControl) me->view()->bringSubviewToFront(me->playerControl);
      },
      [weak] {
        auto me = weak.lock();
        if (me && me->playerControl) me->playerControl->setControlsVisible(true, false);
      });
}

void PlayerViewController::exitFullscreen() {
  countApiUsage("exitFullscreen()");
  setFullscreenButtons(false);
  if (!parentCtrl) return;
  auto weak = weakSelf();
  OrvuPlayerViewController::dismiss(true, [weak] {
    auto self = weak.lock();
    if (!self) return;
    auto parent = self->parentCtrl;
    // A parent that was itself presented has to be shown again before the player can go back
    // inside it; otherwise it is still in place.
    if (auto presenter = self->parentPresentingCtrl.lock(); presenter && parent) {
      presenter->present(parent, true, [weak, parent] {
        if (auto me = weak.lock()) me->reattachToParent(parent);
      });
    } else {
      self->reattachToParent(parent);
    }
    // enterFullscreen sets this for a presented parent only, so a leftover would send a later exit
    // down the wrong branch.
    self->parentPresentingCtrl.reset();
    if (self->player()->rate() > 0) self->resumeAtSelectedRate();
    self->updateClipMarkers();
  });
  tellHost(&OrvuPlayerViewControllerDelegate::didTapExitFullScreenFor);
  TallyoTrackingManager::shared()->trackEvent(TallyoPlayerEvent::fullScreenExit);
}

void PlayerViewController::reattachToParent(
    const std::shared_ptr<platform::UIViewController>& parent) {
  if (!parent) return;
  auto container = parentCtrlSuperView.lock();
  if (!container) container = parent->view();
  auto view = this->view();
  // The view is placed by the frame set below, which needs its autoresizing mask in force rather
  // than constraints.
  view->setTranslatesAutoresizingMaskIntoConstraints(true);
  parent->addChild(shared_from_this());
  container->addSubview(view);
  didMove(parent);
  auto weak = weakSelf();
  platform::UIView::animate(
      kReattachDuration, 0, {},
      [view, container] {
        view->setFrame(container->bounds());
        container->layoutIfNeeded();
      },
      [weak](bool) {
        auto me = weak.lock();
        if (me && me->playerControl) me->playerControl->setControlsVisible(true, false);
      });
  parentCtrl = nullptr;
}

// Starts both players at the speed of the first selected row, or at 1.0 when none is selected, so
// the scrubbing player keeps pace with the main one.
void PlayerViewController::resumeAtSelectedRate() {
  float rate = 1.0f;
  for (const auto& row : availablePlaybackSpeeds) {
    if (row->isSelected()) {
      rate = row->rate();
      break;
    }
  }
  player()->playImmediately(rate);
  scrubbingPlayer()->playImmediately(rate);
  if (!playerControl) return;
  if (auto button = playerControl->playBtn.lock()) button->setSelected(true);
}

void PlayerViewController::viewDidLayoutSubviews() {
  OrvuPlayerViewController::viewDidLayoutSubviews();
  // The view's own bounds: its frame is its place in its parent.
  playerLayer_->setFrame(view()->bounds());
  if (playerControl) playerControl->setFrame(view()->bounds());
}

void PlayerViewController::viewWillTransition(
    platform::CGSize size,
    const std::shared_ptr<platform::UIViewControllerTransitionCoordinator>& coordinator) {
  OrvuPlayerViewController::viewWillTransition(size, coordinator);
  if (!coordinator) return;
  auto weak = weakSelf();
  coordinator->animateAlongsideTransition(
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Inside the transition the view already has its new bounds; a layer's frame does not
        // follow its view by itself.
        auto bounds = self->view()->bounds();
        self->playerLayer_->setVideoGravity(platform::AVLayerVideoGravityResizeAspect);
        self->playerLayer_->setFrame(bounds);
        if (self->playerControl) {
          self->playerControl->setFrame(bounds);
          self->playerControl->setNeedsLayout();
          self->playerControl->layoutIfNeeded();
        }
        self->updateClipMarkers();
      },
      nullptr);
}

}  // namespace orvu
