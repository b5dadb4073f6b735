/*
 * Sends remote command events through the command centre and checks what reaches the screen:
 * players, play button, speed selection and the host's callbacks. Small builders make a Send, a
 * function that delivers one event to a given centre, so that tables can describe events before
 * the centre of their case exists. RemoteScreen supplies a known paused state and turns the
 * outcome into one comparable string. Further tests cover what happens after a seek lands, and
 * events that arrive when the bridge or its delegate is already gone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModel.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"
#include "tests/uiplayer/ControlAnswersFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::MPChangePlaybackPositionCommandEvent;
using platform::MPChangePlaybackRateCommandEvent;
using platform::MPRemoteCommandCenter;
using platform::MPRemoteCommandEvent;
using platform::MPSkipIntervalCommandEvent;
using Status = platform::MPRemoteCommandHandlerStatus;
using Send = std::function<std::vector<Status>(const MPRemoteCommandCenter&)>;

// The screen playing a ready 100 s item, paused at 50 s, speeds 1.0 and 1.5
// (selected), its bridge configured without a configuration (skips of 10 s).
struct RemoteScreen : AnswerScreen {
  // Speed index 1 selects 1.5. The recorded host calls and seeks are cleared last, because
  // preparing the screen may itself cause some; what a test then sees comes from its own event.
  RemoteScreen() {
    setSpeeds({1.0f, 1.5f}, 1);
    moveTo(50);
    screen->scrubbingPlayer()->pause();
    screen->playerControl->playBtn.lock()->setSelected(false);
    answers->calls.clear();
    forgetSeeks();
  }
  // Kept out of the constructor so that a test can add its own targets ahead of the bridge's, or
  // leave this screen's bridge unconfigured.
  void configure() const {
    screen->mediaUtilityViewModel->setupRemoteCommands(std::nullopt, 10.0);
    screen->mediaUtilityViewModel->setupPlaybackRateCommand(screen->availablePlaybackSpeeds, true);
  }
  // "statuses | seeks | rate scrubbing-rate | play button | speed | host calls".
  std::string sendAndObserve(const Send& send) {
    // Sends first, then reads the state without pumping the main queue, so the string holds only
    // what happened during the send itself. Statuses print as numbers: 0 is success, 100 is no
    // such content.
    std::ostringstream out;
    for (auto status : send(MPRemoteCommandCenter::shared()))
      out << static_cast<int>(status) << " ";
    out << "| ";
    for (const auto& seek : newSeeks()) out << seek.time.seconds() << " ";
    out << "| " << player->rate() << " " << screen->scrubbingPlayer()->rate() << " | "
        << (playSelected() ? "selected" : "unselected") << " |";
    for (float speed : selectedRates()) out << " speed " << speed << " |";
    for (const auto& call : answers->calls) out << " " << call;
    return out.str();
  }
};

// With fromPlayCommand the event still goes to the skip command's target but names the play
// command as its sender, which tests the handler's check of where an event came from.
Send skip(bool forward, double interval, bool fromPlayCommand = false) {
  // Captures by value, as the returned function runs long after the parameters are gone.
  return [=](const MPRemoteCommandCenter& c) {
    auto target = forward ? c.skipForwardCommand() : c.skipBackwardCommand();
    // The type is spelled out because the two branches give pointers to different command classes,
    // which need their common base.
    std::shared_ptr<platform::MPRemoteCommand> sender =
        fromPlayCommand ? c.playCommand() : std::shared_ptr<platform::MPRemoteCommand>(target);
    return target->sendForTesting(MPSkipIntervalCommandEvent(sender, interval));
  };
}
Send position(double seconds) {
  return [=](const MPRemoteCommandCenter& c) {
    return c.changePlaybackPositionCommand()->sendForTesting(
        MPChangePlaybackPositionCommandEvent(c.changePlaybackPositionCommand(), seconds));
  };
}
Send rate(float value) {
  return [=](const MPRemoteCommandCenter& c) {
    return c.changePlaybackRateCommand()->sendForTesting(
        MPChangePlaybackRateCommandEvent(c.changePlaybackRateCommand(), value));
  };
}
// Sends without a specific event, so a handler that needs an interval or a position gets none. It
// takes a plain function pointer, which the captureless lambdas of the table convert to.
Send plain(std::shared_ptr<platform::MPRemoteCommand> (*command)(const MPRemoteCommandCenter&)) {
  return [command](const MPRemoteCommandCenter& c) { return command(c)->sendForTesting(); };
}

TEST(MPMediaUtilityViewModelHandlers, ThroughTheCommandCentreToTheScreen) {
  struct Case {
    const char* what;
    bool playing;
    Send send;
    std::string seen;
  };
  // Seeks start from 50 s. Skip forward is sent 30 but lands at 60, as it uses the configured 10;
  // skip backward is sent 20 and lands at 30, using the event's own interval. With a foreign
  // sender the skip is still carried out and reported to the host, and only the status changes to
  // 100. Pause stops the player and leaves the scrubbing player's rate at 1.5.
  const Case cases[] = {
      {"play: both players at the selected speed", false,
       plain([](const auto& c) { return c.playCommand(); }),
       "0 | | 1.5 1.5 | selected | speed 1.5 |"},
      {"pause", true, plain([](const auto& c) { return c.pauseCommand(); }),
       "0 | | 0 1.5 | unselected | speed 1.5 |"},
      {"skip forward by the configured interval", false, skip(true, 30),
       "0 | 60 | 0 0 | unselected | speed 1.5 | forward video-1"},
      {"skip forward from another command: done, but no such content", false, skip(true, 30, true),
       "100 | 60 | 0 0 | unselected | speed 1.5 | forward video-1"},
      {"skip backward by the event's interval", false, skip(false, 20),
       "0 | 30 | 0 0 | unselected | speed 1.5 | backward video-1"},
      {"skip backward from another command", false, skip(false, 20, true),
       "100 | 30 | 0 0 | unselected | speed 1.5 | backward video-1"},
      {"a plain event on skip backward does nothing", false, plain([](const auto& c) {
         // The cast to the base pointer makes the lambda's return type match the function pointer
         // that plain() takes.
         return std::shared_ptr<platform::MPRemoteCommand>(c.skipBackwardCommand());
       }),
       "100 | | 0 0 | unselected | speed 1.5 |"},
      {"a position", false, position(70),
       "0 | 70 | 0 0 | unselected | speed 1.5 | seek video-1 70"},
      {"a plain event on the position command does nothing", false,
       plain([](const auto& c) { return c.changePlaybackPositionCommand(); }),
       "100 | | 0 0 | unselected | speed 1.5 |"},
      // The screen's rate observer then selects the nearest speed row.
      {"a rate", false, rate(1.0f), "0 | | 1 1 | unselected | speed 1 |"},
      {"a position event on the rate command does nothing", false,
       [](const MPRemoteCommandCenter& c) {
         // The right command with the wrong class of event: the 3 must not be taken as a rate.
         return c.changePlaybackRateCommand()->sendForTesting(
             MPChangePlaybackPositionCommandEvent(c.changePlaybackRateCommand(), 3));
       },
       "100 | | 0 0 | unselected | speed 1.5 |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh command centre: the screens of earlier cases linger.
    platform::Launch::relaunchForTesting();
    RemoteScreen f;
    f.configure();
    // A single target means that only this screen's bridge answers, hence the single status at the
    // start of each expected string.
    ASSERT_EQ(MPRemoteCommandCenter::shared().playCommand()->targetCount(), 1u);
    if (c.playing) {
      // The fixture starts paused, so the pause case needs a playing state first; otherwise its
      // result would already hold before the event.
      f.player->setRate(1.5f);
      f.overlay().playBtn.lock()->setSelected(true);
    }
    EXPECT_EQ(f.sendAndObserve(c.send), c.seen);
  }
}

// A remote seek while paused lands, then plays at the selected speed; the
// host hears the position as it was asked.
TEST(MPMediaUtilityViewModelHandlers, ARemoteSeekWhilePausedLandsAndPlays) {
  // Skip forward lands at 50 + 10 = 60. A position of 400 on the 100 s item is limited to 100 for
  // the seek, while the host is still told 400.
  struct Case {
    const char* what;
    Send send;
    double lands;
    std::string host;
  };
  const Case cases[] = {
      {"skip forward", skip(true, 10), 60, "forward video-1"},
      {"a position past the end", position(400), 100, "seek video-1 400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh command centre: the screens of earlier cases linger.
    platform::Launch::relaunchForTesting();
    RemoteScreen f;
    f.configure();
    c.send(MPRemoteCommandCenter::shared());
    auto seeks = f.newSeeks();
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks[0].time.seconds(), c.lands);
    EXPECT_EQ(f.answers->calls, std::vector<std::string>{c.host});
    // Playing starts only after the seek has landed, which needs the main queue to run. The table
    // test above does not pump and so sees the button unselected after the same kind of skip.
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return f.playSelected(); }));
    EXPECT_DOUBLE_EQ(f.player->currentTime().seconds(), c.lands);
  }
}

// Position and rate events that reach a handler whose view model or
// delegate is gone answer success and change nothing.
TEST(MPMediaUtilityViewModelHandlers, PositionAndRateOnceTheBridgeOrTheScreenIsGone) {
  struct Case {
    const char* what;
    bool bridgeGone;  // else: its delegate is gone
    Send send;
  };
  const Case cases[] = {
      {"position, bridge gone", true, position(70)},
      {"rate, bridge gone", true, rate(2.0f)},
      {"position, screen gone", false, position(70)},
      {"rate, screen gone", false, rate(2.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh command centre: the screens of earlier cases linger.
    platform::Launch::relaunchForTesting();
    RemoteScreen f;
    std::shared_ptr<MPMediaUtilityViewModel> bridge;
    const auto& center = MPRemoteCommandCenter::shared();
    // One status per target that receives the event; the bridge-gone case adds its own extra
    // target and so expects two.
    std::vector<Status> expected{Status::success};
    if (c.bridgeGone) {
      // A target ahead of the bridge's releases it while the event is sent.
      for (const auto& command :
           {center.changePlaybackPositionCommand(),
            std::shared_ptr<platform::MPRemoteCommand>(center.changePlaybackRateCommand())}) {
        // Runs before the bridge's target, as it was added before configure(), and drops the
        // screen's view model in the middle of the delivery.
        command->addTarget([&f](const MPRemoteCommandEvent&) {
          f.screen->mediaUtilityViewModel = nullptr;
          return Status::success;
        });
      }
      f.configure();
      // The bridge's handler is still called for the event under way and must answer success
      // without its view model.
      expected.push_back(Status::success);
    } else {
      // This screen lives only to the end of the branch, while the bridge is declared outside and
      // survives it, which leaves a live bridge without a delegate. The fixture's own bridge stays
      // unconfigured, so just one target answers.
      auto other = PlayerViewController::make();
      bridge = std::make_shared<MPMediaUtilityViewModel>(other);
      bridge->setupRemoteCommands(std::nullopt, 10.0);
      bridge->setupPlaybackRateCommand(f.screen->availablePlaybackSpeeds, true);
    }
    EXPECT_EQ(c.send(center), expected);
    EXPECT_TRUE(f.newSeeks().empty());
    // Still 0 from the paused start; a rate event that got through would have left 2.
    EXPECT_EQ(f.player->rate(), 0.0f);
  }
}

}  // namespace
}  // namespace orvu::screentest
