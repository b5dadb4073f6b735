/*
 * Checks remote commands and the centre that hands them out. A test adds targets to a command,
 * keeps the returned tokens where it needs them, sends an event with sendForTesting, and compares
 * what the handlers noted with the statuses that came back. Requests made of the commands go to a
 * log on their centre, which a static function switches on and off. shared() gives the same centre
 * until a relaunch, so what is changed there lasts beyond one test; tests that need a fresh start
 * build their own centre.
 */
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

using Status = MPRemoteCommandHandlerStatus;

// A handler that notes `name` and answers `status`.
MPRemoteCommand::Handler noting(std::vector<std::string>& seen, std::string name, Status status) {
  // seen is held by reference and must outlive the sends; name and status are copied because the
  // parameters end with this call.
  return [&seen, name, status](const MPRemoteCommandEvent&) {
    seen.push_back(name);
    return status;
  };
}

TEST(MPRemoteCommand, RemovingByTokenOrAll) {
  struct Case {
    const char* what;
    std::optional<int> remove;  // index of the token; none: no token
    bool unknownToken;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"the middle one", 1, false, {"a", "c"}},
      {"the first one", 0, false, {"b", "c"}},
      {"no token removes every target", std::nullopt, false, {}},
      {"a token of another command removes nothing", 0, true, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MPRemoteCommandCenter centre;
    auto command = centre.skipForwardCommand();
    std::vector<std::string> seen;
    std::vector<MPRemoteCommand::Target> tokens;
    for (const char* name : {"a", "b", "c"})
      tokens.push_back(command->addTarget(noting(seen, name, Status::success)));
    std::optional<MPRemoteCommand::Target> token;
    // An empty token removes every target, so the case without an index leaves it unset. In the
    // last case index 0 is overwritten by a token from another centre: if tokens were merely
    // counted per command, it would equal tokens[0] and "a" would go.
    if (c.remove) token = tokens[*c.remove];
    // The first token of a command of a fresh centre.
    if (c.unknownToken) token = MPRemoteCommandCenter().stopCommand()->addTarget(nullptr);
    command->removeTarget(token);
    EXPECT_EQ(command->targetCount(), c.left.size());
    // Sending shows which targets are left, and in what order, where the count alone would not:
    // removing index 1 must leave "a" and "c".
    command->sendForTesting();
    EXPECT_EQ(seen, c.left);
  }
}

TEST(MPRemoteCommand, SendsToEveryTargetInOrderAndCollectsStatuses) {
  MPRemoteCommandCenter centre;
  auto command = centre.pauseCommand();
  std::vector<std::string> seen;
  command->addTarget(noting(seen, "first", Status::noSuchContent));
  command->addTarget(noting(seen, "second", Status::success));
  // Statuses stand in the order the targets were added, and the first one's noSuchContent does not
  // keep the second from being called.
  EXPECT_EQ(command->sendForTesting(),
            (std::vector<Status>{Status::noSuchContent, Status::success}));
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  // The targets belong to the pause command alone, so play has nobody to ask and returns no
  // status.
  EXPECT_TRUE(centre.playCommand()->sendForTesting().empty());
}

TEST(MPRemoteCommand, AHandlerMayRemoveItsOwnTargetWhileItRuns) {
  MPRemoteCommandCenter centre;
  auto command = centre.playCommand();
  // Declared apart from the assignment because the handler refers to it: it is filled when
  // addTarget returns, before the send that runs the handler.
  std::optional<MPRemoteCommand::Target> token;
  token = command->addTarget([&](const MPRemoteCommandEvent&) {
    command->removeTarget(token);
    return Status::success;
  });
  // The running call's status is still collected although its target was removed meanwhile; the
  // next send finds no target.
  EXPECT_EQ(command->sendForTesting().size(), 1u);
  EXPECT_EQ(command->targetCount(), 0u);
  EXPECT_TRUE(command->sendForTesting().empty());
}

TEST(MPRemoteCommand, AnEventCarriesItsKindAndTheCommandThatSentIt) {
  MPRemoteCommandCenter centre;
  std::string seen;
  centre.skipBackwardCommand()->addTarget([&](const MPRemoteCommandEvent& event) {
    // dynamic_cast gives null for a kind the event is not, so only the matching part is added to
    // the command's name, and a plain event adds none.
    auto* skip = dynamic_cast<const MPSkipIntervalCommandEvent*>(&event);
    auto* position = dynamic_cast<const MPChangePlaybackPositionCommandEvent*>(&event);
    auto* rate = dynamic_cast<const MPChangePlaybackRateCommandEvent*>(&event);
    seen = event.command()->name() + (skip ? " skip " + std::to_string(skip->interval()) : "") +
           (position ? " position " + std::to_string(position->positionTime()) : "") +
           (rate ? " rate " + std::to_string(rate->playbackRate()) : "");
    return Status::success;
  });
  struct Case {
    std::shared_ptr<MPRemoteCommandEvent> event;
    std::string seen;
  };
  // Every event is sent through skipBackwardCommand, which has the only target, yet the name noted
  // is that of the command the event was built with: the second one reads "playCommand". to_string
  // writes six decimals, so 7.5 becomes 7.500000.
  const Case cases[] = {
      {std::make_shared<MPSkipIntervalCommandEvent>(centre.skipBackwardCommand(), 7.5),
       "skipBackwardCommand skip 7.500000"},
      {std::make_shared<MPSkipIntervalCommandEvent>(centre.playCommand(), 3),
       "playCommand skip 3.000000"},
      {std::make_shared<MPChangePlaybackPositionCommandEvent>(
           centre.changePlaybackPositionCommand(), 42),
       "changePlaybackPositionCommand position 42.000000"},
      {std::make_shared<MPChangePlaybackRateCommandEvent>(centre.changePlaybackRateCommand(), 1.5f),
       "changePlaybackRateCommand rate 1.500000"},
      {std::make_shared<MPRemoteCommandEvent>(centre.skipBackwardCommand()), "skipBackwardCommand"},
  };
  for (const auto& c : cases) {
    centre.skipBackwardCommand()->sendForTesting(*c.event);
    EXPECT_EQ(seen, c.seen);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<MPSkipIntervalCommand>(
      MPRemoteCommandCenter::shared().skipForwardCommand()));
}

TEST(MPRemoteCommandCenter, LogsWhatIsAskedOfItsCommandsInOrder) {
  MPRemoteCommandCenter centre;
  centre.stopCommand()->setEnabled(false);
  centre.skipForwardCommand()->setPreferredIntervals({10, 0.5});
  // A null handler still makes a target with a token; nothing is sent in this test, so it is not
  // called.
  auto token = centre.likeCommand()->addTarget(nullptr);
  centre.changePlaybackRateCommand()->setSupportedPlaybackRates({0.5f, 2});
  centre.likeCommand()->removeTarget(token);
  centre.likeCommand()->removeTarget(std::nullopt);
  centre.stopCommand()->setEnabled(true);
  // One log serves all commands of the centre, in call order. Removing by token and removing all
  // read differently, and the second is logged even though no target is left by then. Numbers are
  // written short: 10 and 0.5, without trailing zeros.
  EXPECT_EQ(
      centre.logForTesting(),
      (std::vector<std::string>{
          "stopCommand disabled", "skipForwardCommand preferredIntervals [10,0.5]",
          "likeCommand addTarget", "changePlaybackRateCommand supportedPlaybackRates [0.5,2]",
          "likeCommand removeTarget", "likeCommand removeTarget all", "stopCommand enabled"}));
  EXPECT_EQ(centre.skipForwardCommand()->preferredIntervals(), (std::vector<double>{10, 0.5}));
  EXPECT_EQ(centre.changePlaybackRateCommand()->supportedPlaybackRates(),
            (std::vector<float>{0.5f, 2}));
  EXPECT_TRUE(centre.stopCommand()->isEnabled());
}

// Off, the log keeps nothing: the screen sets the commands again and again
// over a long playback.
TEST(MPRemoteCommandCenter, KeepsNoLogWhenOff) {
  MPRemoteCommandCenter::setKeepsLogForTesting(false);
  auto& centre = MPRemoteCommandCenter::shared();
  for (int i = 0; i < 100; ++i) centre.playCommand()->setEnabled(i % 2 == 0);
  // The switch is static, so leaving it off would also silence the logs of later tests.
  MPRemoteCommandCenter::setKeepsLogForTesting(true);
  EXPECT_TRUE(centre.logForTesting().empty());
  // The last round has i = 99, which is odd, so the command ends disabled: the settings took
  // effect although none was logged.
  EXPECT_FALSE(centre.playCommand()->isEnabled());
}

TEST(MPRemoteCommandCenter, EachLaunchStartsWithEnabledCommandsWithoutTargets) {
  auto& first = MPRemoteCommandCenter::shared();
  first.skipForwardCommand()->setEnabled(false);
  // With the command disabled, a target added and both requests logged, the old centre differs
  // from a fresh one in everything checked below.
  first.skipForwardCommand()->addTarget(nullptr);
  EXPECT_EQ(&MPRemoteCommandCenter::shared(), &first);
  // From here on first serves only for its address; the new centre comes from calling shared()
  // again, not from the old reference.
  Launch::relaunchForTesting();
  auto& next = MPRemoteCommandCenter::shared();
  EXPECT_NE(&next, &first);
  EXPECT_TRUE(next.skipForwardCommand()->isEnabled());
  EXPECT_EQ(next.skipForwardCommand()->targetCount(), 0u);
  EXPECT_TRUE(next.logForTesting().empty());
}

}  // namespace
}  // namespace platform
