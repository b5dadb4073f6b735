/*
 * Takes the player screen from creation to a presented overlay and checks the state it reaches:
 * audio session, view and layer, orientation answers, clip markers and usage counts. The audio
 * session, the application and the playback manager are shared objects, so cases set what they
 * depend on before the call, and the loops that reuse an object write its inputs again for each
 * row. The overlay exists only after the first presentation, which needs a KeyWindow; cases
 * without one check how the screen answers before it is on display.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerUIAlertController.hpp"
#include "Platform/AVFoundation/AVAudioSession.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/uiplayer/PlayerScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::AVAudioSession;

// The public accessor and the internal one must lead to the same object. The styles are assigned
// and read back because their setters are expected to have no effect.
TEST(PlayerViewControllerCreation, OneSharedScreenWithTheDefaults) {
  auto screen = Lumeno::getOrvuPlayerViewController();
  EXPECT_EQ(screen, Lumeno::getOrvuPlayerViewController());
  auto player = sharedPlayerViewController();
  EXPECT_EQ(screen.get(), player.get());
  EXPECT_EQ(player->availablePlaybackSpeeds.size(),
            PlaybackSpeedOptionType::defaultSpeeds().size());
  EXPECT_EQ(player->playerLayer()->videoGravity(), platform::AVLayerVideoGravityResizeAspect);
  EXPECT_TRUE(player->playerLayer()->masksToBounds());
  // Asserted because the next check reads through it.
  ASSERT_TRUE(player->mediaUtilityViewModel);
  EXPECT_EQ(player->mediaUtilityViewModel->delegate().get(),
            static_cast<MPMediaUtilityViewModelDelegate*>(player.get()));
  // The styles are fixed whatever is assigned.
  player->setModalPresentationStyle(platform::UIModalPresentationStyle::pageSheet);
  player->setModalTransitionStyle(platform::UIModalTransitionStyle::coverVertical);
  EXPECT_EQ(player->modalPresentationStyle(), platform::UIModalPresentationStyle::overFullScreen);
  EXPECT_EQ(player->modalTransitionStyle(), platform::UIModalTransitionStyle::crossDissolve);
}

// Every screen is made whole: a screen without its layer could not appear.
TEST(PlayerViewControllerCreation, OnlyMakeBuildsAScreen) {
  EXPECT_FALSE(std::is_default_constructible_v<PlayerViewController>);
  EXPECT_TRUE(PlayerViewController::make()->playerLayer());
}

TEST(PlayerViewControllerCreation, AudioSessionTable) {
  using Call = AVAudioSession::Call;
  // failing names the one session call that is refused, or none. The version selects the route
  // sharing policy: long-form video from major version 13 on, the default policy before it, as the
  // 12.4 row expects.
  struct Case {
    const char* what;
    std::optional<Call> failing;
    platform::OperatingSystemVersion os;
  };
  const Case cases[] = {
      {"all succeed", std::nullopt, {26, 0, 0}},
      {"all succeed before 13", std::nullopt, {12, 4, 0}},
      {"category refused", Call::setCategory, {26, 0, 0}},
      {"movie mode refused", Call::setCategoryModePolicyOptions, {26, 0, 0}},
      {"activation refused", Call::setActive, {26, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto& session = AVAudioSession::sharedInstance();
    // The session is one object for the whole process, so the state and the planned failure of the
    // previous row are cleared first.
    session->resetForTesting();
    platform::ProcessInfo::setOperatingSystemVersion(c.os);
    platform::Error refusal("NSOSStatusErrorDomain", 561017449, "refused");
    // Has to be planned before the screen is made, because making it is what configures the
    // session.
    if (c.failing) session->setFailureForTesting(*c.failing, refusal);
    testsupport::LogCapture log;
    auto screen = PlayerViewController::make();
    if (!c.failing) {
      EXPECT_TRUE(session->isActive());
      EXPECT_EQ(session->mode(), platform::AVAudioSessionModeMoviePlayback);
      EXPECT_EQ(session->routeSharingPolicy(),
                c.os.majorVersion >= 13 ? AVAudioSession::RouteSharingPolicy::longFormVideo
                                        : AVAudioSession::RouteSharingPolicy::default_);
      EXPECT_TRUE(log.lines().empty());
      EXPECT_EQ(screen->errorAlertView()->message(), std::nullopt);
      // The checks below describe a refused set-up only.
      continue;
    }
    // Whichever call is refused, the screen ends in the same place: playback category, default
    // mode, session inactive. The row that refuses setCategory gets the category too, through the
    // fallback call checked at the end.
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(session->category(), platform::AVAudioSessionCategoryPlayback);
    EXPECT_EQ(session->mode(), platform::AVAudioSessionModeDefault);
    // Exactly one line is expected, so the refusal is logged once and the fallback adds nothing.
    EXPECT_EQ(log.lines(), std::vector<std::string>{refusal.debugDescription()});
    auto alert = std::dynamic_pointer_cast<PlayerUIAlertController>(screen->errorAlertView());
    // Stops here if the alert is of another type, since the checks below use the pointer.
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), std::nullopt);
    EXPECT_EQ(alert->message(), "Video Airplay mode not supported on the device.");
    EXPECT_TRUE(alert->isDismissible);
    EXPECT_TRUE(alert->actions().empty());
    // The screen is in no window yet: the alert waits for it.
    EXPECT_EQ(alert->presentingViewController(), nullptr);
    // The fallback is the last call on the session, so no further attempt to activate it follows.
    EXPECT_EQ(session->callsForTesting().back(),
              (AVAudioSession::CallRecord{Call::setCategoryModeOptions, false}));
  }
  // The shared session outlives the launch: later screens of a whole run
  // must not be made on the failure path.
  AVAudioSession::sharedInstance()->resetForTesting();
}

// Presents, dismisses and presents again, because a screen that outlives its dismissal runs its
// appearance code more than once and must not install its parts twice.
TEST(PlayerViewControllerLifeCycle, FirstAppearanceInstallsLayerAndOverlayOnce) {
  testsupport::ManualClock clock;
  KeyWindow key;
  auto screen = sharedPlayerViewController();
  // This builds the bare view without the overlay. isViewLoaded stays false until the first
  // appearance adds the overlay, so it cannot tell whether this step has run.
  screen->loadViewIfNeeded();
  // Loaded, but no overlay yet.
  EXPECT_FALSE(screen->isViewLoaded());
  EXPECT_EQ(screen->view()->backgroundColor(), platform::UIColor(0, 0, 0, 1));
  EXPECT_TRUE(screen->isModalInPresentation());

  presentScreen(key);
  ASSERT_TRUE(screen->playerControl);
  EXPECT_TRUE(screen->isViewLoaded());
  // Kept to compare by identity after the second presentation.
  auto overlay = screen->playerControl;
  EXPECT_EQ(screen->view()->layer()->sublayers().back(), screen->playerLayer());
  EXPECT_EQ(overlay->defaultPlayerThemeColor, platform::UIColor(1, 1, 1, 1));
  EXPECT_EQ(screen->player()->volume(), 1.0f);
  // Presented, not embedded: the close button shows, full screen does not.
  EXPECT_FALSE(overlay->closeBtn.lock()->isHidden());

  // Leaving and coming back adds neither a layer nor an overlay.
  overlay->errorMessageView.lock()->setHidden(false);
  screen->dismiss(false);
  // The dismissal is awaited by pumping the main queue until the presenting controller is gone.
  // Only then is the error message checked and the screen presented again.
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !screen->presentingViewController(); }));
  EXPECT_TRUE(overlay->errorMessageView.lock()->isHidden());
  presentScreen(key);
  EXPECT_EQ(screen->playerControl, overlay);
  std::size_t layers = 0;
  for (const auto& layer : screen->view()->layer()->sublayers()) {
    // Each match adds 1, so a layer added twice gives 2, which a plain search for the layer would
    // miss.
    layers += layer == screen->playerLayer();
  }
  EXPECT_EQ(layers, 1U);
  std::size_t overlays = 0;
  for (const auto& view : screen->view()->subviews()) overlays += view == overlay;
  EXPECT_EQ(overlays, 1U);
}

TEST(PlayerViewControllerOrientation, Table) {
  struct Case {
    const char* what;
    std::optional<double> ratio;
    platform::UIInterfaceOrientation preferred;
    platform::UIInterfaceOrientationMask supported;
  };
  // A ratio of exactly 1.0 still falls on the portrait side. Masks are sums of orientation bits: 2
  // is portrait, 4 upside-down and 24 both landscapes, so a screen without a ratio answers 30,
  // which is all of them.
  const Case cases[] = {
      {"no ratio", std::nullopt, platform::UIInterfaceOrientation::unknown, 30},
      {"tall", 0.5, platform::UIInterfaceOrientation::portrait, 2},
      {"square counts as portrait", 1.0, platform::UIInterfaceOrientation::portrait, 2},
      {"wide", 1.8, platform::UIInterfaceOrientation::landscapeRight, 24},
  };
  auto screen = sharedPlayerViewController();
  auto asset = makeAsset();
  screen->assetResource = asset;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The asset is changed in place after it was assigned, so the screen has to work out its
    // answers from the current ratio on each call.
    asset->setAspectRatio(c.ratio);
    EXPECT_EQ(screen->preferredInterfaceOrientationForPresentation(), c.preferred);
    EXPECT_EQ(screen->supportedInterfaceOrientations(), c.supported);
    // Without a key window nothing turns.
    EXPECT_FALSE(screen->shouldAutorotate());
  }
  // Embedded, the parent decides.
  class PortraitParent : public platform::UIViewController {
    platform::UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
      return platform::UIInterfaceOrientationMaskPortraitUpsideDown;
    }
  };
  auto parent = std::make_shared<PortraitParent>();
  // The last row left a ratio of 1.8, for which the screen on its own answers 24. The upside-down
  // mask can therefore only come from the parent.
  parent->addChild(screen);
  EXPECT_EQ(screen->supportedInterfaceOrientations(),
            platform::UIInterfaceOrientationMaskPortraitUpsideDown);
}

TEST(PlayerViewControllerOrientation, AutorotationTable) {
  // Without a mask it gives no answer, and the application's own mask decides.
  class AppDelegate : public platform::UIApplicationDelegate {
   public:
    std::optional<platform::UIInterfaceOrientationMask> mask;
    std::optional<platform::UIInterfaceOrientationMask> supportedInterfaceOrientationsFor(
        const std::shared_ptr<platform::UIWindow>&) override {
      return mask;
    }
  };
  struct Case {
    const char* what;
    std::optional<double> ratio;
    std::optional<platform::UIInterfaceOrientationMask> delegateMask;
    platform::UIInterfaceOrientationMask appMask;
    bool autorotates;
  };
  // The rule is not a plain overlap with the supported mask. A screen without a ratio supports 30,
  // and 30 & 2 is not zero, yet the portrait-only row must not turn: without a ratio it is the
  // landscape bits that count, as for a wide video. For a portrait video the upside-down bit alone
  // is enough. In the last two rows the delegate and the application disagree, and the delegate's
  // mask wins both times.
  const Case cases[] = {
      {"no ratio, landscape allowed", std::nullopt, std::nullopt, 24, true},
      {"no ratio, portrait only", std::nullopt, std::nullopt, 2, false},
      {"portrait video, upside-down only", 0.5, std::nullopt, 4, true},
      {"portrait video, landscape only", 0.5, std::nullopt, 24, false},
      {"delegate answers over the application", 1.8, 2u, 24, false},
      {"delegate allows landscape", 1.8, 8u, 2, true},
  };
  // Needed for the rows that expect true, since the screen does not turn without a key window.
  KeyWindow key;
  auto appDelegate = std::make_shared<AppDelegate>();
  platform::UIApplication::shared().setDelegate(appDelegate);
  auto screen = sharedPlayerViewController();
  auto asset = makeAsset();
  screen->assetResource = asset;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    asset->setAspectRatio(c.ratio);
    // Written on every row, including the empty value, so that a mask from an earlier row cannot
    // answer for a later one.
    appDelegate->mask = c.delegateMask;
    platform::UIApplication::shared().setSupportedInterfaceOrientations(c.appMask);
    EXPECT_EQ(screen->shouldAutorotate(), c.autorotates);
  }
}

// Clip markers on an overlay whose slider is 300 wide.
class PlayerViewControllerClipMarkers : public ::testing::Test {
 protected:
  // Presenting comes first, because it creates the overlay whose views are looked up here. The
  // fixed width sets the scale: on a 120 s item, one second is 2.5 points.
  void SetUp() override {
    screen = presentScreen(key);
    overlay = screen->playerControl;
    overlay->seekSlider.lock()->setFrame({{0, 0}, {300, 20}});
    startView = overlay->startClippingView.lock();
    endView = overlay->endClippingView.lock();
    airplay = overlay->airplayBtn.lock();
  }

  // Declared ahead of the screen, so the clock and the window exist before SetUp presents it and
  // are destroyed after the fixture's pointer to it.
  testsupport::ManualClock clock;
  KeyWindow key;
  std::shared_ptr<PlayerViewController> screen;
  std::shared_ptr<PlayerControlsView> overlay;
  std::shared_ptr<platform::UIView> startView;
  std::shared_ptr<platform::UIView> endView;
  std::shared_ptr<platform::UIButton> airplay;
};

TEST_F(PlayerViewControllerClipMarkers, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A constant of -1 means that the marker's position was not touched, and an empty tint that its
  // colour was not.
  struct Case {
    const char* what;
    std::shared_ptr<Clipping> clip;
    std::optional<double> duration;
    bool startShown, endShown, airplayHidden;
    double startConstant, endConstant;
    std::optional<platform::UIColor> tint;
  };
  auto window = [](std::optional<std::string> colour, std::uint64_t from, std::uint64_t to,
                   bool clipped = false) {
    return std::make_shared<Clipping>(std::move(colour), from, to, clipped);
  };
  const platform::UIColor white(1, 1, 1, 1), red(1, 0, 0, 1);
  // A marker's constant is its second scaled to the slider, less 8: 30 / 120 * 300 - 8 = 67 and 90
  // / 120 * 300 - 8 = 217. A start at 0 gets no marker. With no duration, 0 or NaN nothing can be
  // placed, but the airplay button is hidden all the same: it follows the presence of an unclipped
  // window, not the markers.
  const Case cases[] = {
      {"no window", nullptr, 120.0, false, false, false, -1, -1, std::nullopt},
      {"already clipped", window(std::nullopt, 30, 90, true), 120.0, false, false, false, -1, -1,
       std::nullopt},
      {"window placed, white by default", window(std::nullopt, 30, 90), 120.0, true, true, true, 67,
       217, white},
      {"starting at 0: end only", window("#FF0000", 0, 90), 120.0, false, true, true, -1, 217, red},
      {"bad colour: no tint", window("not a colour", 30, 90), 120.0, true, true, true, 67, 217,
       std::nullopt},
      {"no duration", window(std::nullopt, 30, 90), std::nullopt, false, false, true, -1, -1,
       std::nullopt},
      {"zero duration", window(std::nullopt, 30, 90), 0.0, false, false, true, -1, -1,
       std::nullopt},
      {"endless duration", window(std::nullopt, 30, 90), nan, false, false, true, -1, -1,
       std::nullopt},
  };
  // A colour that no row asks for, so a tint left alone differs from white and red.
  const platform::UIColor untinted(0.25, 0.5, 0.75, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one overlay. Each starts with hidden markers, a visible airplay button and
    // marker values, so a result of the previous row cannot pass for the current one.
    startView->setHidden(true);
    endView->setHidden(true);
    startView->setTintColor(untinted);
    endView->setTintColor(untinted);
    airplay->setHidden(false);
    overlay->startClippingLeading.lock()->setConstant(-1);
    overlay->endClippingLeading.lock()->setConstant(-1);
    screen->setClipping(c.clip);
    screen->videoDuration = c.duration;
    // Reads both the window and the duration, so they have to be set before it.
    screen->updateClipMarkers();
    EXPECT_EQ(!startView->isHidden(), c.startShown);
    EXPECT_EQ(!endView->isHidden(), c.endShown);
    EXPECT_EQ(airplay->isHidden(), c.airplayHidden);
    EXPECT_DOUBLE_EQ(overlay->startClippingLeading.lock()->constant(), c.startConstant);
    EXPECT_DOUBLE_EQ(overlay->endClippingLeading.lock()->constant(), c.endConstant);
    // The tint matters only where a marker is visible; each row that shows the start marker shows
    // the end marker too.
    if (c.endShown) {
      EXPECT_EQ(endView->tintColor(), c.tint.value_or(untinted));
    }
  }
}

TEST(PlayerViewControllerClipMarkersWithoutOverlay, ClearTheWindowEverywhere) {
  auto screen = sharedPlayerViewController();
  auto clip = std::make_shared<Clipping>(std::nullopt, 30, 90, false);
  screen->setClipping(clip);
  // Both places hold the window before the call, so each of the two nulls below shows that
  // something was cleared.
  AssetPlaybackManager::shared()->clippingsConfig = clip;
  // No overlay exists because the screen was not presented. The update then removes the window
  // instead of keeping it for a later presentation.
  screen->updateClipMarkers();
  EXPECT_EQ(screen->clipping(), nullptr);
  EXPECT_EQ(AssetPlaybackManager::shared()->clippingsConfig, nullptr);
}

TEST(PlayerViewControllerApiUsage, TheThreeOperationsCountUnderTheScreensName) {
  auto screen = Lumeno::getOrvuPlayerViewController();
  screen->enterFullscreen();
  screen->exitFullscreen();
  screen->setBackgroundMode(true);
  // Taken after the three calls, each of which must have counted once.
  auto usage = TallyoTrackingManager::shared()->apiUsage();
  EXPECT_EQ(usage["PlayerViewController.enterFullscreen()"], 1);
  EXPECT_EQ(usage["PlayerViewController.exitFullscreen()"], 1);
  EXPECT_EQ(usage["PlayerViewController.setBackgroundMode(_:)"], 1);
  // Besides being counted, the call through the public accessor has to reach the shared screen and
  // change its state.
  EXPECT_TRUE(sharedPlayerViewController()->isBackgroundModeEnabled);
}

}  // namespace
}  // namespace orvu::screentest
