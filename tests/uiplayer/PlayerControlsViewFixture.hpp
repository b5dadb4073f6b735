/*
 * Builds controls overlays for the tests, turns the state of their controls into short strings and
 * records what an overlay tells its delegate. One table of named outlets serves the visible list,
 * the enabled list and the recorder's button names, so an expected string uses the names from that
 * table. Once set as the overlay's delegate, the recorder keeps one line per call in the order the
 * calls arrive. Its weak overlay pointer must be set first if a line is to name the overlay or a
 * button.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"

namespace orvu::controlstest {

// An overlay of 400 × 225 filled from the library's nib.
inline std::shared_ptr<PlayerControlsView> makeOverlay() {
  // The tests' numbers rest on this size: the middle for double taps lies at x = 200, and the
  // preview's right limit is worked out from the width of 400.
  return XIBView::make<PlayerControlsView>(platform::CGRect{{0, 0}, {400, 225}});
}

// The controls whose visibility the configuration decides, by outlet name.
inline std::vector<std::pair<std::string, std::shared_ptr<platform::UIView>>> controls(
    const PlayerControlsView& o) {
  // The outlets are weak, so each is locked here; one that is not connected yields a null view,
  // which callers must expect.
  return {{"play", o.playBtn.lock()},
          {"timer", o.timerLabel.lock()},
          {"slider", o.seekSlider.lock()},
          {"rewind", o.rewindBtn.lock()},
          {"forward", o.fwdBtn.lock()},
          {"close", o.closeBtn.lock()},
          {"fullScreen", o.fullScreenBtn.lock()},
          {"closePlayer", o.closePlayerBtn.lock()},
          {"airplay", o.airplayBtn.lock()},
          {"pip", o.pipBtn.lock()},
          {"speedLabel", o.speedLblContainer.lock()},
          {"speed", o.playbackRateBtn.lock()},
          {"quality", o.adaptationsBtn.lock()},
          {"captions", o.captionsBtn.lock()},
          {"captionSearch", o.captionsSearchBtn.lock()},
          {"chapters", o.chaptersBtn.lock()},
          {"chapterTitle", o.chaptersLabelBtn.lock()},
          {"settings", o.settingsBtn.lock()}};
}

// The names of the controls that show, in the order above, space-separated.
inline std::string visibleControls(const PlayerControlsView& overlay) {
  std::string names;
  for (const auto& [name, view] : controls(overlay)) {
    if (!view) {
      // A missing outlet fails the test but does not stop it: the loop goes on and the string is
      // still returned.
      ADD_FAILURE() << name << " is not connected";
    } else if (!view->isHidden()) {
      names += (names.empty() ? "" : " ") + name;
    }
  }
  return names;
}

// The names of the buttons among them that are enabled.
inline std::string enabledControls(const PlayerControlsView& overlay) {
  std::string names;
  for (const auto& [name, view] : controls(overlay)) {
    // Casting a null view gives null, so an unconnected outlet is skipped here without a failure,
    // as is a view that is no UIControl.
    auto* control = dynamic_cast<platform::UIControl*>(view.get());
    if (control && control->isEnabled()) names += (names.empty() ? "" : " ") + name;
  }
  return names;
}

// Records each delegate operation as a line: its name and its arguments.
class RecordingControlsDelegate : public PlayerControlsViewDelegate {
 public:
  // Tests compare the whole list, so an extra, repeated or reordered call fails as well as a
  // missing one.
  std::vector<std::string> calls;

  void controlsViewDidTapReplay() override { calls.push_back("replay"); }
  void controlsViewDidTapQuality(PlayerControlsView& c) override {
    calls.push_back("quality" + of(c));
  }
  // Several buttons end in this one operation; the tag and the name in the line tell them apart,
  // as in "close tag 1 closePlayer".
  void controlsViewDidTapClose(platform::UIButton& b) override {
    calls.push_back("close tag " + std::to_string(b.tag()) + " " + name(b));
  }
  void controlsViewDidTapPlayPause(platform::UIButton& b) override {
    calls.push_back("playPause " + name(b));
  }
  void controlsViewDidTapContinue() override { calls.push_back("continue"); }
  void controlsViewDidTapForward() override { calls.push_back("forward"); }
  void controlsViewDidTapBackward() override { calls.push_back("backward"); }
  void controlsViewDidTapCaptionSearch(PlayerControlsView& c) override {
    calls.push_back("captionSearch" + of(c));
  }
  void controlsViewDidTapPlaybackRate(PlayerControlsView& c) override {
    calls.push_back("playbackRate" + of(c));
  }
  void controlsViewDidTapPip() override { calls.push_back("pip"); }
  void controlsViewWillPresentAirPlayRoutes() override { calls.push_back("airplayRoutes"); }
  void controlsViewDidBeginScrubbing() override { calls.push_back("beginScrubbing"); }
  void controlsViewDidScrub(double value, double maximum) override {
    calls.push_back("scrub " + number(value) + " " + number(maximum));
  }
  void controlsViewDidEndScrubbing(double value, double maximum) override {
    calls.push_back("endScrubbing " + number(value) + " " + number(maximum));
  }
  void controlsViewDidTapFullScreen() override { calls.push_back("fullScreen"); }
  void controlsViewDidTapCaptions() override { calls.push_back("captions"); }
  void controlsViewDidTapChapters() override { calls.push_back("chapters"); }
  void controlsViewDidTapSettings() override { calls.push_back("settings"); }

  // Names the overlay whose actions are expected, and its buttons.
  std::weak_ptr<PlayerControlsView> overlay;

 private:
  // Compares addresses, not contents. With no overlay set, or one already released, the lock gives
  // null and the answer is " another overlay".
  std::string of(PlayerControlsView& c) const {
    return &c == overlay.lock().get() ? " overlay" : " another overlay";
  }
  std::string name(platform::UIButton& b) const {
    auto o = overlay.lock();
    if (!o) return "?";
    for (const auto& [n, view] : controls(*o)) {
      if (view.get() == &b) return n;
    }
    // The dismiss button is not in the table of controls, so it is looked up separately.
    if (&b == o->dismissErrorMessageBtn.lock().get()) return "dismissError";
    return "?";
  }
  // A stream prints 150 as "150", where std::to_string would give "150.000000"; the expected lines
  // rely on the short form.
  static std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
  }
};

}  // namespace orvu::controlstest
