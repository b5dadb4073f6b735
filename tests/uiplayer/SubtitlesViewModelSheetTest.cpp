// The caption sheet: a pick applied end to end, the guards, and what is left
// once the controller is gone.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "tests/support/ViewerGestures.hpp"
#include "tests/uiplayer/SheetStage.hpp"
#include "tests/uiplayer/SubtitlesViewModelFixture.hpp"

namespace {

using namespace captiontest;

std::string payloadOf(const ClosedCaptionOptionType& row) {
  return nlohmann::json{{"caption", row.identifier().value_or(row.languageCode())}}.dump();
}

class CaptionSheetTest : public SubtitlesViewModelTest {
 protected:
  void SetUp() override {
    SubtitlesViewModelTest::SetUp();
    server.answer("/c/fr.vtt", ok(kFrenchCues));
    server.answer("/c/en.vtt", ok(kEnglishCues));
    // The addresses name the server's port, known once it runs.
    fr = track(url("/c/fr.vtt"), "fr");
    en = track(url("/c/en.vtt"), "en-US");
  }
  // The sheet for `model`'s item, shown; the closure counts its runs.
  std::shared_ptr<orvu::SelectableOptionsController> present(SubtitlesViewModel& model) {
    model.presentCaptionOptions(model.mediaPlayerItem(), stage.presenter, [this] {
      ++closures;
      EXPECT_EQ(stage.presenter->presentedViewController(), nullptr) << "ran before the sheet went";
    });
    return stage.sheet();
  }

  sheettest::SheetStage stage;
  std::shared_ptr<ClosedCaption> fr, en;
  int closures = 0;
};

// The sheet lists the controller's rows over the current context on a
// clear background. A caption row selects its option, sends its event,
// marks the asset's tracks for the next item, loads its cues, tells the
// delegate, closes 0.2 s later and then runs the closure; the off row
// switches captions off the same way.
TEST_F(CaptionSheetTest, APickAppliesEndToEnd) {
  struct Case {
    const char* what;
    std::string languageCode;  // "" for the off row
    std::string shownAfter;
    bool frMarked, enMarked;
    bool fetchesFr;  // the French cues downloaded
  };
  const Case cases[] = {
      {"French", "fr", "Francais", true, false, true},
      {"off", "", "", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    en->setIsSelected(true);
    auto playerItem = item(kFrEnDe);
    auto model = make(playerItem, Tracks{fr, en});
    const auto gets = server.requestCount("/c/fr.vtt");
    newEvents();
    takeCalls();
    closures = 0;

    auto sheet = present(*model);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->dataSource.size(), model->availableCaptions().size());
    EXPECT_TRUE(std::equal(sheet->dataSource.begin(), sheet->dataSource.end(),
                           model->availableCaptions().begin()));
    EXPECT_EQ(sheet->platform::UIViewController::modalPresentationStyle(),
              platform::UIModalPresentationStyle::overCurrentContext);
    EXPECT_EQ(sheet->view()->backgroundColor(), platform::UIColor::clear());
    std::size_t index = 0;
    while (model->availableCaptions()[index]->languageCode() != c.languageCode) ++index;
    auto row = model->availableCaptions()[index];

    ASSERT_TRUE(testsupport::tapRow(sheet->tableView(), index));
    EXPECT_EQ(shown(*playerItem), c.shownAfter);
    EXPECT_EQ(newEvents(),
              c.languageCode.empty()
                  ? std::vector<std::string>{"captionVisibilityFalse"}
                  : std::vector<std::string>{"captionLanguageChange " + payloadOf(*row)});
    EXPECT_TRUE(row->isSelected());
    EXPECT_EQ(fr->isSelected(), c.frMarked);
    EXPECT_EQ(en->isSelected(), c.enMarked);
    auto calls = takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "change to '" + c.languageCode + "'");
    if (c.fetchesFr) {
      EXPECT_TRUE(pumpMainUntil([&] { return server.requestCount("/c/fr.vtt") == gets + 1; }));
    }
    EXPECT_EQ(closures, 0);

    std::weak_ptr<orvu::SelectableOptionsController> weakSheet = sheet;
    sheet.reset();
    stage.expectClosesAfterAFifthOfASecond();
    EXPECT_TRUE(pumpMainUntil([&] { return closures == 1; }));
    EXPECT_TRUE(pumpMainUntil([&] { return weakSheet.expired(); })) << "freed";
  }
}

// The sheet shows only for the controller's own item, with rows and a
// legible group.
TEST_F(CaptionSheetTest, GuardsShowNothing) {
  auto model = make(item(kFrEnDe), Tracks{fr});
  auto other = item(kFrEnDe);
  model->presentCaptionOptions(other, stage.presenter, nullptr);
  EXPECT_EQ(stage.presenter->presentedViewController(), nullptr);

  auto bare = make(item({}), Tracks{fr});
  ASSERT_TRUE(bare->availableCaptions().empty());
  bare->presentCaptionOptions(bare->mediaPlayerItem(), stage.presenter, nullptr);
  EXPECT_EQ(stage.presenter->presentedViewController(), nullptr);
}

// Once the controller is gone a pick still selects the option and sends the
// event, and nothing more: the tracks keep their marks and the sheet stays.
TEST_F(CaptionSheetTest, APickAfterTheControllerIsGone) {
  auto playerItem = item(kFrEnDe);
  auto model = make(playerItem, Tracks{fr, en});
  auto sheet = present(*model);
  ASSERT_TRUE(sheet);
  const auto index = 2u;  // de, en-US, fr, off
  ASSERT_EQ(model->availableCaptions()[index]->languageCode(), "fr");
  model.reset();
  newEvents();
  takeCalls();

  ASSERT_TRUE(testsupport::tapRow(sheet->tableView(), index));
  EXPECT_EQ(shown(*playerItem), "Francais");
  ASSERT_EQ(newEvents().size(), 1u);
  EXPECT_FALSE(fr->isSelected());
  EXPECT_TRUE(takeCalls().empty());
  stage.after(1);
  EXPECT_EQ(stage.presenter->presentedViewController(), sheet);
  EXPECT_EQ(closures, 0);
}

// A row that is not a caption row only closes the sheet 0.2 s later and runs
// the closure.
TEST_F(CaptionSheetTest, ARowThatIsNotACaptionOnlyCloses) {
  auto playerItem = item(kFrEnDe);
  auto model = make(playerItem, Tracks{fr, en});
  auto sheet = present(*model);
  ASSERT_TRUE(sheet);
  const auto before = shown(*playerItem);
  sheet->dataSource.push_back(std::make_shared<orvu::PlaybackSpeedOptionType>(false, "2x", 2.0f));
  newEvents();
  takeCalls();

  ASSERT_TRUE(testsupport::tapRow(sheet->tableView(), sheet->dataSource.size() - 1));
  EXPECT_EQ(shown(*playerItem), before);
  EXPECT_TRUE(newEvents().empty());
  EXPECT_TRUE(takeCalls().empty());
  stage.expectClosesAfterAFifthOfASecond();
  EXPECT_TRUE(pumpMainUntil([&] { return closures == 1; }));
}

}  // namespace
