/*
 * Checks the rows a screen offers for playback speed and video quality, and the short label that
 * stands for the chosen speed. The speed tests rebuild the rows from a configuration and a speed
 * remembered in the shared list manager. The quality tests rebuild them from the asset's
 * qualities, whose active flags decide the selection. Both kinds of list are turned into one line
 * of text with stars on selected rows, so that order, wording and selection are compared together.
 * Most of this works on a screen that was never presented.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/UIPlayer/CustomQualityLabelGenerator.hpp"
#include "tests/support/ListText.hpp"
#include "tests/uiplayer/PlayerScreenFixture.hpp"

namespace orvu::screentest {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Without the conserve flag the remembered speed must not select a row.
Meta_PlayerConfigOptions speedConfig(std::vector<double> speeds, bool conserve) {
  Meta_PlayerConfigOptions options;
  options.mut().playbackSpeedOptions = std::move(speeds);
  options.mut().conserveSpeedAcrossSession = conserve;
  return options;
}

// The row titles in order, the selected ones starred.
std::string speedRows(const PlayerViewController& screen) {
  std::string out;
  for (const auto& row : screen.availablePlaybackSpeeds) {
    // The star goes in as the start of the entry and the text is added behind it, so the comma
    // lands before the star, as in "Normal,*1.5x".
    testsupport::appendListed(out, ",", row->isSelected() ? "*" : "");
    out += row->text();
  }
  return out;
}

// The rows by the qualities' resolutions ("Auto" for the automatic row).
std::string qualityRows(const PlayerViewController& screen) {
  std::string out;
  for (const auto& row : screen.availableAdaptationOptions) {
    testsupport::appendListed(out, ",", row->isSelected() ? "*" : "");
    // The automatic row has no quality, so its title is used instead of a resolution.
    out += row->quality() ? row->quality()->resolution() : row->optionTitle();
  }
  return out;
}

TEST(PlayerViewControllerSpeedRows, Table) {
  struct Case {
    const char* what;
    std::optional<Meta_PlayerConfigOptions> config;
    float remembered;
    const char* rows;
    const char* label;
  };
  // A rate of 1.0 becomes "Normal" in the list but "1x" on the label. The label also falls back to
  // "1x" when no row is selected, as with a remembered 1.5 among 1.0 and 2.0. Repeated rates are
  // kept as separate rows and are selected together.
  const Case cases[] = {
      {"sorted, whole numbers keep one zero", speedConfig({2.0, 0.5, 1.0}, false), 1.0f,
       "0.5x,Normal,2.0x", "1x"},
      {"shortest text", speedConfig({1.25, 0.1, 1.1}, false), 1.0f, "0.1x,1.1x,1.25x", "1x"},
      {"remembered Normal reads 1x", speedConfig({1.0, 1.5}, true), 1.0f, "*Normal,1.5x", "1x"},
      {"remembered 1.5", speedConfig({1.0, 1.5, 2.0}, true), 1.5f, "Normal,*1.5x,2.0x", "1.5x"},
      {"remembered speed not in the list", speedConfig({1.0, 2.0}, true), 1.5f, "Normal,2.0x",
       "1x"},
      {"remembered but not conserved", speedConfig({1.0, 1.5}, false), 1.5f, "Normal,1.5x", "1x"},
      {"repeated rates are all selected", speedConfig({1.5, 1.0, 1.5}, true), 1.5f,
       "Normal,*1.5x,*1.5x", "1.5x"},
      {"zero and negative stay", speedConfig({0.0, -1.0, 1.0}, false), 1.0f, "-1.0x,0.0x,Normal",
       "1x"},
      {"no configuration", std::nullopt, 1.0f, "", "1x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The manager is shared and keeps its speed between cases, so each case writes its own. The
    // text "remembered" matches no row, which shows that the row is found by its rate.
    AssetListManager::shared()->saveConservedSpeed(
        std::make_shared<PlaybackSpeedOptionType>(false, "remembered", c.remembered));
    auto screen = PlayerViewController::make();
    screen->rebuildPlaybackSpeeds(c.config);
    EXPECT_EQ(speedRows(*screen), c.rows);
    EXPECT_EQ(PlayerViewController::speedLabelText(screen->availablePlaybackSpeeds), c.label);
  }
}

// NaN cannot be ordered and a double beyond the float range does not
// convert; the other rows stay and the remembered one is still found.
TEST(PlayerViewControllerSpeedRows, SpeedsNotFiniteOrBeyondTheFloatRangeMakeNoRow) {
  AssetListManager::shared()->saveConservedSpeed(
      std::make_shared<PlaybackSpeedOptionType>(false, "2.0x", 2.0f));
  auto screen = PlayerViewController::make();
  screen->rebuildPlaybackSpeeds(
      speedConfig({kNaN, 2.0, kInfinity, 1.0, -kInfinity, 1e39, -1e39, kNaN, 0.5}, true));
  EXPECT_EQ(speedRows(*screen), "0.5x,Normal,*2.0x");
  EXPECT_EQ(PlayerViewController::speedLabelText(screen->availablePlaybackSpeeds), "2.0x");
}

TEST(PlayerViewControllerSpeedRows, LabelTakesTheFirstSelectedRowIgnoringTheCaseOfNormal) {
  // The rate is 1.0 in every row, so the label can depend only on the text and the selected flag.
  auto row = [](const char* text, bool selected) {
    return std::make_shared<PlaybackSpeedOptionType>(selected, text, 1.0f);
  };
  struct Case {
    std::vector<std::shared_ptr<PlaybackSpeedOptionType>> rows;
    const char* label;
  };
  // Of two selected rows the first one gives the label. "NORMAL" counts as normal, but "normal "
  // with a trailing blank does not and is shown as it is.
  const Case cases[] = {
      {{}, "1x"},
      {{row("0.5x", false), row("2.0x", false)}, "1x"},
      {{row("0.5x", false), row("2.0x", true), row("1.5x", true)}, "2.0x"},
      {{row("NORMAL", true)}, "1x"},
      {{row("normal ", true)}, "normal "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlayerViewController::speedLabelText(c.rows), c.label);
  }
}

TEST(PlayerViewControllerQualityRows, SelectionTable) {
  struct Case {
    const char* what;
    bool hasAsset;
    std::vector<int> active;
    const char* rows;
  };
  // With qualities 2 and 0 both active, row 0 is selected: the order of the list counts, not the
  // order in which they were activated. With no active quality, or no asset at all, the selection
  // falls to "Auto".
  const Case cases[] = {
      {"the second active", true, {1}, "0,*1,2,Auto"},
      {"the first active one in order", true, {2, 0}, "*0,1,2,Auto"},
      {"none active", true, {}, "0,1,2,*Auto"},
      {"no asset", false, {}, "*Auto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = PlayerViewController::make();
    std::shared_ptr<OrvuAsset> asset;
    if (c.hasAsset) {
      asset = makeAsset();
      asset->setVideoQualities(qualities(3));
      for (int index : c.active) asset->videoQualities()[index]->setActive(true);
    }
    screen->assetResource = asset;
    screen->rebuildAdaptationOptions(asset, nullptr);
    EXPECT_EQ(qualityRows(*screen), c.rows);
    // The pointers are compared, so the last row must be the shared automatic option itself. Its
    // selected flag can outlive one screen, which means that a rebuild has to clear it as well as
    // set it.
    EXPECT_EQ(screen->availableAdaptationOptions.back(), AdaptationOptionType::auto_());
  }
}

TEST(PlayerViewControllerQualityRows, ReselectionFindsTheActiveQualityByIdentity) {
  KeyWindow key;
  auto screen = PlayerViewController::make();
  auto asset = makeAsset();
  asset->setVideoQualities(qualities(3));
  asset->videoQualities()[1]->setActive(true);
  screen->assetResource = asset;
  screen->rebuildAdaptationOptions(asset, nullptr);

  // Before the overlay exists a quality change leaves the selection.
  asset->videoQualities()[1]->setActive(false);
  asset->videoQualities()[2]->setActive(true);
  // The active flag has already moved from quality 1 to quality 2, but without an overlay the
  // refresh leaves the star on row 1. The same call after presenting moves it.
  screen->refreshForQualityChange(nullptr);
  EXPECT_EQ(qualityRows(*screen), "0,*1,2,Auto");

  presentScreen(key, screen);
  screen->refreshForQualityChange(nullptr);
  EXPECT_EQ(qualityRows(*screen), "0,1,*2,Auto");
  asset->videoQualities()[2]->setActive(false);
  screen->refreshForQualityChange(nullptr);
  EXPECT_EQ(qualityRows(*screen), "0,1,2,*Auto");

  // Equal renditions that are other objects select no row, not even "Auto".
  auto copies = qualities(3);
  copies[0]->setActive(true);
  asset->setVideoQualities(copies);
  // Only the selection runs here and the rows are not rebuilt, so they still hold the old quality
  // objects. An active quality exists, which rules out "Auto", but no row holds that object.
  screen->selectQualityOptions();
  EXPECT_EQ(qualityRows(*screen), "0,1,2,Auto");
}

TEST(PlayerViewControllerQualityRows, TitlesAreFreshLabelsForTheShownDuration) {
  auto labelsFor = [](double seconds) {
    // The expected titles come from the same generator run on separate qualities, so the test
    // fixes which duration is used and not how a label is worded.
    auto expected = qualities(2);
    CustomQualityLabelGenerator::defaultLabels(expected, seconds);
    return std::vector<std::string>{*expected[0]->label(), *expected[1]->label()};
  };
  Meta_PlayerConfigOptions sizeOnly;
  sizeOnly.mut().qualityTrackLabels.mut().label = {Meta_QualityLabels::mb};
  struct Case {
    const char* what;
    double duration;
    std::shared_ptr<Clipping> clipping;
    std::optional<Meta_PlayerConfigOptions> config;
    std::vector<std::string> titles;
  };
  // A clipped window from 30 to 90 s is labelled for 60 s. The same window without clipping keeps
  // the full 600 s.
  const Case cases[] = {
      {"the video's duration", 600, nullptr, std::nullopt, labelsFor(600)},
      {"a clipped window", 600, std::make_shared<Clipping>(std::nullopt, 30, 90, true),
       Meta_PlayerConfigOptions(), labelsFor(60)},
      {"an unclipped window", 600, std::make_shared<Clipping>(std::nullopt, 30, 90, false),
       std::nullopt, labelsFor(600)},
      // A size label needs a second of video: no label, an empty title.
      {"no label", 0, nullptr, sizeOnly, {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = PlayerViewController::make();
    auto asset = makeAsset(Meta_TechOptions::fps, c.config);
    asset->setDuration(c.duration);
    asset->setVideoQualities(qualities(2));
    // Old labels are planted so that a rebuild which reused them would fail, even where no new
    // label can be made.
    for (const auto& quality : asset->videoQualities()) quality->setLabel("stale");
    screen->rebuildAdaptationOptions(asset, c.clipping);
    // The two qualities are followed by the automatic row.
    ASSERT_EQ(screen->availableAdaptationOptions.size(), 3u);
    EXPECT_EQ(screen->availableAdaptationOptions[0]->optionTitle(), c.titles[0]);
    EXPECT_EQ(screen->availableAdaptationOptions[1]->optionTitle(), c.titles[1]);
  }
}

}  // namespace
}  // namespace orvu::screentest
