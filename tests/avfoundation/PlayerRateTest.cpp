// The player's rate: the knob that clamps or refuses rates, handlers that
// re-observe the rate while it is being delivered, and the time-control
// status with its reason for waiting.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ReadyPlayer.hpp"

using namespace platform;
using mediatest::ReadyPlayer;
using Status = AVPlayer::TimeControlStatus;

TEST(AVPlayerRate, TheFilterClampsOrRefusesRequestedRates) {
  struct Case {
    const char* name;
    AVPlayer::RateFilter filter;
    std::vector<float> requests;
    std::vector<float> announced;  // what rate observers hear
    float finalRate;
  };
  auto clampTo2 = [](float r) -> std::optional<float> { return std::min(r, 2.0f); };
  auto refuseOver2 = [](float r) -> std::optional<float> {
    if (r > 2.0f) return std::nullopt;
    return r;
  };
  const Case cases[] = {
      {"no filter", nullptr, {1.5f, 3.0f}, {1.5f, 3.0f}, 3.0f},
      {"clamped", clampTo2, {1.5f, 3.0f, 2.5f}, {1.5f, 2.0f}, 2.0f},
      {"refused", refuseOver2, {1.5f, 3.0f}, {1.5f}, 1.5f},
      {"refused pause",
       [](float r) -> std::optional<float> {
         if (r == 0) return std::nullopt;
         return r;
       },
       {1.0f, 0.0f},
       {1.0f},
       1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadyPlayer p;
    p.player->setRateFilterForTesting(c.filter);
    std::vector<float> announced;
    auto token = p.player->observeRate(
        {.newValue = true}, [&](const auto& change) { announced.push_back(*change.newValue); });
    for (float rate : c.requests) p.player->playImmediately(rate);
    EXPECT_EQ(announced, c.announced);
    EXPECT_EQ(p.player->rate(), c.finalRate);
    p.clock.advance(1);
    EXPECT_NEAR(p.now(), c.finalRate, 1e-6);  // time runs at the rate taken
  }
}

// A handler that snaps the rate to the nearest of a few speeds: when the
// rate differs, it stops observing, sets the speed and observes again with
// the initial value, which runs it once more from inside the delivery.
TEST(AVPlayerRate, AHandlerThatReObservesItselfDuringDeliveryWorks) {
  ReadyPlayer p;
  const std::vector<float> speeds = {1.0f, 1.5f, 2.0f};
  std::vector<float> heard;
  Observation observation;
  std::function<void(const ObservedChange<float>&)> snap =
      [&](const ObservedChange<float>& change) {
        float rate = change.newValue.value_or(p.player->rate());
        heard.push_back(rate);
        if (rate == 0) return;
        float nearest = *std::min_element(speeds.begin(), speeds.end(), [&](float a, float b) {
          return std::fabs(a - rate) < std::fabs(b - rate);
        });
        if (nearest == rate) return;
        observation.invalidate();
        p.player->setRate(nearest);
        observation = p.player->observeRate({.initial = true, .newValue = true}, snap);
      };
  observation = p.player->observeRate({.initial = true, .newValue = true}, snap);
  p.player->setRate(1.3f);
  EXPECT_EQ(heard, (std::vector<float>{0.0f, 1.3f, 1.5f}));
  EXPECT_EQ(p.player->rate(), 1.5f);

  // Exactly one observation is left, and it still works.
  heard.clear();
  p.player->setRate(2.2f);
  EXPECT_EQ(heard, (std::vector<float>{2.2f, 2.0f}));
  EXPECT_EQ(p.player->rate(), 2.0f);
}

TEST(AVPlayerRate, TimeControlStatusAndTheReasonForWaitingChangeTogether) {
  ReadyPlayer p;
  struct Seen {
    Status status;
    std::optional<AVPlayerWaitingReason> reason;
    bool likelyToKeepUp;
  };
  std::vector<Seen> seen;
  auto token = p.player->observeTimeControlStatus({.newValue = true}, [&](const auto& change) {
    seen.push_back(
        {*change.newValue, p.player->reasonForWaitingToPlay(), p.item->isPlaybackLikelyToKeepUp()});
  });
  struct Step {
    const char* name;
    std::function<void()> act;
    Status status;
    std::optional<AVPlayerWaitingReason> reason;
    bool likelyToKeepUp;
  };
  const Step steps[] = {
      {"play", [&] { p.player->play(); }, Status::playing, std::nullopt, true},
      {"stall", [&] { p.item->setStalledForTesting(true); }, Status::waitingToPlayAtSpecifiedRate,
       AVPlayerWaitingToMinimizeStallsReason, false},
      {"scripted reason",
       [&] {
         p.player->setReasonForWaitingToPlayForTesting(
             AVPlayerWaitingWhileEvaluatingBufferingRateReason);
       },
       Status::waitingToPlayAtSpecifiedRate, AVPlayerWaitingWhileEvaluatingBufferingRateReason,
       false},
      {"pause", [&] { p.player->pause(); }, Status::paused, std::nullopt, false},
      {"unstall and play",
       [&] {
         p.item->setStalledForTesting(false);
         p.player->playImmediately(1.25f);
       },
       Status::playing, std::nullopt, true},
      {"no item", [&] { p.player->replaceCurrentItem(nullptr); },
       Status::waitingToPlayAtSpecifiedRate, AVPlayerWaitingWithNoItemToPlayReason, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    seen.clear();
    step.act();
    EXPECT_EQ(p.player->timeControlStatus(), step.status);
    EXPECT_EQ(p.player->reasonForWaitingToPlay(), step.reason);
    if (seen.empty()) continue;  // the status did not change
    // What the observer read while the change was delivered.
    EXPECT_EQ(seen.back().status, step.status);
    EXPECT_EQ(seen.back().reason, step.reason);
    if (p.player->currentItem()) {
      EXPECT_EQ(seen.back().likelyToKeepUp, step.likelyToKeepUp);
    }
  }
}
