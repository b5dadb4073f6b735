/*
 * Checks when the player screen shows its loading indicator and which stalling event it sends. One
 * table drives a single call of updateBufferingState per row: the screen, player and item are set
 * up afresh, forced into the row's state, and the log, the two views and the event payloads are
 * compared afterwards. Whatever setup itself logged or sent is set aside before the call.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/LogCapture.hpp"
#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using nlohmann::json;
using platform::CMTime;

enum class Asset { streaming, offline, none };

// The full payload, sent in rows where the buffer is empty and not full, so those two are fixed.
// Status is 0 when paused, 1 when waiting and 2 when playing.
json bufferStall(bool likely, double buffered, bool evaluating, const std::string& reason,
                 int status) {
  return json{{"isPlaybackLikelyToKeepUp", likely},
              {"isBufferEmpty", true},
              {"isBufferFull", false},
              {"bufferedDuration", buffered},
              {"isEvaluatingBuffering", evaluating},
              {"reasonForWaitingToPlay", reason},
              {"playerTimeCtrlStatus", status}};
}

TEST(PlayerViewControllerBuffering, IndicatorAndStallingEvent) {
  const std::string evaluatingReason = platform::AVPlayerWaitingWhileEvaluatingBufferingRateReason;
  const std::string stallsReason = platform::AVPlayerWaitingToMinimizeStallsReason;
  // The defaults describe a current, streaming item that plays with an empty buffer and is not
  // likely to keep up. A row names only what differs from that.
  struct Case {
    const char* what;
    bool current = true;
    float rate = 1.0f;
    bool stalled = false;  // with a rate: waiting to play
    std::optional<std::string> reason{};
    bool empty = true;
    bool full = false;
    // The payloads expect a buffered duration of 2.0, which is the range's end and not its length
    // of 1.5.
    double rangeStart = 0.5;
    double rangeEnd = 2.0;
    bool likely = false;
    Asset asset = Asset::streaming;
    bool shown = false;
    // Unset means that no event may be sent, even when the indicator shows, as for an item that is
    // not current.
    std::optional<json> payload{};
    std::vector<std::string> debugLines{};
  };
  const std::string debugPrefix = "[orvu] ++++ Buffering debug Message ++++ ";
  // Waiting to minimise stalls sends the reason alone, without the buffer figures. A missing asset
  // is treated like a streaming one, while an offline asset shows and sends nothing.
  std::vector<Case> cases = {
      {.what = "item not current",
       .current = false,
       .shown = true,
       .debugLines = {debugPrefix + "item not found returning"}},
      {.what = "waiting to minimise stalls",
       .stalled = true,
       .shown = true,
       .payload = json{{"reasonForWaitingToPlay", stallsReason}},
       .debugLines = {debugPrefix + "isWaitingToPlay is true"}},
      {.what = "buffer not empty", .empty = false},
      {.what = "buffer full", .full = true},
      {.what = "range ending at 3.5 s", .rangeStart = 1.0, .rangeEnd = 3.5},
      {.what = "playing, not likely",
       .shown = true,
       .payload = bufferStall(false, 2.0, false, "Unknown", 2)},
      {.what = "playing, likely", .likely = true},
      {.what = "paused, not likely",
       .rate = 0.0f,
       .shown = true,
       .payload = bufferStall(false, 2.0, false, "Unknown", 0)},
      {.what = "waiting while evaluating, likely",
       .stalled = true,
       .reason = evaluatingReason,
       .likely = true,
       .shown = true,
       .payload = bufferStall(true, 2.0, true, evaluatingReason, 1)},
      {.what = "offline", .asset = Asset::offline},
      {.what = "no asset",
       .asset = Asset::none,
       .shown = true,
       .payload = bufferStall(false, 2.0, false, "Unknown", 2)},
  };
  // Set before the loop so that it holds for every row; the last argument replaces a value already
  // present.
  setenv("Lumeno_Debug_Logging", "", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObservedScreen f;
    auto item = f.makeItem();
    f.attach(item);
    // The item has to be ready before its state is forced below.
    f.waitReady();
    f.asset->setIsStreaming(c.asset == Asset::streaming);
    if (c.asset == Asset::none) f.screen->assetResource.reset();
    f.player->setReasonForWaitingToPlayForTesting(c.reason);
    item->setStalledForTesting(c.stalled);
    f.player->setRate(c.rate);
    item->setPlaybackBufferEmptyForTesting(c.empty);
    item->setPlaybackBufferFullForTesting(c.full);
    item->setPlaybackLikelyToKeepUpForTesting(c.likely);
    // Start and duration in tenths of a second: 0.5 to 2.0 becomes 5/10 and 15/10. The table's
    // values are multiples of 0.5, so the cast loses nothing.
    item->setLoadedTimeRangesForTesting(
        {{CMTime(static_cast<std::int64_t>(c.rangeStart * 10), 10),
          CMTime(static_cast<std::int64_t>((c.rangeEnd - c.rangeStart) * 10), 10)}});
    // Reading the payloads here discards those from setup, so the later read holds only what the
    // call sent.
    f.stallingPayloads();
    // An item the player was never given, for the row that is not current.
    auto other = f.makeItem();

    // Capture starts after setup, since the lines are compared whole.
    testsupport::LogCapture log;
    f.screen->updateBufferingState(c.current ? item : other, f.player);
    EXPECT_EQ(log.lines(), c.debugLines);
    EXPECT_EQ(!f.screen->playerControl->loadingIndicator.lock()->isHidden(), c.shown);
    // The play button and the indicator are never shown together.
    EXPECT_EQ(!f.screen->playerControl->playBtn.lock()->isHidden(), !c.shown);
    auto payloads = f.stallingPayloads();
    if (c.payload) {
      EXPECT_EQ(payloads, std::vector<json>{*c.payload});
    } else {
      EXPECT_EQ(payloads, std::vector<json>{});
    }
  }
}

}  // namespace
}  // namespace orvu::screentest
