/*
 * Checks that the play/pause view draws a symbol matching its player's rate into the pattern image
 * of its background colour. A tap, or a rate notification carrying the view's own context, makes
 * it redraw; shownIcon then turns the background into a string the tests can compare. The tap
 * table also records which rates the view asks of the player, so that the request and the rate
 * actually reached are checked apart.
 */
#include "OrvuFramework/UIPlayer/PlayPauseButtonView.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/UIGraphicsImageContext.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"

namespace orvu {
namespace {

// The symbol drawn into the view's background pattern: "none" without a
// background, "" for a pattern with nothing drawn.
std::string shownIcon(const PlayPauseButtonView& view) {
  const auto& colour = view.backgroundColor();
  if (!colour || !colour->patternImage()) return "none";
  const auto& operations = colour->patternImage()->drawingOperations();
  if (operations.empty()) return "";
  // The symbol has to fill the bounds, and the pattern has to be as large as the frame. In the tap
  // table the frame starts at (5, 5) while the bounds start at zero, so a symbol drawn at the
  // frame's origin would fail here.
  EXPECT_EQ(operations.front().rect, view.bounds());
  EXPECT_EQ(colour->patternImage()->size(), view.frame().size);
  return operations.front().image->name();
}

TEST(PlayPauseButtonView, TapTable) {
  struct Case {
    const char* what;
    bool player;
    float rate;
    bool error;
    bool refusesRates;  // the player keeps its rate
    // Rates asked of the player during the tap, in order; an empty list means the view asked for
    // nothing.
    std::vector<float> requested;
    float after;
    std::string icon;
  };
  const Case cases[] = {
      {"no player: pause symbol, nothing else", false, 0, false, false, {}, 0, "pause.circle"},
      {"a paused player plays", true, 0, false, false, {1}, 1, "pause.circle"},
      {"the icon follows the rate after the tap", true, 0, false, true, {1}, 0, "play.circle"},
      {"a playing player pauses", true, 1.5f, false, false, {0}, 0, "play.circle"},
      {"a player in error with a rate counts as stopped: play",
       true,
       1,
       true,
       false,
       {1},
       1,
       "play.circle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto view = std::make_shared<PlayPauseButtonView>(platform::CGRect{{5, 5}, {44, 40}});
    std::vector<float> requested;
    if (c.player) {
      view->avPlayer = platform::AVPlayer::make();
      view->avPlayer->setRate(c.rate);
      if (c.error)
        view->avPlayer->setErrorForTesting(platform::Error{"AVFoundationErrorDomain", -11800});
      // Set after the starting rate, so that requested holds the tap's own calls. A paused player
      // is asked for 1: passed through, its rate becomes 1 and the pause symbol shows; refused
      // with nullopt, it stays at 0 and the play symbol shows.
      view->avPlayer->setRateFilterForTesting([&](float rate) -> std::optional<float> {
        requested.push_back(rate);
        if (c.refusesRates) return std::nullopt;
        return rate;
      });
    }
    platform::UITapGestureRecognizer tap;
    view->tapped(tap);
    EXPECT_EQ(requested, c.requested);
    if (c.player) {
      EXPECT_EQ(view->avPlayer->rate(), c.after);
    }
    EXPECT_EQ(shownIcon(*view), c.icon);
    EXPECT_EQ(platform::UIGraphicsImageContext::openCount(), 0);
  }
}

TEST(PlayPauseButtonView, RateObservationOfItsOwnContextOnly) {
  auto view = std::make_shared<PlayPauseButtonView>(platform::CGRect{{0, 0}, {30, 30}});
  view->avPlayer = platform::AVPlayer::make();
  int otherContext = 0;
  // The key is the same in both calls and just the context's address differs, so the view has to
  // match on the pointer. A foreign context must leave the background unset.
  view->observeValue("rate", &otherContext);
  EXPECT_EQ(shownIcon(*view), "none");
  view->observeValue("rate", &view->kvoRateContext);
  EXPECT_EQ(shownIcon(*view), "play.circle");
  // Wired as a host would: the player's rate observed with the view's context.
  auto observation =
      view->avPlayer->observeRate({.newValue = true}, [weak = std::weak_ptr(view)](const auto&) {
        // The view holds the player, so a strong capture in the player's observer would keep both
        // alive in a cycle.
        if (auto view = weak.lock()) view->observeValue("rate", &view->kvoRateContext);
      });
  view->avPlayer->play();
  EXPECT_EQ(shownIcon(*view), "pause.circle");
}

TEST(PlayPauseButtonView, BeforeSystemSymbolsTheAppsImageElseAnEmptyPattern) {
  // System symbols start with iOS 13, so under 12.4 the image has to come from the app. With none
  // found, the view still sets a pattern, hence "" and not "none".
  platform::ProcessInfo::setOperatingSystemVersion({12, 4, 0});
  auto view = std::make_shared<PlayPauseButtonView>(platform::CGRect{{0, 0}, {30, 30}});
  platform::UITapGestureRecognizer tap;
  view->tapped(tap);
  EXPECT_EQ(shownIcon(*view), "");
  EXPECT_EQ(platform::UIGraphicsImageContext::openCount(), 0);
}

}  // namespace
}  // namespace orvu
