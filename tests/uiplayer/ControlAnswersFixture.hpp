#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "tests/support/ViewerGestures.hpp"
#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {

// Records the host callbacks of the overlay's answers as "name videoId" and,
// for a seek, " to".
class AnswerHost : public OrvuPlayerViewControllerDelegate {
 public:
  std::vector<std::string> calls;

  bool didTapPlayFor(const std::string& id) override { return note("play " + id); }
  bool didTapPauseFor(const std::string& id) override { return note("pause " + id); }
  bool didTapForwardFor(const std::string& id) override { return note("forward " + id); }
  bool didTapBackwardFor(const std::string& id) override { return note("backward " + id); }
  bool didTapPipFor(const std::string& id) override { return note("pip " + id); }
  bool didTapAirplayFor(const std::string& id) override { return note("airplay " + id); }
  bool didTapCloseFor(const std::string& id) override { return note("close " + id); }
  bool didTapEnterFullScreenFor(const std::string& id) override {
    return note("enterFullScreen " + id);
  }
  bool didTapExitFullScreenFor(const std::string& id) override {
    return note("exitFullScreen " + id);
  }
  bool didSeekFor(const std::string& id, double to) override {
    std::ostringstream text;
    text << "seek " << id << " " << to;
    return note(text.str());
  }

 private:
  bool note(std::string call) {
    calls.push_back(std::move(call));
    return true;
  }
};

// The observed screen with an answer host, playing a 100 s item that is
// ready, paused at `at` seconds.
struct AnswerScreen : ObservedScreen {
  std::shared_ptr<AnswerHost> answers = std::make_shared<AnswerHost>();
  std::shared_ptr<platform::AVPlayerItem> item;

  explicit AnswerScreen(bool withItem = true) {
    screen->delegate = answers;
    // The manager is shared by the cases of one test.
    AssetPlaybackManager::shared()->clippingsConfig = nullptr;
    if (!withItem) return;
    item = makeItem(kHundredSeconds);
    attach(item);
    waitReady();
  }
  PlayerControlsView& overlay() const { return *screen->playerControl; }

  void moveTo(double at) {
    player->pause();
    bool done = false;
    player->seek(platform::CMTimeMakeWithSeconds(at, 1000), [&](bool) { done = true; });
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return done; }));
  }
  // A window on both the screen and the playback manager.
  std::shared_ptr<Clipping> clip(std::uint64_t start, std::uint64_t end, bool clipped) {
    auto window = std::make_shared<Clipping>(std::nullopt, start, end, clipped);
    screen->setClipping(window);
    AssetPlaybackManager::shared()->clippingsConfig = window;
    return window;
  }
  // The seeks the player was asked for since the last call.
  std::vector<platform::AVPlayer::SeekRequest> newSeeks() {
    auto all = player->seekRequestsForTesting();
    std::vector<platform::AVPlayer::SeekRequest> fresh(all.begin() + seen_, all.end());
    seen_ = all.size();
    return fresh;
  }
  void forgetSeeks() { newSeeks(); }

 private:
  std::size_t seen_ = 0;
};

inline void tap(const std::weak_ptr<platform::UIButton>& button) {
  ASSERT_TRUE(testsupport::tap(button.lock()));
}

// A double tap in the middle of the forward (right) or backward (left) zone.
inline void doubleTap(PlayerControlsView& overlay, bool forward) {
  testsupport::tapZone(forward ? overlay.rightSupplementaryGestureView.lock()
                               : overlay.leftSupplementaryGestureView.lock(),
                       2);
}

// One step of a drag on the seek slider, the finger where the thumb stands
// for `value`.
inline void scrub(PlayerControlsView& overlay, platform::UIGestureRecognizer::State state,
                  double value) {
  auto slider = overlay.seekSlider.lock();
  ASSERT_TRUE(slider);
  if (state == platform::UIGestureRecognizer::State::began) {
    // The finger lands on a slider the viewer sees and may touch.
    overlay.controlsContainerView.lock()->setHidden(false);
    slider->setUserInteractionEnabled(true);
  }
  ASSERT_TRUE(testsupport::scrub(*slider, state, value));
}

// A whole drag ending at `value`.
inline void drag(PlayerControlsView& overlay, double value) {
  using State = platform::UIGestureRecognizer::State;
  scrub(overlay, State::began, value);
  scrub(overlay, State::ended, value);
}

}  // namespace orvu::screentest
