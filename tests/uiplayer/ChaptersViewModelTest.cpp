/*
 * Checks how a list of chapters is sorted into rows, how a playback time is mapped to a chapter
 * title, and how the chapter sheet reports a pick. The first tests use the model alone. The sheet
 * tests present it on a stage, then drop the delegate or the model before tapping a row, so they
 * also pin down who owns whom. Picks are written to a vector shared with the test, which stays
 * readable after the delegate is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/ChaptersViewModel.hpp"
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"
#include "tests/support/ViewerGestures.hpp"
#include "tests/uiplayer/SheetStage.hpp"

namespace {

using orvu::Chapter;
using orvu::ChaptersViewModel;

Chapter chapter(std::string title, double startTime, std::optional<double> displayTime = {}) {
  // Braced initialisers run left to right, so the id is built from the title before the title is
  // moved from.
  return Chapter{"id-" + title, std::move(title), startTime, std::nullopt, displayTime};
}

std::vector<std::string> titles(const std::vector<std::shared_ptr<orvu::ChapterOptionType>>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row->optionTitle());
  return out;
}

TEST(ChaptersViewModel, RowsAreSortedByStartAndShareObjectsWithTheReversedList) {
  // "middle" and "also 30" both start at 30 and must keep the order they were given in, so the
  // sort has to be stable.
  ChaptersViewModel model({chapter("late", 60), chapter("first", 0), chapter("middle", 30),
                           chapter("also 30", 30, 31.5)},
                          {});
  EXPECT_TRUE(model.isChaptersEnabled());
  EXPECT_EQ(titles(model.availableChapters()),
            (std::vector<std::string>{"first", "middle", "also 30", "late"}));
  const auto& rows = model.availableChapters();
  const auto& reversed = model.availableChaptersReversed();
  ASSERT_EQ(reversed.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // This compares pointers, not titles: both lists must hold the very same row objects.
    EXPECT_EQ(reversed[i], rows[rows.size() - 1 - i]);
    EXPECT_FALSE(rows[i]->isSelected());
  }
  // Beside the title: the display time when there is one, else the start.
  EXPECT_EQ(rows[1]->secondaryTime(), 30.0);
  EXPECT_EQ(rows[2]->secondaryTime(), 31.5);
  EXPECT_EQ(rows[2]->chapter(), chapter("also 30", 30, 31.5));
}

TEST(ChaptersViewModel, TheChapterAtATimeIsTheLatestStartAtOrBeforeIt) {
  struct Case {
    std::vector<Chapter> chapters;
    double at;
    std::optional<std::string> title;
  };
  // The starts are given out of order, so the lookup cannot lean on the order of the input.
  const std::vector<Chapter> starts{chapter("sixty", 60), chapter("zero", 0),
                                    chapter("thirty", 30)};
  const std::vector<Chapter> fromFive{chapter("five", 5), chapter("ten", 10)};
  const std::vector<Chapter> equalStarts{chapter("given first", 10), chapter("given later", 10),
                                         chapter("before", 0)};
  // For equalStarts the sorted order is "before" at 0, "given first" at 10, "given later" at 10;
  // the last one not after 10 is "given later", and at 9.99 only "before" qualifies. NAN compares
  // false with every start, so it finds no chapter, just like a time before the first start.
  const Case cases[] = {
      {starts, 29.9, "zero"},       {starts, 30, "thirty"},           {starts, 0, "zero"},
      {starts, 10'000, "sixty"},  // ends are not consulted
      {starts, -0.5, std::nullopt}, {starts, NAN, std::nullopt},      {fromFive, 2, std::nullopt},
      {fromFive, INFINITY, "ten"},  {equalStarts, 10, "given later"}, {equalStarts, 9.99, "before"},
      {{}, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.chapters.size() << " chapters at " << c.at);
    ChaptersViewModel model(c.chapters, {});
    EXPECT_EQ(model.isChaptersEnabled(), !c.chapters.empty());
    EXPECT_EQ(model.chapterTitle(c.at), c.title);
  }
}

}  // namespace

namespace chaptersheet {

using orvu::SelectableOptionObject;
using sheettest::SheetStage;

class RecordingChapters : public orvu::ChaptersViewModelDelegate {
 public:
  // What the delegate heard outlives it.
  explicit RecordingChapters(std::shared_ptr<std::vector<std::string>> picks)
      : picks_(std::move(picks)) {}
  void didSelectChapter(const std::string& title, double startTime) override {
    // std::to_string prints a double with six decimals, hence "B 30.000000" in the expected picks.
    picks_->push_back(title + " " + std::to_string(startTime));
  }

 private:
  std::shared_ptr<std::vector<std::string>> picks_;
};

// The sheet lists the chapters by start; a pick reaches the delegate while
// it and the model exist, and the sheet closes 0.2 s after any pick and is
// then freed.
TEST(ChaptersViewModel, TheChapterSheet) {
  // The tap always lands on row 1, which is "B" after sorting, although it was given last.
  struct Case {
    const char* what;
    bool delegateGone, modelGone, otherRow;
    std::vector<std::string> picks;
  };
  const Case cases[] = {
      {"the second chapter", false, false, false, {"B 30.000000"}},
      {"the delegate gone", true, false, false, {}},
      {"the model gone", false, true, false, {}},
      {"a row that is not a chapter", false, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetStage stage;
    auto picks = std::make_shared<std::vector<std::string>>();
    // The test holds a reference of its own. Once that is reset, the expected silence can only
    // come about if neither model nor sheet keeps the delegate alive.
    auto delegate = std::make_shared<RecordingChapters>(picks);
    auto model = std::make_shared<ChaptersViewModel>(
        std::vector<Chapter>{chapter("C", 60), chapter("A", 0), chapter("B", 30)}, delegate);
    model->presentChapters(stage.presenter);
    // Held weakly so that the check at the end sees when the sheet is really freed.
    std::weak_ptr<orvu::SelectableOptionsController> weakSheet = stage.sheet();
    auto sheet = weakSheet.lock();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(titles(model->availableChapters()), (std::vector<std::string>{"A", "B", "C"}));
    // The form of std::equal with both ends also fails when the lengths differ; the elements are
    // compared as pointers.
    ASSERT_TRUE(std::equal(sheet->dataSource.begin(), sheet->dataSource.end(),
                           model->availableChapters().begin(), model->availableChapters().end()));
    if (c.otherRow) {
      // The row is replaced after the sheet has been filled, so the tap meets an option that is no
      // chapter. The sheet must still close, without a pick.
      sheet->dataSource[1] = std::make_shared<orvu::PlaybackSpeedOptionType>(false, "2x", 2.0f);
    }
    // This strong reference has to go before the tap, or the sheet could never expire below.
    sheet.reset();
    if (c.delegateGone) delegate.reset();
    if (c.modelGone) model.reset();

    // The locked pointer is a temporary that lives to the end of this statement, long enough for
    // the tap and no longer.
    ASSERT_TRUE(testsupport::tapRow(weakSheet.lock()->tableView(), 1));
    EXPECT_EQ(*picks, c.picks);
    stage.expectClosesAfterAFifthOfASecond();
    // The last references may be let go on a later turn of the main queue, so this polls instead
    // of checking once.
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return weakSheet.expired(); })) << "freed";
  }
}

// Without chapters nothing shows.
TEST(ChaptersViewModel, NoSheetWithoutChapters) {
  SheetStage stage;
  ChaptersViewModel model({}, {});
  model.presentChapters(stage.presenter);
  EXPECT_EQ(stage.presenter->presentedViewController(), nullptr);
}

}  // namespace chaptersheet
