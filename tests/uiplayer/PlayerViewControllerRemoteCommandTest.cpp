/*
 * Checks how the screen carries out remote commands: skips and seeks tell the host, hide the
 * controls, pause, seek once and resume at the selected speed when the seek completes, while a
 * rate change only sets the rate. Most tests start from readyItem(), which leaves a five-minute
 * item playing, and pauseAt(), which gives the skips a known starting point. The remaining cases
 * take away the item or the overlay, or let the seek complete off the main queue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Clipping.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::CMTime;

// Returns the item for the test that changes where its seeks complete. Autoplay has already
// started by then, which is why the tests pause before they measure.
std::shared_ptr<platform::AVPlayerItem> readyItem(ObservedScreen& f) {
  auto item = f.makeItem(kFiveMinutes);
  f.attach(item);
  f.waitReady();
  return item;
}

// Pauses the player at `seconds`.
void pauseAt(ObservedScreen& f, double seconds) {
  // Waits for the seek to complete, so that it cannot finish in the middle of the command under
  // test.
  f.player->pause();
  bool done = false;
  f.player->seek(platform::CMTimeMakeWithSeconds(seconds, 1000), [&](bool) { done = true; });
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return done; }));
}

TEST(PlayerViewControllerRemoteCommand, SeeksPauseThenPlayAtTheSelectedSpeed) {
  struct Case {
    const char* what;
    RemoteCommandAction action;
    bool clipped;  // a clipped 30 to 90 s window
    double lands;
    std::string host;
  };
  // From 100 s: 100 + 15 lands at 115, 100 - 150 is held at 0, and 400 is held at the item's end,
  // 300. The host still hears the requested 400. A clipped window does not limit the target: 10
  // stays 10 although the window starts at 30.
  const Case cases[] = {
      {"skip forward", RemoteCommandAction::skipForward(15), false, 115,
       "didTapForwardFor video-1"},
      {"skip back past the start", RemoteCommandAction::skipBackward(150), false, 0,
       "didTapBackwardFor video-1"},
      {"a position past the end", RemoteCommandAction::seek(400), false, 300,
       "didSeekFor video-1 400"},
      {"a position before a clipped window", RemoteCommandAction::seek(10), true, 10,
       "didSeekFor video-1 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObservedScreen f;
    auto host = std::make_shared<RecordingHost>();
    f.screen->delegate = host;
    readyItem(f);
    f.setSpeeds({1.0f, 1.5f}, 1);
    if (c.clipped) f.screen->setClipping(std::make_shared<Clipping>(std::nullopt, 30, 90, true));
    pauseAt(f, 100);
    f.screen->playerControl->setControlsVisible(true, false);
    // A leftover pending seek, which has to be gone once the command's own seek completes.
    f.screen->pendingSeekTime = 42;
    host->calls.clear();
    // Setting up has already made seeks, so the command must add exactly one to this count.
    auto seeks = f.player->seekRequestsForTesting().size();

    f.screen->handleRemoteCommand(c.action);
    EXPECT_EQ(host->calls, std::vector<std::string>{c.host});
    EXPECT_FALSE(f.controlsShown());
    auto requests = f.player->seekRequestsForTesting();
    ASSERT_EQ(requests.size(), seeks + 1);
    EXPECT_DOUBLE_EQ(requests.back().time.seconds(), c.lands);
    EXPECT_EQ(requests.back().toleranceBefore, CMTime::positiveInfinity());
    EXPECT_EQ(requests.back().toleranceAfter, CMTime::positiveInfinity());
    // Still paused right after the command; only the seek's completion, which needs the main
    // queue, starts playback at 1.5.
    EXPECT_EQ(f.player->rate(), 0.0f);
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return f.player->rate() == 1.5f; }));
    EXPECT_EQ(f.screen->scrubbingPlayer()->rate(), 1.5f);
    EXPECT_TRUE(f.playSelected());
    EXPECT_FALSE(f.screen->pendingSeekTime);
    EXPECT_DOUBLE_EQ(f.player->currentTime().seconds(), c.lands);
  }
}

// The host hears each command even when there is nothing to seek in.
TEST(PlayerViewControllerRemoteCommand, WithoutAnItemOnlyTheHostHears) {
  ObservedScreen f;
  auto host = std::make_shared<RecordingHost>();
  f.screen->delegate = host;
  for (const auto& action : {RemoteCommandAction::skipForward(10),
                             RemoteCommandAction::skipBackward(10), RemoteCommandAction::seek(7)}) {
    f.screen->handleRemoteCommand(action);
  }
  EXPECT_EQ(host->calls,
            (std::vector<std::string>{"didTapForwardFor video-1", "didTapBackwardFor video-1",
                                      "didSeekFor video-1 7"}));
  EXPECT_TRUE(f.player->seekRequestsForTesting().empty());
}

// A rate change neither seeks nor hides the controls, and the host gets no tap or seek call.
TEST(PlayerViewControllerRemoteCommand, ARateOnlySetsTheRate) {
  ObservedScreen f;
  readyItem(f);
  auto host = std::make_shared<RecordingHost>();
  f.screen->delegate = host;
  f.screen->playerControl->setControlsVisible(true, false);
  auto seeks = f.player->seekRequestsForTesting().size();
  f.screen->handleRemoteCommand(RemoteCommandAction::changeRate(1.25f));
  EXPECT_EQ(f.player->rate(), 1.25f);
  EXPECT_EQ(f.player->seekRequestsForTesting().size(), seeks);
  EXPECT_TRUE(f.controlsShown());
  EXPECT_TRUE(host->named("didTap").empty());
  EXPECT_TRUE(host->named("didSeekFor").empty());
}

// The screen was never shown, so it has no overlay. Unlike the case without an item, even the host
// hears nothing.
TEST(PlayerViewControllerRemoteCommand, NothingHappensWithoutTheOverlay) {
  ObservedScreen f(/*present=*/false);
  auto host = std::make_shared<RecordingHost>();
  f.screen->delegate = host;
  // The player does have an item, so the absent overlay alone explains why nothing happens.
  f.player->replaceCurrentItem(f.makeItem(kFiveMinutes));
  for (const auto& action : {RemoteCommandAction::skipForward(10), RemoteCommandAction::seek(7),
                             RemoteCommandAction::changeRate(2.0f)}) {
    f.screen->handleRemoteCommand(action);
  }
  EXPECT_TRUE(host->calls.empty());
  EXPECT_TRUE(f.player->seekRequestsForTesting().empty());
  EXPECT_EQ(f.player->rate(), 0.0f);
}

TEST(PlayerViewControllerRemoteCommand, ACompletionOffTheMainQueueResumesOnIt) {
  ObservedScreen f;
  auto item = readyItem(f);
  pauseAt(f, 100);
  // From here on the item's seeks complete on a queue of their own instead of the main one.
  item->setSeekCompletionQueueForTesting(platform::DispatchQueue::make("test.seeks"));
  // Overlay work off the main queue would end the process here.
  f.screen->handleRemoteCommand(RemoteCommandAction::skipForward(10));
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return f.player->rate() == 1.0f; }));
  EXPECT_TRUE(f.playSelected());
  EXPECT_TRUE(testsupport::pumpMainUntil(
      [&] { return !f.screen->scrubbingPlayer()->seekRequestsForTesting().empty(); }));
  // The scrubbing player follows to the same target, 100 + 10.
  EXPECT_DOUBLE_EQ(f.screen->scrubbingPlayer()->seekRequestsForTesting().back().time.seconds(),
                   110);

  // A completion handed over directly from another thread moves too.
  f.player->pause();
  // Paused again above, so a rate of 1.0 can only come from this second completion. Its target of
  // 120 also tells it apart from the earlier 110.
  auto other = platform::DispatchQueue::make("test.completion");
  other->async([screen = f.screen] { screen->completeSeek(true, nullptr, CMTime(120, 1), true); });
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return f.player->rate() == 1.0f; }));
  EXPECT_DOUBLE_EQ(f.screen->scrubbingPlayer()->seekRequestsForTesting().back().time.seconds(),
                   120);
}

}  // namespace
}  // namespace orvu::screentest
