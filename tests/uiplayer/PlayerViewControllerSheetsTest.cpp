#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/AutoCompleterViewController.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptions.hpp"
#include "OrvuFramework/UIPlayer/SelectableSecondaryOptionsController.hpp"
#include "tests/support/ViewerGestures.hpp"
#include "tests/uiplayer/ControlAnswersFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::UIModalPresentationStyle;

// The quality and speed buttons present an option sheet of the screen's
// rows, the very objects in list order, over the current context on a clear
// background, with a choice wired back; playback goes on and the controls
// show.
TEST(PlayerViewControllerSheets, QualityAndSpeedSheets) {
  struct Case {
    const char* what;
    bool quality;
  };
  for (const Case& c : {Case{"quality", true}, Case{"speed", false}}) {
    SCOPED_TRACE(c.what);
    AnswerScreen f;
    f.setSpeeds({0.5f, 1.0f, 2.0f}, 1);
    f.screen->availableAdaptationOptions = {
        AdaptationOptionType::auto_(),
        std::make_shared<AdaptationOptionType>(qualities(1)[0], "360p", false)};
    ASSERT_EQ(f.player->rate(), 1.0f);
    f.overlay().setControlsVisible(false, false);

    tap(c.quality ? f.overlay().adaptationsBtn : f.overlay().playbackRateBtn);

    auto sheet =
        std::dynamic_pointer_cast<SelectableOptionsController>(f.screen->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nibName(), "SelectableOptionsController");
    std::vector<std::shared_ptr<SelectableOptionObject>> rows;
    if (c.quality) {
      rows.assign(f.screen->availableAdaptationOptions.begin(),
                  f.screen->availableAdaptationOptions.end());
    } else {
      rows.assign(f.screen->availablePlaybackSpeeds.begin(),
                  f.screen->availablePlaybackSpeeds.end());
    }
    EXPECT_EQ(sheet->dataSource, rows);
    // What the screen set; the sheet itself always reads over-full-screen.
    EXPECT_EQ(sheet->platform::UIViewController::modalPresentationStyle(),
              UIModalPresentationStyle::overCurrentContext);
    EXPECT_EQ(sheet->view()->backgroundColor(), platform::UIColor::clear());
    EXPECT_TRUE(sheet->optionSelectionCompletion);
    EXPECT_EQ(f.player->rate(), 1.0f) << "not paused";
    EXPECT_TRUE(f.controlsShown());

    // The choice reaches the screen; the sheet marks the row.
    ASSERT_TRUE(testsupport::tapRow(sheet->tableView(), 0));
    EXPECT_TRUE(rows[0]->isSelected());
  }
}

// The chapters button has the model present its sheet of its rows, with the
// screen as presenter; the captions button asks the caption model, which
// shows nothing for an item without captions. Without models nothing shows.
TEST(PlayerViewControllerSheets, CaptionAndChapterSheetsGoThroughTheirModels) {
  for (bool withModels : {true, false}) {
    SCOPED_TRACE(withModels ? "with models" : "without models");
    AnswerScreen f;
    ASSERT_TRUE(f.screen->subtitlesViewModel);
    auto chapters = std::make_shared<ChaptersViewModel>(
        std::vector<Chapter>{{"c1", "Intro", 0, 20, {}}}, f.screen);
    f.screen->chaptersViewModel = withModels ? chapters : nullptr;
    if (!withModels) f.screen->subtitlesViewModel = nullptr;
    f.overlay().setControlsVisible(false, false);

    tap(f.overlay().captionsBtn);
    EXPECT_EQ(f.screen->presentedViewController(), nullptr);
    tap(f.overlay().chaptersBtn);

    EXPECT_TRUE(f.controlsShown());
    auto sheet = std::dynamic_pointer_cast<SelectableSecondaryOptionsController>(
        f.screen->presentedViewController());
    EXPECT_EQ(sheet != nullptr, withModels);
    if (sheet) {
      ASSERT_EQ(sheet->dataSource.size(), 1u);
      EXPECT_EQ(sheet->dataSource[0], chapters->availableChapters()[0]);
    }
  }
}

// Without an item the captions button only shows the controls.
TEST(PlayerViewControllerSheets, NoCaptionSheetWithoutAnItem) {
  AnswerScreen f;
  auto captions = f.screen->subtitlesViewModel;
  ASSERT_TRUE(captions);
  f.player->replaceCurrentItem(nullptr);
  tap(f.overlay().captionsBtn);
  EXPECT_EQ(f.screen->presentedViewController(), nullptr);
}

// The caption search pauses both players while it is up and raises the
// caption-search level to click, also without a caption model; without an
// item only the controls show. A picked cue seeks the player to its start
// and the host hears of it. Once the search goes away playback resumes
// only if it ran before.
TEST(PlayerViewControllerSheets, CaptionSearch) {
  struct Case {
    const char* what;
    bool item, model, playing;
    bool picks;  // a cue, else the search is cancelled
    bool presented;
    TallyoCaptionSearchLevel level;
  };
  // The level only rises within a session: the cases that must leave it
  // and raise it come first.
  const Case cases[] = {
      {"no item", false, true, true, false, false, TallyoCaptionSearchLevel::none},
      {"no caption model", true, false, true, false, false, TallyoCaptionSearchLevel::click},
      {"playing, cancelled", true, true, true, false, true, TallyoCaptionSearchLevel::click},
      {"paused, a pick", true, true, false, true, true, TallyoCaptionSearchLevel::click},
      // Raised by the pick before.
      {"playing, a pick", true, true, true, true, true, TallyoCaptionSearchLevel::seek},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerScreen f;
    auto captions = f.screen->subtitlesViewModel;
    ASSERT_TRUE(captions);
    // Cues of a track, as a finished download leaves them.
    auto track = std::make_shared<ClosedCaption>("https://c/en.vtt", "en", std::nullopt,
                                                 std::nullopt, false, false);
    captions->installSearchableCaptions(
        {SearchableCaptions::SearchableCaption::make("1", {7.5, 9, "hello"})}, track);
    captions->loadCaptionCues(track);
    ASSERT_TRUE(captions->currentSelectedSearchableCaptions());
    if (!c.model) f.screen->subtitlesViewModel = nullptr;
    if (!c.item) f.player->replaceCurrentItem(nullptr);
    f.player->setRate(c.playing ? 1.0f : 0.0f);
    f.screen->scrubbingPlayer()->setRate(1);
    f.overlay().setControlsVisible(false, false);

    tap(f.overlay().captionsSearchBtn);

    EXPECT_TRUE(f.controlsShown());
    EXPECT_EQ(f.player->rate(), c.item ? 0.0f : 1.0f);
    EXPECT_EQ(f.screen->scrubbingPlayer()->rate(), c.item ? 0.0f : 1.0f);
    auto search =
        std::dynamic_pointer_cast<AutoCompleterViewController>(f.screen->presentedViewController());
    EXPECT_EQ(search != nullptr, c.presented);
    EXPECT_EQ(TallyoTrackingManager::shared()->fields().captionSearchLevel, c.level);
    if (!search) continue;
    EXPECT_EQ(f.screen->presentedViewController(), search);
    EXPECT_EQ(search->dataSource.size(), 1u);
    f.answers->calls.clear();
    if (c.picks) {
      ASSERT_TRUE(testsupport::tapRow(search->tableView(), 0));
      EXPECT_EQ(f.answers->calls, std::vector<std::string>{"seek video-1 7"});
      EXPECT_EQ(TallyoTrackingManager::shared()->fields().captionSearchLevel,
                TallyoCaptionSearchLevel::seek);
      f.clock.advance(kSheetDismissDelay);
      testsupport::pumpMain();
    } else {
      ASSERT_TRUE(testsupport::tapCancel(search->textSearchBar()));
      EXPECT_TRUE(f.answers->calls.empty());
    }
    f.clock.advance(platform::UIViewController::kTransitionDuration);
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !f.screen->presentedViewController(); }));
    testsupport::pumpMain();
    EXPECT_EQ(f.player->rate() > 0, c.playing);
  }
}

}  // namespace
}  // namespace orvu::screentest
