/*
 * Builds the player screen in two stages and keeps its picture, orientation and clip markers in
 * step with the asset. make() prepares what needs no view, namely the layer, the audio session and
 * its observers; the first viewWillAppear() then puts the layer and the control overlay into the
 * view. Later appearances reuse both, and each disappearance enters background mode, which the
 * next appearance leaves. Orientation answers derive from the asset's aspect ratio unless a parent
 * controller decides. The asset is held weakly, so configuration and ratio fall back to defaults
 * once it is gone.
 */
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"

#include <algorithm>
#include <cmath>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/UIPlayer/Utils/DispatchOnce.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIApplicationExtension.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/AVFoundation/AVAudioSession.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/Utf8.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

using platform::AVAudioSession;
using platform::UIInterfaceOrientation;
using platform::UIInterfaceOrientationMask;

namespace {

constexpr const char* kAudioSessionAlert = "Video Airplay mode not supported on the device.";
// A marker's centre sits this far right of its leading edge.
constexpr double kMarkerHalfWidth = 8.0;

const platform::UIColor kWhite{1, 1, 1, 1};

// Whether the observers of an item were reinstalled in this launch; main
// thread only.
bool& itemObserversReinstalled() {
  // Allocated once and never deleted, so no destructor runs at exit. Callers get a reference and
  // set the flag through it.
  static auto* reinstalled = new platform::PerLaunch<bool>([] { return false; });
  return reinstalled->get();
}

}  // namespace

std::shared_ptr<PlayerViewController> PlayerViewController::make() {
  // The constructor is private, so std::make_shared cannot reach it. The steps below run here and
  // not in the constructor because weakSelf() works only once a shared_ptr owns the screen.
  std::shared_ptr<PlayerViewController> screen(new PlayerViewController());
  screen->playerLayer_ = std::make_shared<platform::AVPlayerLayer>();
  screen->playerLayer_->setVideoGravity(platform::AVLayerVideoGravityResizeAspect);
  screen->playerLayer_->setMasksToBounds(true);
  screen->configureAudioSession();
  screen->mediaUtilityViewModel = std::make_shared<MPMediaUtilityViewModel>(screen);
  screen->registerAudioSessionObservers();
  return screen;
}

PlayerViewController::PlayerViewController()
    : isPipModeEnabled(Lumeno::enablePiPMode()),
      availablePlaybackSpeeds(PlaybackSpeedOptionType::defaultSpeeds()) {}

PlayerViewController::~PlayerViewController() {
  auto center = platform::NotificationCenter::defaultCenter();
  // The audio observers are removed by token; weakSelf() can't be used from here on, since no
  // shared_ptr owns the object any more.
  for (const auto& token : audioObservers_) center->removeObserver(token);
  playerItemObserver.reset();
  playerItemBufferObserver.reset();
  playerTimeStatusObserver.reset();
  playerRateObserver.reset();
  pipPossibleObserver.reset();
  removePeriodicTimeObserver();
}

std::weak_ptr<PlayerViewController> PlayerViewController::weakSelf() {
  return std::static_pointer_cast<PlayerViewController>(shared_from_this());
}

void PlayerViewController::configureAudioSession() {
  const auto& session = AVAudioSession::sharedInstance();
  // The long-form video policy exists only from iOS 13 on.
  auto policy = platform::ProcessInfo::isOperatingSystemAtLeast({13, 0, 0})
                    ? AVAudioSession::RouteSharingPolicy::longFormVideo
                    : AVAudioSession::RouteSharingPolicy::default_;
  // `failure` is empty on success, so each step runs only if the one before it succeeded, and the
  // first error is the one reported.
  auto failure = session->setCategory(platform::AVAudioSessionCategoryPlayback);
  if (!failure) {
    failure = session->setCategory(platform::AVAudioSessionCategoryPlayback,
                                   platform::AVAudioSessionModeMoviePlayback, policy, 0);
  }
  if (!failure) {
    failure =
        session->setActive(true, AVAudioSession::SetActiveOptions::notifyOthersOnDeactivation);
  }
  if (!failure) return;
  // Any of the three steps can lead here, always with the same alert text; only the log tells the
  // errors apart. Called from make(), the screen is in no window yet, so the alert waits for
  // viewDidAppear(). The plain category with the default mode is then set as a fallback, and its
  // own result is ignored.
  showAlert(std::nullopt, kAudioSessionAlert, true);
  LogOutput::writeLine(failure->debugDescription());
  (void)session->setCategory(platform::AVAudioSessionCategoryPlayback,
                             platform::AVAudioSessionModeDefault, 0);
}

std::shared_ptr<platform::AVPlayer> PlayerViewController::player() {
  // After setPlayer(nullptr) the next read creates a fresh player, so this never returns the null
  // that was stored.
  if (!player_) player_ = platform::AVPlayer::make();
  return player_;
}

std::shared_ptr<platform::AVPlayer> PlayerViewController::scrubbingPlayer() {
  if (!scrubbingPlayer_) scrubbingPlayer_ = platform::AVPlayer::make();
  return scrubbingPlayer_;
}

std::shared_ptr<platform::SKView> PlayerViewController::waterMarkView() {
  if (!waterMarkView_) waterMarkView_ = std::make_shared<platform::SKView>(view()->bounds());
  return waterMarkView_;
}

bool PlayerViewController::isPresented() const {
  return parent() || presentingViewController() || navigationController();
}

std::optional<Meta_PlayerConfigOptions> PlayerViewController::playerConfig() const {
  auto asset = assetResource.lock();
  return asset ? asset->playerConfig() : std::nullopt;
}

// Life cycle.

void PlayerViewController::viewDidLoad() {
  OrvuPlayerViewController::viewDidLoad();
  // From iOS 13 on, this stops the user from swiping a modal screen away.
  if (platform::ProcessInfo::isOperatingSystemAtLeast({13, 0, 0})) setModalInPresentation(true);
  view()->setBackgroundColor(platform::UIColor(0, 0, 0, 1));
  reinstallItemObserversOnce();
}

void PlayerViewController::reinstallItemObserversOnce() {
  auto item = player()->currentItem();
  // These returns come before the flag is set, so a load without an item, or with both observers
  // in place, does not use up the launch's single reinstallation.
  if (!item || (playerItemObserver && playerObserver)) return;
  if (itemObserversReinstalled()) return;
  itemObserversReinstalled() = true;
  // The lambda borrows the local `item` by reference, so it must run before execute() returns.
  DispatchOnce::shared().execute([&] { reinstallItemObservers(item); });
}

void PlayerViewController::reinstallItemObservers(
    const std::shared_ptr<platform::AVPlayerItem>& item) {
  // The old observers go first, so that the same item is not watched twice for its end and its
  // time.
  removeEndOfItemObserver();
  removePeriodicTimeObserver();
  addPlayerItemObservers(item);
}

void PlayerViewController::viewWillAppear(bool animated) {
  OrvuPlayerViewController::viewWillAppear(animated);
  exitBackgroundMode();
  auto view = this->view();
  playerLayer_->setFrame(view->bounds());
  const auto& sublayers = view->layer()->sublayers();
  // The layer's presence marks a screen that is already set up. Without this test each appearance
  // would build another overlay and put the volume back to 1.
  if (std::find(sublayers.begin(), sublayers.end(), playerLayer_) == sublayers.end()) {
    view->layer()->addSublayer(playerLayer_);
    // Added after the layer so that the controls lie above the picture, and before the theme,
    // which does nothing while playerControl is null.
    installControlOverlay();
    applyConfiguredThemeColor();
    player()->setVolume(1.0f);
    // After the theme, which resets the time, the slider and the indicator.
    applyReadyStepsToNewOverlay();
  }
  // playerControl is used unchecked from here on: it must exist whenever the layer is in the view.
  playerControl->updateCloseAndFullscreenButtons(parent() || parentCtrl, playerConfig());
  view->setNeedsLayout();
  view->layoutIfNeeded();
  setupPictureInPicture();
  playerControl->updateCaptionsButton(subtitlesViewModel &&
                                      subtitlesViewModel->isCaptionsEnabled());
  rotateToSupportedOrientation(*this);
}

void PlayerViewController::applyConfiguredThemeColor() {
  if (!playerControl) return;
  std::optional<platform::UIColor> theme;
  if (auto config = playerConfig()) {
    const auto& bytes = (*config)->primaryColor;
    // The configuration holds raw bytes. Invalid UTF-8, a string that is no colour and a missing
    // configuration all leave `theme` empty and end in white.
    if (platform::isValidUtf8(bytes)) {
      theme = platform::UIColor::fromHexString(std::string(bytes.begin(), bytes.end()));
    }
  }
  playerControl->applyThemeColor(theme.value_or(kWhite));
}

void PlayerViewController::viewDidAppear(bool animated) {
  OrvuPlayerViewController::viewDidAppear(animated);
  rotateToSupportedOrientation(*this);
  // UIKit presents only from a controller whose view is in a window, so an alert raised earlier is
  // shown here.
  presentPendingAlert();
}

void PlayerViewController::viewDidDisappear(bool animated) {
  OrvuPlayerViewController::viewDidDisappear(animated);
  if (playerControl) {
    // The overlay outlives the disappearance, so an error left visible would greet the user on the
    // next showing.
    if (auto errorView = playerControl->errorMessageView.lock()) errorView->setHidden(true);
  }
  enterBackgroundMode();
}

void PlayerViewController::dismiss(bool animated, std::function<void()> completion) {
  std::weak_ptr<PlayerViewController> weak = weakSelf();
  // The caller's completion runs before the screen is locked: if it drops the last reference, the
  // rotation is skipped.
  OrvuPlayerViewController::dismiss(animated, [weak, completion = std::move(completion)] {
    if (completion) completion();
    if (auto self = weak.lock()) rotateToSupportedOrientation(*self);
  });
}

bool PlayerViewController::isViewLoaded() const {
  // Stricter than the base: false between viewDidLoad() and the creation of the overlay. Code that
  // needs only the view must ask the base by name, as updateClipMarkers() does.
  return OrvuPlayerViewController::isViewLoaded() && playerControl;
}

platform::UIModalPresentationStyle PlayerViewController::modalPresentationStyle() const {
  // Unlike fullScreen, this style leaves the presenter's view in the hierarchy underneath.
  return platform::UIModalPresentationStyle::overFullScreen;
}

platform::UIModalTransitionStyle PlayerViewController::modalTransitionStyle() const {
  return platform::UIModalTransitionStyle::crossDissolve;
}

// Orientation.

UIInterfaceOrientation PlayerViewController::videoOrientation() const {
  auto asset = assetResource.lock();
  auto ratio = asset ? asset->aspectRatio() : std::nullopt;
  if (!ratio) return UIInterfaceOrientation::unknown;
  // The ratio is width to height: 9:16 gives 0.5625 and portrait, a square gives 1.0 and also
  // portrait, 16:9 gives about 1.78 and landscape.
  return *ratio <= 1.0 ? UIInterfaceOrientation::portrait : UIInterfaceOrientation::landscapeRight;
}

UIInterfaceOrientationMask PlayerViewController::supportedInterfaceOrientations() const {
  if (auto parent = this->parent()) return parent->supportedInterfaceOrientations();
  switch (videoOrientation()) {
    case UIInterfaceOrientation::portrait:
      return platform::UIInterfaceOrientationMaskPortrait;
    case UIInterfaceOrientation::unknown:
      return platform::UIInterfaceOrientationMaskAll;
    default:
      // Both landscape sides are allowed, which includes the landscapeRight that is preferred for
      // presentation.
      return platform::UIInterfaceOrientationMaskLandscape;
  }
}

bool PlayerViewController::shouldAutorotate() const {
  auto window = currentKeyWindow();
  if (!window) return false;
  auto& application = platform::UIApplication::shared();
  std::optional<UIInterfaceOrientationMask> windowMask;
  if (auto appDelegate = application.delegate()) {
    // The app delegate's mask wins; the application's own is read only when there is no delegate
    // or it gives none.
    windowMask = appDelegate->supportedInterfaceOrientationsFor(window);
  }
  if (!windowMask) windowMask = application.supportedInterfaceOrientations(window);
  // An unknown ratio counts as landscape here, whereas supportedInterfaceOrientations() allows
  // everything for it.
  auto wanted = videoOrientation() == UIInterfaceOrientation::portrait
                    ? platform::UIInterfaceOrientationMaskPortrait |
                          platform::UIInterfaceOrientationMaskPortraitUpsideDown
                    : platform::UIInterfaceOrientationMaskLandscape;
  // One shared bit is enough. A portrait-only window with a 1.78 video shares none, so the answer
  // is false.
  return (*windowMask & wanted) != 0;
}

UIInterfaceOrientation PlayerViewController::preferredInterfaceOrientationForPresentation() const {
  return videoOrientation();
}

// Clip window.

void PlayerViewController::setClipping(std::shared_ptr<Clipping> clipping) {
  clipping_ = std::move(clipping);
  refreshSettingsButton();
}

void PlayerViewController::updateClipMarkers() {
  auto control = playerControl;
  // Asks the base, as the overlay is tested separately. Without either, the window is dropped both
  // here and in the playback manager, so the two don't disagree.
  if (!OrvuPlayerViewController::isViewLoaded() || !control) {
    setClipping(nullptr);
    AssetPlaybackManager::shared()->clippingsConfig = nullptr;
    return;
  }
  auto startView = control->startClippingView.lock();
  auto endView = control->endClippingView.lock();
  auto clip = clipping_;
  auto clipEnd = clip ? clip->clipEnd() : std::nullopt;
  // Markers describe a window still to be applied: one without an end, or already clipped, shows
  // none. An unset clipped() counts as not clipped.
  if (!clip || !clipEnd || clip->clipped().value_or(false)) {
    if (startView) startView->setHidden(true);
    if (endView) endView->setHidden(true);
    return;
  }
  // Happens before the duration is checked, so AirPlay is hidden even while the markers can't be
  // placed yet; they need another call once the duration is known.
  if (auto airplay = control->airplayBtn.lock()) airplay->setHidden(true);
  // A zero, negative or endless duration places nothing: the division would
  // give constants the layout refuses.
  if (!videoDuration || !std::isfinite(*videoDuration) || *videoDuration <= 0) return;
  double duration = *videoDuration;
  auto slider = control->seekSlider.lock();
  // The width is the slider's current frame, so the markers are right only after layout and must
  // be placed again when the slider is resized.
  double width = slider ? slider->frame().size.width : 0;
  auto colour = platform::UIColor::fromHexString(clip->markerColor().value_or("#FFFFFF"));
  auto place = [&](const std::shared_ptr<platform::UIView>& marker,
                   const std::shared_ptr<platform::NSLayoutConstraint>& leading, double seconds) {
    if (marker) marker->setHidden(false);
    // For a slider 300 wide and a 120 s video, second 30 lies at 300 * 30 / 120 = 75; less the
    // half width of 8, the leading constant is 67.
    if (leading) leading->setConstant(width * seconds / duration - kMarkerHalfWidth);
    // A missing marker colour has become white above; one that can't be parsed leaves the present
    // tint.
    if (marker && colour) marker->setTintColor(*colour);
  };
  auto clipStart = clip->clipStart();
  if (clipStart && clipStart->seconds() > 0) {
    place(startView, control->startClippingLeading.lock(), clipStart->seconds());
  }
  place(endView, control->endClippingLeading.lock(), clipEnd->seconds());
}

}  // namespace orvu
