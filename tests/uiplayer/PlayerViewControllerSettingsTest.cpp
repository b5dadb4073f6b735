// The settings sheet of the player screen: the entries it offers, their
// current values, its presentation and where a chosen entry leads.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "tests/support/ViewerGestures.hpp"
#include "tests/uiplayer/ObservedScreenFixture.hpp"
#include "tests/uiplayer/SheetStage.hpp"
#include "tests/uiplayer/SubtitlesViewModelFixture.hpp"

namespace {

using namespace captiontest;
using orvu::ChaptersViewModel;
using orvu::CollapseInSettingsController;
using orvu::PlayerViewController;
using Collapse = orvu::Meta_CollapseSettings;
using Entries = std::vector<Collapse>;

// A number the tests expect to be left out of the offered entries and to have no current value.
constexpr auto kUnrecognised = static_cast<Collapse>(9);

// Sets only the list of entries; the other options keep their defaults. The order given here is
// the order the sheet is expected to keep.
orvu::Meta_PlayerConfigOptions collapsed(Entries entries) {
  orvu::Meta_PlayerConfigOptions options;
  options.mut().collapseInSettings = std::move(entries);
  return options;
}

// A caption cue from `from` to `to` seconds.
class Cue : public orvu::SearchableCaptionType {
 public:
  Cue(std::int64_t from, std::int64_t to) : from_(from), to_(to) {}
  std::int64_t fromTime() const override { return from_; }
  void setFromTime(std::int64_t from) override { from_ = from; }
  std::optional<std::int64_t> toTime() const override { return to_; }
  // The end is kept as a plain number, so clearing it stores 0 and toTime() still returns a value.
  void setToTime(std::optional<std::int64_t> to) override { to_ = to.value_or(0); }
  std::optional<std::int64_t> displayTimeText() const override { return std::nullopt; }
  void setDisplayTimeText(std::optional<std::int64_t>) override {}
  std::string displayText() const override { return "cue"; }
  // Returned by reference, so the text has to live in a member and not in a temporary.
  const std::string& searchText() const override { return text_; }

 private:
  std::int64_t from_, to_;
  std::string text_ = "cue";
};

// The empty weak pointer leaves the model without a delegate, so no screen has to exist when it is
// built.
std::shared_ptr<ChaptersViewModel> chapterModel(const std::vector<orvu::Chapter>& chapters) {
  return std::make_shared<ChaptersViewModel>(chapters,
                                             std::weak_ptr<orvu::ChaptersViewModelDelegate>{});
}

// Reads a running count kept by the shared tracker, where a name not yet counted reads as 0. Since
// earlier cases add to it, callers compare two readings instead of testing the total.
std::int64_t qualityCalls() {
  auto usage = orvu::TallyoTrackingManager::shared()->apiUsage();
  auto found = usage.find("OrvuAsset.getVideoQualities()");
  return found == usage.end() ? 0 : found->second;
}

// Null both when nothing is presented and when the presented controller is of another kind, so
// null alone does not mean the screen is bare.
std::shared_ptr<CollapseInSettingsController> shownSheet(const PlayerViewController& screen) {
  return std::dynamic_pointer_cast<CollapseInSettingsController>(screen.presentedViewController());
}

// "entry=value" per row, "-" for no value.
std::string describe(const std::vector<orvu::CollapseInSettingsItem>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ",";
    // The number is the value of the enum: the speed entry gives "1=Normal", and "1=2x" once the
    // other speed is selected.
    out += std::to_string(static_cast<int>(item.option)) + "=" + item.currentValue.value_or("-");
  }
  return out;
}

// Builds on the caption model fixture because the caption rows and the caption search are answered
// from such a model.
class PlayerViewControllerSettings : public SubtitlesViewModelTest {
 protected:
  // A caption model whose full list holds a cue from 1 to 2 s, clipped by
  // `clip` when given.
  std::shared_ptr<SubtitlesViewModel> searchableModel(std::shared_ptr<orvu::Clipping> clip) {
    // One track object is used for the model, the installed cues and the load. The cues go in
    // before the load, so that it finds them under that track.
    auto cues = track("https://c/en.vtt", "en");
    auto model = SubtitlesViewModel::make(nullptr, Tracks{cues}, std::nullopt, {}, clip);
    model->installSearchableCaptions({std::make_shared<Cue>(1, 2)}, cues);
    model->loadCaptionCues(cues);
    return model;
  }
};

// Each case sets up a new screen with its own configured list, then checks that the available
// entries and the rows of the sheet agree. Being listed is not enough: apart from speed, an entry
// also needs something to show.
TEST_F(PlayerViewControllerSettings, OffersTheListedEntriesThatAreAvailable) {
  // Runs from 0 to 30 s and so contains the cue at 1 to 2 s; only the clipped flag varies.
  auto window = [](bool clipped) {
    return std::make_shared<orvu::Clipping>(std::nullopt, 0, 30, clipped);
  };
  struct Case {
    const char* what;
    Entries listed;
    // May be empty for cases that need no setup; the loop tests it first, since calling an empty
    // function throws.
    std::function<void(PlayerViewController&, orvu::OrvuAsset&)> prepare;
    Entries offered;
    // Stays 0 for cases that do not list quality, which proves that the qualities are not looked
    // up needlessly.
    std::int64_t qualityCalls = 0;
  };
  // Quality needs at least two choices: with one it is looked up once and then left out. Chapters
  // need a model that has some, so an empty model counts like none.
  const Case cases[] = {
      {"chapters",
       {Collapse::chapters},
       [](auto& screen, auto&) {
         screen.chaptersViewModel =
             chapterModel(std::vector<orvu::Chapter>{{"c1", "Intro", 0, {}, {}}});
       },
       {Collapse::chapters}},
      {"chapters, none in the model",
       {Collapse::chapters},
       [](auto& screen, auto&) {
         screen.chaptersViewModel = chapterModel(std::vector<orvu::Chapter>{});
       },
       {}},
      {"chapters, no model", {Collapse::chapters}, {}, {}},
      {"speed, always", {Collapse::speed}, {}, {Collapse::speed}},
      {"quality, one",
       {Collapse::quality},
       [](auto&, auto& asset) { asset.setVideoQualities(orvu::screentest::qualities(1)); },
       {},
       1},
      {"quality, two",
       {Collapse::quality},
       [](auto&, auto& asset) { asset.setVideoQualities(orvu::screentest::qualities(2)); },
       {Collapse::quality},
       1},
      {"caption search, full list",
       {Collapse::captionSearch},
       [&](auto& screen, auto&) { screen.subtitlesViewModel = searchableModel(nullptr); },
       {Collapse::captionSearch}},
      {"caption search, window not clipped reads the full list",
       {Collapse::captionSearch},
       [&](auto& screen, auto&) {
         // The screen and the model get separate windows with equal times, so the result cannot
         // depend on them sharing one object.
         screen.setClipping(window(false));
         screen.subtitlesViewModel = searchableModel(window(false));
       },
       {Collapse::captionSearch}},
      {"caption search, clipped list empty",
       {Collapse::captionSearch},
       [&](auto& screen, auto&) {
         // The cue ends at 2 s and this window starts at 10 s, so the clipped list is empty
         // although the full list holds the cue. That hides the entry.
         auto clip = std::make_shared<orvu::Clipping>(std::nullopt, 10, 30, true);
         screen.setClipping(clip);
         screen.subtitlesViewModel = searchableModel(clip);
       },
       {}},
      {"caption search, clipped list holds the cue",
       {Collapse::captionSearch},
       [&](auto& screen, auto&) {
         // The same cue lies inside 0 to 30 s, so the clipped list keeps it and the entry is
         // offered.
         screen.setClipping(window(true));
         screen.subtitlesViewModel = searchableModel(window(true));
       },
       {Collapse::captionSearch}},
      {"caption search, no model", {Collapse::captionSearch}, {}, {}},
      {"captions",
       {Collapse::captions},
       [](auto&, auto& asset) { asset.setCaptions(Tracks{track("https://c/en.vtt", "en")}); },
       {Collapse::captions}},
      {"captions, none", {Collapse::captions}, {}, {}},
      {"save kinds and an unrecognised number",
       {Collapse::saveOffline, Collapse::saveVideoOffline, kUnrecognised, Collapse::speed},
       {},
       {Collapse::speed}},
      {"configuration order",
       {Collapse::captions, Collapse::speed, Collapse::chapters},
       [](auto& screen, auto& asset) {
         // The setup order differs from the listed order on purpose of the check: the result must
         // follow the configuration, not the order in which things became available.
         asset.setCaptions(Tracks{track("https://c/en.vtt", "en")});
         screen.chaptersViewModel =
             chapterModel(std::vector<orvu::Chapter>{{"c1", "Intro", 0, {}, {}}});
       },
       {Collapse::captions, Collapse::speed, Collapse::chapters}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = PlayerViewController::make();
    auto asset = orvu::screentest::makeAsset(orvu::Meta_TechOptions::fps, collapsed(c.listed));
    screen->assetResource = asset;
    // The asset is filled after the screen already holds it, so the entries have to reflect its
    // state at the time they are asked for.
    if (c.prepare) c.prepare(*screen, *asset);
    // Read after the setup, so that only lookups made by the next call are counted.
    auto before = qualityCalls();
    EXPECT_EQ(screen->availableSettingsEntries(), c.offered);
    // Must come before settingsItems(), whose own lookups would otherwise be added to the
    // difference.
    EXPECT_EQ(qualityCalls() - before, c.qualityCalls);
    std::vector<Collapse> rows;
    for (const auto& item : screen->settingsItems()) rows.push_back(item.option);
    EXPECT_EQ(rows, c.offered);
  }
  auto screen = PlayerViewController::make();
  screen->assetResource = orvu::screentest::makeAsset();  // no configuration
  EXPECT_TRUE(screen->availableSettingsEntries().empty());
}

TEST_F(PlayerViewControllerSettings, CurrentValues) {
  auto screen = PlayerViewController::make();
  auto noModel =
      Entries{Collapse::chapters,      Collapse::speed,       Collapse::quality, Collapse::captions,
              Collapse::captionSearch, Collapse::saveOffline, kUnrecognised};
  // On a bare screen these entries give no value at all; captions must not read "Off" while there
  // is no model.
  for (auto entry : noModel) {
    SCOPED_TRACE(static_cast<int>(entry));
    EXPECT_EQ(screen->currentValueText(entry), std::nullopt);
  }

  // The player stands at 0 s.
  screen->chaptersViewModel = chapterModel(
      std::vector<orvu::Chapter>{{"c2", "Later", 5, {}, {}}, {"c1", "Intro", 0, {}, {}}});
  // The position decides, not the list order: at 0 s the chapter starting at 0 is current although
  // it stands second.
  EXPECT_EQ(screen->currentValueText(Collapse::chapters), "Intro");
  screen->chaptersViewModel = chapterModel(std::vector<orvu::Chapter>{{"c2", "Later", 5, {}, {}}});
  // The only chapter starts at 5 s, so none is current at 0 s.
  EXPECT_EQ(screen->currentValueText(Collapse::chapters), std::nullopt);

  screen->availablePlaybackSpeeds = {
      std::make_shared<orvu::PlaybackSpeedOptionType>(false, "Normal", 1.0f),
      std::make_shared<orvu::PlaybackSpeedOptionType>(true, "1.5x", 1.5f),
      std::make_shared<orvu::PlaybackSpeedOptionType>(true, "2x", 2.0f)};
  // Two rows are selected here, and the first of them in list order gives the text.
  EXPECT_EQ(screen->currentValueText(Collapse::speed), "1.5x");
  auto qualities = orvu::screentest::qualities(2);
  screen->availableAdaptationOptions = {
      std::make_shared<orvu::AdaptationOptionType>(nullptr, "Auto", false),
      std::make_shared<orvu::AdaptationOptionType>(qualities[1], "720p", true)};
  EXPECT_EQ(screen->currentValueText(Collapse::quality), "720p");

  auto model = make(item(kFrEnDe), Tracks{});
  screen->subtitlesViewModel = model;
  // Exactly one row ends up selected whatever the model chose by itself, because the flag is
  // written on each row.
  for (const auto& row : model->availableCaptions())
    row->setIsSelected(row->languageCode() == "de");
  EXPECT_EQ(screen->currentValueText(Collapse::captions), "Deutsch");
  for (const auto& row : model->availableCaptions()) row->setIsSelected(false);
  // "Off" stands for rows that exist with none selected. A model without rows, as below, has no
  // value instead.
  EXPECT_EQ(screen->currentValueText(Collapse::captions), "Off");
  screen->subtitlesViewModel = make(item({}), Tracks{});  // no rows
  EXPECT_EQ(screen->currentValueText(Collapse::captions), std::nullopt);
  // The search has no current value even when a caption model is present.
  EXPECT_EQ(screen->currentValueText(Collapse::captionSearch), std::nullopt);
}

// The configured list is not empty here, but nothing in it can be offered. The button and the
// sheet must both go by the offered entries.
TEST_F(PlayerViewControllerSettings, OnlySaveKindsHideTheButtonAndPresentNothing) {
  testsupport::ManualClock clock;
  orvu::screentest::KeyWindow key;
  auto screen = PlayerViewController::make();
  screen->assetResource = orvu::screentest::makeAsset(
      orvu::Meta_TechOptions::fps, collapsed({Collapse::saveOffline, Collapse::saveVideoOffline}));
  orvu::screentest::presentScreen(key, screen);
  EXPECT_TRUE(screen->playerControl->settingsBtn.lock()->isHidden());
  // Called directly, past the hidden button, so the presentation itself has to refuse an empty
  // sheet.
  screen->presentSettingsSheet();
  EXPECT_EQ(screen->presentedViewController(), nullptr);
  EXPECT_EQ(screen->activeCollapseSettings.lock(), nullptr);
}

// The sheet holds no fixed copy of its values: a reload asks the screen again, and a screen that
// is gone yields no rows. The callbacks between the two must therefore not own the screen.
TEST_F(PlayerViewControllerSettings, TheSheetReadsItsRowsFromTheScreenWhileItLives) {
  testsupport::ManualClock clock;
  orvu::screentest::KeyWindow key;
  auto screen = PlayerViewController::make();
  screen->assetResource =
      orvu::screentest::makeAsset(orvu::Meta_TechOptions::fps, collapsed({Collapse::speed}));
  orvu::screentest::presentScreen(key, screen);
  screen->availablePlaybackSpeeds = {
      std::make_shared<orvu::PlaybackSpeedOptionType>(true, "Normal", 1.0f),
      std::make_shared<orvu::PlaybackSpeedOptionType>(false, "2x", 2.0f)};

  screen->presentSettingsSheet();
  auto sheet = shownSheet(*screen);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(screen->activeCollapseSettings.lock(), sheet);
  // The qualified call skips any override in the sheet and reads the value stored in the base
  // class, which is the one a presenter sets.
  EXPECT_EQ(sheet->UIViewController::modalPresentationStyle(),
            platform::UIModalPresentationStyle::overCurrentContext);
  EXPECT_EQ(sheet->view()->backgroundColor(), platform::UIColor::clear());
  EXPECT_EQ(describe(sheet->dataSource), "1=Normal");
  // The selection moves on the row objects the screen already holds; the reload has to pick it up.
  screen->availablePlaybackSpeeds[0]->setIsSelected(false);
  screen->availablePlaybackSpeeds[1]->setIsSelected(true);
  sheet->reloadDataSource();
  EXPECT_EQ(describe(sheet->dataSource), "1=2x");

  // Neither the sheet's rows nor its choice keep the screen alive.
  key.root->dismiss(false);
  // While the root presents the screen it also owns it, so the dismissal must be complete before
  // the last reference is dropped.
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !key.root->presentedViewController(); }));
  std::weak_ptr<PlayerViewController> weak = screen;
  screen.reset();
  // The test still holds the sheet at this point, so a strong reference to the screen from its
  // callbacks would keep the pointer from expiring.
  ASSERT_TRUE(weak.expired());
  sheet->reloadDataSource();
  EXPECT_TRUE(sheet->dataSource.empty());
}

// Follows an entry from the tap to the list it opens and beyond a choice there. Only captions
// opened from the sheet bring a settings sheet back, with its value renewed.
TEST_F(PlayerViewControllerSettings, OnlyTheCaptionListOpenedFromTheSheetReturnsToIt) {
  struct Case {
    const char* what;
    Collapse entry;
    bool fromSheet;
    bool returns;
  };
  const Case cases[] = {
      {"captions from the sheet", Collapse::captions, true, true},
      {"captions from elsewhere", Collapse::captions, false, false},
      {"speed from the sheet", Collapse::speed, true, false},
      {"chapters from the sheet", Collapse::chapters, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ManualClock clock;
    orvu::screentest::KeyWindow key;
    auto screen = PlayerViewController::make();
    auto asset = orvu::screentest::makeAsset(
        orvu::Meta_TechOptions::fps,
        collapsed({Collapse::chapters, Collapse::speed, Collapse::captions}));
    asset->setCaptions(Tracks{track("https://c/en.vtt", "en")});
    screen->assetResource = asset;
    orvu::screentest::presentScreen(key, screen);
    // The player and the caption model are given the same item, so the rows on offer belong to
    // what is loaded.
    auto playerItem = item(kFrEnDe);
    screen->player()->replaceCurrentItem(playerItem);
    auto model = make(playerItem, Tracks{});
    screen->subtitlesViewModel = model;
    screen->chaptersViewModel =
        chapterModel(std::vector<orvu::Chapter>{{"c1", "Intro", 0, {}, {}}});
    // Hidden beforehand, so that finding the controls shown later proves that opening the caption
    // list brought them back.
    screen->playerControl->setControlsVisible(false, false);

    if (c.fromSheet) {
      screen->presentSettingsSheet();
      auto sheet = shownSheet(*screen);
      ASSERT_TRUE(sheet);
      EXPECT_TRUE(sheettest::tapEntry(*sheet, c.entry));
      // The entry opens once the sheet is gone.
      EXPECT_FALSE(std::dynamic_pointer_cast<orvu::SelectableOptionsController>(
          screen->presentedViewController()));
      // The dismissal is timed by the manual clock, so the pumping below would wait in vain
      // without this step.
      clock.advance(platform::UIViewController::kTransitionDuration);
      ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !shownSheet(*screen); }));
    } else {
      // No settings sheet was ever up on this path, so there is none to return to.
      screen->openSetting(c.entry, false);
    }
    // No chapter is picked; the case checks that the model's own row object is listed and that no
    // settings sheet appears afterwards.
    if (c.entry == Collapse::chapters) {
      auto chapters = std::dynamic_pointer_cast<orvu::SelectableOptionsController>(
          screen->presentedViewController());
      ASSERT_TRUE(chapters);
      ASSERT_EQ(chapters->dataSource.size(), 1u);
      EXPECT_EQ(chapters->dataSource[0], screen->chaptersViewModel->availableChapters()[0]);
    }
    if (c.entry == Collapse::speed) {
      // The speed list replaces the settings sheet; a choice there closes it.
      auto speeds = std::dynamic_pointer_cast<orvu::SelectableOptionsController>(
          screen->presentedViewController());
      ASSERT_TRUE(speeds);
      ASSERT_TRUE(testsupport::tapRow(speeds->tableView(), 0));
    }
    if (c.entry == Collapse::captions) {
      EXPECT_FALSE(screen->playerControl->controlsContainerView.lock()->isHidden());
      auto captions = std::dynamic_pointer_cast<orvu::SelectableOptionsController>(
          screen->presentedViewController());
      ASSERT_TRUE(captions);
      // The row tapped next is the first one, which is why the final check reads the front of the
      // model's list.
      ASSERT_EQ(captions->dataSource.size(), model->availableCaptions().size());
      ASSERT_TRUE(testsupport::tapRow(captions->tableView(), 0));
    }
    // A list closes 0.2 s after a choice and then animates. The clock moves in two steps because
    // the animation can only start once the delayed closing has run.
    clock.advance(0.2);
    orvu::screentest::drainTwoTurns();
    // The chosen list closes, animated.
    clock.advance(platform::UIViewController::kTransitionDuration);
    orvu::screentest::drainTwoTurns();
    auto again = shownSheet(*screen);
    EXPECT_EQ(again != nullptr, c.returns);
    if (again) {
      EXPECT_EQ(screen->activeCollapseSettings.lock(), again);
      // The new sheet shows the caption just chosen.
      EXPECT_EQ(again->dataSource.back().currentValue,
                model->availableCaptions().front()->languageName());
    }
  }
}

}  // namespace
