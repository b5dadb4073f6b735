#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {
namespace {

TEST(PlayerViewControllerRate, SnapsThePlayerToTheNearestRow) {
  struct Case {
    const char* what;
    float playerRate;
    std::optional<float> playerMaximum;  // a player that clamps to this rate
    float settledRate;
    std::vector<float> selected;
    std::vector<float> hostHears;  // what the host is told after the change
  };
  const Case cases[] = {
      {"between rows", 1.3f, std::nullopt, 1.25f, {1.25f}, {1.25f, 1.25f}},
      {"midway: the earlier row", 1.375f, std::nullopt, 1.25f, {1.25f}, {1.25f, 1.25f}},
      {"on a row", 1.5f, std::nullopt, 1.5f, {1.5f}, {1.5f}},
      {"pause", 0.0f, std::nullopt, 0.0f, {1.0f}, {0.0f}},
      // The player keeps 1.2 whatever is asked above it: one retry, then the
      // host hears the rate the player has.
      {"a clamping player", 1.5f, 1.2f, 1.2f, {1.25f}, {1.25f, 1.2f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObservedScreen f;
    f.setSpeeds({1.0f, 1.25f, 1.5f}, 0);
    if (c.playerMaximum) {
      f.player->setRateFilterForTesting(
          [max = *c.playerMaximum](float requested) { return std::min(requested, max); });
    }
    f.attach(f.makeItem());
    f.waitReady();
    auto heard = f.host->rates.size();

    f.player->setRate(c.playerRate);
    EXPECT_EQ(f.player->rate(), c.settledRate);
    EXPECT_EQ(f.selectedRates(), c.selected);
    EXPECT_EQ(std::vector<float>(f.host->rates.begin() + heard, f.host->rates.end()), c.hostHears);
    if (c.playerRate > 0) {
      EXPECT_EQ(f.screen->scrubbingPlayer()->rate(), c.selected.front());
    }
    EXPECT_TRUE(f.screen->playerRateObserver->isValid());
  }
}

}  // namespace
}  // namespace orvu::screentest
