// The caption search over the downloaded cues: what it lists, and a pick
// turned into a seek, end to end against the loopback service.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/AutoCompleterViewController.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptionType.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionCell.hpp"
#include "Platform/UIKit/UILabel.hpp"
#include "Platform/UIKit/UISearchBar.hpp"
#include "Platform/UIKit/UITableView.hpp"
#include "tests/support/ListText.hpp"
#include "tests/support/ViewerGestures.hpp"
#include "tests/uiplayer/SheetStage.hpp"
#include "tests/uiplayer/SubtitlesViewModelFixture.hpp"

namespace {

using namespace captiontest;

// The entries' texts with their times ("text@time"), in order.
std::string listed(const orvu::CaptionSearchEntries& entries) {
  std::string out;
  for (const auto& entry : entries) {
    auto caption = std::dynamic_pointer_cast<orvu::SearchableCaptionType>(entry);
    testsupport::appendListed(out, "|", caption->displayText());
    if (auto time = caption->displayTimeText()) {
      out += '@';
      out += std::to_string(*time);
    }
  }
  return out;
}

// The index of the row of `languageCode`.
std::size_t rowOf(const SubtitlesViewModel& model, const std::string& languageCode) {
  const auto& rows = model.availableCaptions();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i]->languageCode() == languageCode) return i;
  ADD_FAILURE() << "no row " << languageCode;
  return 0;
}

class CaptionSearchTest : public SubtitlesViewModelTest {
 protected:
  void SetUp() override {
    SubtitlesViewModelTest::SetUp();
    server.answer("/c/en.vtt", ok(cueFile({"00:00:10,400 --> 00:00:12,000\nearly start",
                                           "00:00:11,000 --> 00:00:15,000\nFind me here",
                                           "00:00:20,000 --> 00:01:00,200\nlate end",
                                           "00:00:30,000 --> 00:00:59,000\nfind me too"})));
    en = track(url("/c/en.vtt"), "en");
  }
  // The search presented from the stage's presenter, once shown; its
  // closure counts its runs.
  std::shared_ptr<orvu::AutoCompleterViewController> presentSearch(SubtitlesViewModel& model) {
    model.presentCaptionSearch(stage.presenter, [this] { ++dismissals; });
    auto search = std::dynamic_pointer_cast<orvu::AutoCompleterViewController>(
        stage.presenter->presentedViewController());
    if (!search) return nullptr;
    stage.clock.advance(platform::UIViewController::kTransitionDuration);
    EXPECT_TRUE(pumpMainUntil([&] { return search->isAppeared(); }));
    return search;
  }

  sheettest::SheetStage stage;
  std::shared_ptr<ClosedCaption> en;
  int dismissals = 0;
};

// A track chosen in the caption sheet is downloaded and parsed; the search
// opens over its cues inside the clip, timed from the clip's start; typing
// filters; a pick seeks to the cue's start, the search closes 0.2 s later,
// the closure runs once and the session holds the level "seek".
TEST_F(CaptionSearchTest, FromTheCaptionSheetToASeek) {
  auto clip = clip10To60(true);
  auto model = make(item(kFrEnDe), Tracks{en}, config(true, true), clip);
  model->presentCaptionOptions(model->mediaPlayerItem(), stage.presenter, nullptr);
  auto sheet = stage.sheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(testsupport::tapRow(sheet->tableView(), rowOf(*model, "en")));
  stage.expectClosesAfterAFifthOfASecond();
  ASSERT_TRUE(pumpMainUntil([&] { return model->allowCaptionSearch(); }));
  EXPECT_EQ(server.requestCount("/c/en.vtt"), 1u);
  takeCalls();

  auto search = presentSearch(*model);
  ASSERT_TRUE(search);
  EXPECT_EQ(search->presentingViewController(), stage.presenter);
  EXPECT_EQ(search->delegate.lock(), model);
  EXPECT_EQ(listed(search->dataSource), "Find me here@1|find me too@20");
  auto cell = std::dynamic_pointer_cast<orvu::SelectableOptionCell>(
      search->tableView()->visibleCells().at(0));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->secondaryLabel.lock()->text(), "00:01");

  ASSERT_TRUE(testsupport::typeInto(search->textSearchBar(), "findme"));
  stage.after(0.5);
  EXPECT_EQ(listed(search->searchResults()), "Find me here@1|find me too@20");
  ASSERT_TRUE(testsupport::typeInto(search->textSearchBar(), "me here"));
  stage.after(0.5);
  EXPECT_EQ(listed(search->searchResults()), "") << "the query keeps its inner space";
  ASSERT_TRUE(testsupport::typeInto(search->textSearchBar(), "mehere"));
  stage.after(0.5);
  EXPECT_EQ(listed(search->searchResults()), "Find me here@1");

  ASSERT_TRUE(testsupport::tapRow(search->tableView(), 0));
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"seek 11"}) << "the cue's start, not its time";
  stage.expectClosesAfterAFifthOfASecond();
  ASSERT_TRUE(pumpMainUntil([&] { return dismissals == 1; }));
  stage.after(1);
  EXPECT_EQ(dismissals, 1);
  EXPECT_EQ(orvu::TallyoTrackingManager::shared()->fields().dataStore.value("captionSearch", ""),
            "seek");
}

// What the search lists: every cue without an active clip; with one, the
// cues with an end inside its window, timed from its start; nothing for a
// window that cannot be used.
TEST_F(CaptionSearchTest, ListsTheCuesOfTheWindow) {
  struct Case {
    const char* name;
    std::shared_ptr<orvu::Clipping> clip;
    const char* listed;
  } cases[] = {
      {"no clip", nullptr, "early start|Find me here|late end|find me too"},
      {"a clip that is not active", clip10To60(false),
       "early start|Find me here|late end|find me too"},
      {"10 to 60 s", clip10To60(true), "Find me here@1|find me too@20"},
      {"a start after the end", clip10To60(true, platform::CMTime(700, 10)), ""},
      {"a start that is not a number", clip10To60(true, platform::CMTime()), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model =
        make(item(kFrEnDe), Tracks{track(url("/c/en.vtt"), "en")}, config(true, true), c.clip);
    choose(*model, "en");
    ASSERT_TRUE(pumpMainUntil([&] { return model->allowCaptionSearch(); }));
    auto search = presentSearch(*model);
    ASSERT_TRUE(search);
    EXPECT_EQ(listed(search->dataSource), c.listed);
    ASSERT_TRUE(testsupport::tapCancel(search->textSearchBar()));
    stage.after(platform::UIViewController::kTransitionDuration);
    ASSERT_TRUE(pumpMainUntil([&] { return !stage.presenter->presentedViewController(); }));
  }
}

// Without current cues nothing is presented and the delegate hears that
// the search cannot be used now.
TEST_F(CaptionSearchTest, WithoutCues) {
  auto model = make(item(kFrEnDe), Tracks{en});
  takeCalls();
  model->presentCaptionSearch(stage.presenter, [this] { ++dismissals; });
  EXPECT_FALSE(stage.presenter->presentedViewController());
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"button allowed"});

  EXPECT_EQ(dismissals, 0);
}

}  // namespace
