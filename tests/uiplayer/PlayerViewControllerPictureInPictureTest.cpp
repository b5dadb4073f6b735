/*
 * Drives the player screen's Picture-in-Picture support from both ends: the settings that create
 * or drop its controller, and the controller's callbacks that start and stop the floating window.
 * Test hooks on the platform controller stand for the system, and results are read from the
 * screen's fields, the overlay button, the player's rate and the queued telemetry. A button is
 * offered only after a controller exists and has reported that it is possible, so tests make that
 * report before they expect it. Platform support, the system version and the event queue are
 * shared by the whole process, so the tables set the values they depend on.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVKit/AVPictureInPictureController.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::AVPictureInPictureController;

// The overlay refers to its button weakly, so the result is null once the button is gone.
// buttonState() dereferences it without a check and therefore needs a screen whose overlay is
// alive.
std::shared_ptr<platform::UIButton> pipButton(const PlayerViewController& screen) {
  return screen.playerControl->pipBtn.lock();
}

// Shown and enabled, or hidden and disabled; anything else is a mix-up.
std::string buttonState(const PlayerViewController& screen) {
  auto button = pipButton(screen);
  if (!button->isHidden() && button->isEnabled()) return "offered";
  if (button->isHidden() && !button->isEnabled()) return "withdrawn";
  // Reached only when the two flags disagree. The text then names the exact mix, so a failed
  // comparison shows which of the two was left behind.
  return button->isHidden() ? "hidden but enabled" : "shown but disabled";
}

// The names of the Picture-in-Picture events queued so far.
std::vector<std::string> pipEvents() {
  // Keeps queue order, which lets a test compare the whole sequence. An event without a name reads
  // as an empty string and drops out, like events of other kinds. Earlier window events still in
  // the queue would be listed too.
  std::vector<std::string> names;
  for (const auto& event : TallyoTrackingManager::shared()->fields().pendingEvents) {
    auto name = event.value("name", "");
    if (name == "pipEnter" || name == "pipExit") names.push_back(name);
  }
  return names;
}

Meta_PlayerConfigOptions pipConfig(bool enablePiP) {
  Meta_PlayerConfigOptions config;
  config.mut().enablePiP = enablePiP;
  return config;
}

TEST(PlayerViewControllerPictureInPicture, TheLibrarySettingDropsAndRemakesTheController) {
  testsupport::ManualClock clock;
  KeyWindow key;
  // The screen refers to its asset weakly, so this local keeps the asset alive for the whole test.
  auto asset = makeAsset();
  // Lumeno::setEnablePiPMode() takes no screen, so the test has to use the shared one, which the
  // setting can reach.
  auto screen = sharedPlayerViewController();
  screen->assetResource = asset;
  presentScreen(key, screen);
  // Holding the first controller keeps it alive after the screen drops it. Its late changes can
  // then be played back, and its address cannot be reused by the new controller, which makes the
  // later inequality check meaningful.
  auto first = screen->pipController;
  ASSERT_TRUE(first);
  first->setPictureInPicturePossibleForTesting(true);
  EXPECT_EQ(buttonState(*screen), "offered");

  Lumeno::setEnablePiPMode(false);
  EXPECT_FALSE(screen->pipController);
  EXPECT_EQ(buttonState(*screen), "withdrawn");
  // The dropped controller no longer drives the button.
  first->setPictureInPicturePossibleForTesting(false);
  // Going through false first makes this true a real change. An observer still attached to the old
  // controller would turn it into "offered".
  first->setPictureInPicturePossibleForTesting(true);
  EXPECT_EQ(buttonState(*screen), "withdrawn");

  Lumeno::setEnablePiPMode(true);
  ASSERT_TRUE(screen->pipController);
  EXPECT_NE(screen->pipController, first);
  EXPECT_EQ(screen->pipController->playerLayer(), screen->playerLayer());
  EXPECT_EQ(buttonState(*screen), "withdrawn");  // not possible yet
  screen->pipController->setPictureInPicturePossibleForTesting(true);
  EXPECT_EQ(buttonState(*screen), "offered");
  screen->pipController->setPictureInPicturePossibleForTesting(false);
  EXPECT_EQ(buttonState(*screen), "withdrawn");
}

// A missing configuration counts as permission, while a configuration that forbids, the library
// setting or a platform without support each block the set-up alone. Every row starts with a
// working controller and an offered button, so the set-up call has to clear the old state as well
// as decide about the new one.
TEST(PlayerViewControllerPictureInPicture, IsSetUpOnlyWhenSettingConfigurationAndPlatformAllowIt) {
  struct Case {
    const char* what;
    bool setting;
    std::optional<Meta_PlayerConfigOptions> config;
    bool supported;
    bool expected;
  };
  const Case cases[] = {
      {"no configuration", true, std::nullopt, true, true},
      {"configuration allows", true, pipConfig(true), true, true},
      {"configuration forbids", true, pipConfig(false), true, false},
      {"library setting off", false, std::nullopt, true, false},
      {"platform without support", true, pipConfig(true), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A row can leave support switched off, and the fixture must come up with a controller for the
    // assertions below. Support is therefore switched on before the fixture is built and set to
    // the row's value later.
    AVPictureInPictureController::setPictureInPictureSupportedForTesting(true);
    ObservedScreen f;
    ASSERT_TRUE(f.screen->pipController);
    f.screen->pipController->setPictureInPicturePossibleForTesting(true);
    ASSERT_EQ(buttonState(*f.screen), "offered");

    f.screen->isPipModeEnabled = c.setting;
    f.asset->setPlayerConfig(c.config);
    AVPictureInPictureController::setPictureInPictureSupportedForTesting(c.supported);
    f.screen->setupPictureInPicture();
    EXPECT_EQ(f.screen->pipController != nullptr, c.expected);
    // The double negative means that the observer exists exactly when a controller is expected.
    // One left behind after a teardown would fail here.
    EXPECT_FALSE(f.screen->pipPossibleObserver.has_value() != c.expected);
    // A new controller starts out impossible; a teardown withdraws the button.
    EXPECT_EQ(buttonState(*f.screen), "withdrawn");
    if (c.expected) {
      EXPECT_EQ(f.screen->pipController->delegate().lock(), f.screen);
      f.screen->pipController->setPictureInPicturePossibleForTesting(true);
      EXPECT_EQ(buttonState(*f.screen), "offered");
    }
  }
}

// The rows pin two thresholds: 13.7 gives neither property, 14.0 gives linear playback only, and
// 14.2 gives both. Linear playback also needs a configuration that hides the progress bar, forward
// and backward together; showing any one of them, or having no configuration, turns it off.
// Automatic start does not depend on those controls.
TEST(PlayerViewControllerPictureInPicture, LinearPlaybackAndAutomaticStartFollowTheSystemVersion) {
  struct Case {
    const char* what;
    platform::OperatingSystemVersion os;
    bool hasConfig;
    bool progressBar, forward, backward;
    bool linear, automatic;
  };
  const Case cases[] = {
      {"all three hidden", {14, 2, 0}, true, false, false, false, true, true},
      {"progress bar shown", {14, 2, 0}, true, true, false, false, false, true},
      {"forward shown", {14, 2, 0}, true, false, true, false, false, true},
      {"backward shown", {14, 2, 0}, true, false, false, true, false, true},
      {"no configuration", {14, 2, 0}, false, false, false, false, false, true},
      {"14.0: linear, no automatic start", {14, 0, 0}, true, false, false, false, true, false},
      {"13.7: neither", {13, 7, 0}, true, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the fixture is built, so that its first controller and the one from the explicit
    // set-up below are made under the same version.
    platform::ProcessInfo::setOperatingSystemVersion(c.os);
    ObservedScreen f;
    std::optional<Meta_PlayerConfigOptions> config;
    if (c.hasConfig) {
      config = pipConfig(true);
      auto& fields = config->mut();
      fields.showProgressBar = c.progressBar;
      fields.showForward = c.forward;
      fields.showBackward = c.backward;
    }
    f.asset->setPlayerConfig(config);
    f.screen->setupPictureInPicture();
    ASSERT_TRUE(f.screen->pipController);
    EXPECT_EQ(f.screen->pipController->requiresLinearPlayback(), c.linear);
    EXPECT_EQ(f.screen->pipController->canStartPictureInPictureAutomaticallyFromInline(),
              c.automatic);
  }
}

TEST(PlayerViewControllerPictureInPicture, AChangeReportedOffTheMainQueueReachesTheButtonOnIt) {
  ObservedScreen f;
  auto controller = f.screen->pipController;
  ASSERT_TRUE(controller);
  // The overlay's setters check the main thread.
  std::thread([controller] { controller->setPictureInPicturePossibleForTesting(true); }).join();
  // Joining the thread only ends the report. The button changes when the main queue is pumped, so
  // the test has to wait for it here.
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return buttonState(*f.screen) == "offered"; }));

  // A change of the old controller that arrives after a new set-up is ignored.
  std::thread([controller] { controller->setPictureInPicturePossibleForTesting(false); }).join();
  f.screen->setupPictureInPicture();
  f.screen->pipController->setPictureInPicturePossibleForTesting(true);
  // Gives the old controller's queued false time to run. If it still counted, it would withdraw
  // the button that the new controller has just offered.
  drainTwoTurns();
  EXPECT_EQ(buttonState(*f.screen), "offered");
}

// A window that closes while playing resumes at the speed selected on the screen: the window
// leaves 1.0, the selected entry is 1.5, so the rate becomes 1.5. A window that closes paused gets
// a second pause half a second later.
TEST(PlayerViewControllerPictureInPicture, EndingResumesAtTheSelectedRateOrPausesAgainLater) {
  struct Case {
    const char* what;
    float rateWhenEnded;  // what the floating window left
    bool pausedAfterDelay;
  };
  const Case cases[] = {
      {"playing", 1.0f, false},
      {"paused", 0.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObservedScreen f;
    // The second argument is an index, so 1 selects 1.5 from the list.
    f.setSpeeds({1.0f, 1.5f}, 1);
    f.player->playImmediately(1.5f);
    auto controller = f.screen->pipController;
    ASSERT_TRUE(controller);

    EXPECT_TRUE(controller->willStartPictureInPictureForTesting());
    EXPECT_TRUE(f.screen->playerControl->isHidden());
    EXPECT_EQ(f.screen->playingInPipMode, std::optional<bool>(true));

    f.player->setRate(c.rateWhenEnded);
    // Puts the button in its playing look, so that the paused row can show the delayed pause
    // switching it off.
    f.screen->playerControl->playBtn.lock()->setSelected(true);
    EXPECT_TRUE(controller->didStopPictureInPictureForTesting());
    EXPECT_FALSE(f.screen->playerControl->isHidden());
    EXPECT_EQ(f.screen->playingInPipMode, std::optional<bool>(false));
    EXPECT_TRUE(f.controlsShown());
    if (!c.pausedAfterDelay) {
      EXPECT_EQ(f.player->rate(), 1.5f);
      EXPECT_EQ(f.screen->scrubbingPlayer()->rate(), 1.5f);
      EXPECT_TRUE(f.playSelected());
      continue;
    }
    // The viewer starts playback before the delayed pause falls due.
    f.player->play();
    // At 0.4 s the viewer's playback still runs at 1.0. The next 0.1 s brings the total to 0.5 s,
    // where the pause falls due and stops it.
    f.clock.advance(0.4);
    EXPECT_EQ(f.player->rate(), 1.0f);
    EXPECT_TRUE(f.playSelected());
    f.clock.advance(0.1);
    EXPECT_EQ(f.player->rate(), 0.0f);
    EXPECT_FALSE(f.playSelected());
  }
}

TEST(PlayerViewControllerPictureInPicture, EachWindowSendsOneEnterAndOneExit) {
  ObservedScreen f;
  auto controller = f.screen->pipController;
  ASSERT_TRUE(controller);
  for (int window = 0; window < 2; ++window) {
    controller->willStartPictureInPictureForTesting();
    bool restored = false;
    // The completion handler has to run with true before the call returns, because the flag is
    // read straight afterwards. Restoring the interface must add no event of its own between enter
    // and exit.
    EXPECT_TRUE(controller->restoreUserInterfaceForTesting([&](bool ok) { restored = ok; }));
    EXPECT_TRUE(restored);
    controller->didStopPictureInPictureForTesting();
  }
  EXPECT_EQ(pipEvents(), (std::vector<std::string>{"pipEnter", "pipExit", "pipEnter", "pipExit"}));

  // A set-up while the window plays ends the screen's state, sends an extra
  // exit and leaves the window itself running.
  controller->willStartPictureInPictureForTesting();
  f.screen->setupPictureInPicture();
  EXPECT_EQ(f.screen->playingInPipMode, std::optional<bool>(false));
  EXPECT_FALSE(f.screen->playerControl->isHidden());
  EXPECT_TRUE(controller->isPictureInPictureActive());
  EXPECT_TRUE(controller->requestsForTesting().empty());
  EXPECT_NE(f.screen->pipController, controller);
  // The two full windows gave four events; this third start adds an enter and the set-up adds an
  // exit, which makes six.
  EXPECT_EQ(pipEvents().size(), 6u);
  EXPECT_EQ(pipEvents().back(), "pipExit");
}

TEST(PlayerViewControllerPictureInPicture,
     BackgroundModeKeepsThePictureWhilePictureInPicturePlays) {
  ObservedScreen f;
  auto host = std::make_shared<RecordingHost>();
  f.screen->delegate = host;
  f.screen->setBackgroundMode(true);
  // The layer gets the player by hand, so that the check for null at the end has something to
  // clear.
  f.screen->playerLayer()->setPlayer(f.player);
  auto controller = f.screen->pipController;
  ASSERT_TRUE(controller);

  controller->willStartPictureInPictureForTesting();
  f.screen->enterBackgroundMode();
  EXPECT_EQ(f.screen->playerLayer()->player(), f.player);
  EXPECT_TRUE(host->calls.empty());

  controller->didStopPictureInPictureForTesting();
  // The same call as before, now with the window stopped: the layer lets go of the player and the
  // host is told. The window's state is what separates the two outcomes.
  f.screen->enterBackgroundMode();
  EXPECT_EQ(f.screen->playerLayer()->player(), nullptr);
  EXPECT_EQ(host->calls, std::vector<std::string>{"didEnterBackgroundModeFor video-1"});
}

}  // namespace
}  // namespace orvu::screentest
