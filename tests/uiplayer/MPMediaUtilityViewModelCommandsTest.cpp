/*
 * Exercises how the view model registers with the shared remote command centre and how it
 * withdraws on destruction. The tests set up a model, then read the centre's state: enabled flags,
 * intervals, rates, target counts and the log of calls. Several run with targets of a host on the
 * same commands, since the centre is shared and the model may remove only what it added. That
 * state outlives a model, so tests that go through several cases relaunch before each one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModel.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"
#include "tests/uiplayer/PlayerScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::MPRemoteCommandCenter;

// Stands in for the screen where only registration is tested. The tests hold it in a shared
// pointer declared before the model, so it is still alive when the model is destroyed.
class IdleDelegate : public MPMediaUtilityViewModelDelegate {
 public:
  void handleRemotePlayback(bool) override {}
  void handleRemoteCommand(const RemoteCommandAction&) override {}
};

// Builds one speed row per rate and keeps the order, which the supported rates are later compared
// against. An empty list gives no rows, the "no speeds" case.
std::vector<std::shared_ptr<PlaybackSpeedOptionType>> speeds(std::vector<float> rates) {
  std::vector<std::shared_ptr<PlaybackSpeedOptionType>> rows;
  for (float rate : rates)
    rows.push_back(std::make_shared<PlaybackSpeedOptionType>(false, "", rate));
  return rows;
}

TEST(MPMediaUtilityViewModelCommands, SetupTable) {
  auto config = [](bool forward, bool backward, bool progress, std::uint32_t skip) {
    Meta_PlayerConfigOptions options;
    options.mut().showForward = forward;
    options.mut().showBackward = backward;
    options.mut().showProgressBar = progress;
    options.mut().skipDuration = skip;
    return options;
  };
  // One setup and the state it must leave in the centre. Without a configuration the interval is
  // the 10.0 passed to setupRemoteCommands; with one it is that configuration's skipDuration, even
  // when that is 0.
  struct Case {
    const char* what;
    std::optional<Meta_PlayerConfigOptions> config;
    std::vector<float> rates;
    bool rateEnabled;
    // Enabled: skip forward, skip backward, position, rate.
    std::vector<bool> enabled;
    double interval;
  };
  const Case cases[] = {
      {"no configuration: the default interval",
       std::nullopt,
       {1, 2},
       true,
       {true, true, true, true},
       10.0},
      {"a skip duration of 0 is used as it is",
       config(true, true, true, 0),
       {1, 2},
       true,
       {true, true, true, true},
       0.0},
      {"no forward skip, no progress bar",
       config(false, true, false, 30),
       {1, 2},
       true,
       {false, true, false, true},
       30.0},
      {"no backward skip",
       config(true, false, true, 5),
       {1, 2},
       true,
       {true, false, true, true},
       5.0},
      {"one speed: the rate command is off with that rate",
       std::nullopt,
       {1.5f},
       false,
       {true, true, true, false},
       10.0},
      {"no speeds", std::nullopt, {}, false, {true, true, true, false}, 10.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Flags, intervals and rates stay in the centre after a model is gone, so each case needs a
    // new centre. Without it a case could pass on values left by the one before.
    platform::Launch::relaunchForTesting();
    auto delegate = std::make_shared<IdleDelegate>();
    MPMediaUtilityViewModel model(delegate);
    model.setupRemoteCommands(c.config, 10.0);
    model.setupPlaybackRateCommand(speeds(c.rates), c.rateEnabled);
    const auto& center = MPRemoteCommandCenter::shared();
    // Same order as Case::enabled: skip forward, skip backward, position, rate.
    std::vector<bool> enabled{center.skipForwardCommand()->isEnabled(),
                              center.skipBackwardCommand()->isEnabled(),
                              center.changePlaybackPositionCommand()->isEnabled(),
                              center.changePlaybackRateCommand()->isEnabled()};
    EXPECT_EQ(enabled, c.enabled);
    // The interval is expected even on a skip command that is switched off: with showForward false
    // and a duration of 30, skip forward is disabled and still lists 30.
    EXPECT_EQ(center.skipForwardCommand()->preferredIntervals(), std::vector<double>{c.interval});
    EXPECT_EQ(center.skipBackwardCommand()->preferredIntervals(), std::vector<double>{c.interval});
    // The rates are handed over even when the command is off: {1.5} with rateEnabled false leaves
    // it disabled but listing 1.5.
    EXPECT_EQ(center.changePlaybackRateCommand()->supportedPlaybackRates(), c.rates);
    // A disabled command keeps its target.
    for (const auto& command :
         {center.playCommand(), center.pauseCommand(),
          std::shared_ptr<platform::MPRemoteCommand>(center.skipForwardCommand()),
          std::shared_ptr<platform::MPRemoteCommand>(center.skipBackwardCommand()),
          center.changePlaybackPositionCommand(),
          std::shared_ptr<platform::MPRemoteCommand>(center.changePlaybackRateCommand())}) {
      // Exactly one catches a missing registration as well as a double one. On the new centre
      // nothing else has added a target.
      EXPECT_EQ(command->targetCount(), 1u) << command->name();
    }
    for (const auto& token :
         {model.playCommandHandler(), model.pauseCommandHandler(),
          model.skipForwardCommandHandler(), model.skipBackwardCommandHandler(),
          model.changePlaybackPositionCommandHandler(), model.changePlaybackRateCommandHandler()}) {
      // The model must hold a token for each target it added, as it can withdraw only those it has
      // a token for.
      EXPECT_TRUE(token);
    }
  }
}

// The whole conversation with the centre, from creation to release.
TEST(MPMediaUtilityViewModelCommands, WhatTheCentreIsAskedInOrder) {
  auto delegate = std::make_shared<IdleDelegate>();
  {
    // The inner scope destroys the model before the log is read, so that the removeTarget entries
    // are part of it.
    MPMediaUtilityViewModel model(delegate);
    model.setupRemoteCommands(std::nullopt, 10.0);
    model.setupPlaybackRateCommand(speeds({0.5f, 1}), true);
  }
  // The whole list is compared, so an extra, missing or reordered call fails. The commands that
  // can be configured are first disabled along with the unsupported ones and then enabled one by
  // one, each getting its target last, after its interval or rates are in place.
  EXPECT_EQ(MPRemoteCommandCenter::shared().logForTesting(),
            (std::vector<std::string>{
                "pauseCommand addTarget",
                "playCommand addTarget",
                "stopCommand disabled",
                "nextTrackCommand disabled",
                "previousTrackCommand disabled",
                "changeRepeatModeCommand disabled",
                "changeShuffleModeCommand disabled",
                "seekBackwardCommand disabled",
                "seekForwardCommand disabled",
                "ratingCommand disabled",
                "likeCommand disabled",
                "dislikeCommand disabled",
                "bookmarkCommand disabled",
                "changePlaybackRateCommand disabled",
                "skipBackwardCommand disabled",
                "skipForwardCommand disabled",
                "changePlaybackPositionCommand disabled",
                "skipForwardCommand enabled",
                "skipForwardCommand preferredIntervals [10]",
                "skipForwardCommand addTarget",
                "skipBackwardCommand enabled",
                "skipBackwardCommand preferredIntervals [10]",
                "skipBackwardCommand addTarget",
                "changePlaybackPositionCommand enabled",
                "changePlaybackPositionCommand addTarget",
                "changePlaybackRateCommand enabled",
                "changePlaybackRateCommand supportedPlaybackRates [0.5,1]",
                "changePlaybackRateCommand addTarget",
                "pauseCommand removeTarget",
                "playCommand removeTarget",
                "skipForwardCommand removeTarget",
                "skipBackwardCommand removeTarget",
                "changePlaybackPositionCommand removeTarget",
                "changePlaybackRateCommand removeTarget",
            }));
}

// Release clears the now-playing information and withdraws only the view
// model's own targets: a target of the host on the same commands stays, also
// when the view model was never configured (it holds no token for them).
TEST(MPMediaUtilityViewModelCommands, ReleaseWithdrawsOnlyItsOwnTargets) {
  // The second pass creates and destroys a model that was never set up. Its release must not
  // remove targets wholesale just because it has no tokens.
  for (bool configured : {true, false}) {
    SCOPED_TRACE(configured ? "configured" : "never configured");
    platform::Launch::relaunchForTesting();
    const auto& center = MPRemoteCommandCenter::shared();
    std::vector<std::shared_ptr<platform::MPRemoteCommand>> commands{
        center.playCommand(),
        center.pauseCommand(),
        center.skipForwardCommand(),
        center.skipBackwardCommand(),
        center.changePlaybackPositionCommand(),
        center.changePlaybackRateCommand()};
    // The host registers first, so each command has one target before the model exists and must be
    // back to one after it.
    for (const auto& command : commands) {
      command->addTarget(
          [](const auto&) { return platform::MPRemoteCommandHandlerStatus::success; });
    }
    auto delegate = std::make_shared<IdleDelegate>();
    {
      MPMediaUtilityViewModel model(delegate);
      if (configured) {
        model.setupRemoteCommands(std::nullopt, 10.0);
        // The rate command is set up disabled here, yet it still receives a target of the model
        // that the release has to take away.
        model.setupPlaybackRateCommand(speeds({1}), false);
      }
      MPMediaUtilityViewModel::updateNowPlayingInfo("title", nullptr, {});
      // Makes sure there is something to clear; otherwise the check after the scope would pass
      // without the release doing anything.
      ASSERT_TRUE(platform::MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo());
    }
    // The model was destroyed at the end of the scope above, and that alone must have emptied the
    // information.
    EXPECT_FALSE(platform::MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo());
    for (const auto& command : commands) {
      EXPECT_EQ(command->targetCount(), 1u) << command->name();
      // Sending yields one status per target, so this shows that the remaining target still
      // answers and is not merely counted.
      EXPECT_EQ(command->sendForTesting().size(), 1u) << command->name();
    }
  }
}

// The screen makes a view model at its creation and replaces it for each
// item; the first one's release must leave the host's targets alone.
TEST(MPMediaUtilityViewModelCommands, TheScreensFirstBridgeLeavesAHostTargetInPlace) {
  // Creating the screen already creates its first view model, before the host adds its target
  // below. The order matters: that model must be released with the host's target in place.
  auto screen = PlayerViewController::make();
  auto skipForward = MPRemoteCommandCenter::shared().skipForwardCommand();
  int hostSkips = 0;
  skipForward->addTarget([&](const auto&) {
    ++hostSkips;
    return platform::MPRemoteCommandHandlerStatus::success;
  });
  // The file need not exist. The setup only needs an item to replace the view model; nothing here
  // waits for playback.
  auto item = platform::AVPlayerItem::make(
      platform::AVURLAsset::make(platform::URL::fileURLWithPath("/nonexistent/master.m3u8")));
  screen->setup(item, platform::AVPlayer::make(), makeAsset(), std::nullopt, nullptr, nullptr);
  // Two targets are the host's and the one of the view model that the setup made. One would mean
  // that the first model's release took the host's along, or that the new one did not register.
  EXPECT_EQ(skipForward->targetCount(), 2u);
  skipForward->sendForTesting();
  EXPECT_EQ(hostSkips, 1);
}

}  // namespace
}  // namespace orvu::screentest
