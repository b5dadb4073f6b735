#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"
#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {
namespace {

// The sheet comes from its nib in the library's bundle.
TEST(SelectableOptionsController, InstantiatesFromItsNib) {
  libraryBundle();
  auto sheet = instantiateFromNib<SelectableOptionsController>();
  EXPECT_EQ(sheet->nibName(), "SelectableOptionsController");
  EXPECT_EQ(sheet->nibBundle(), libraryBundle());
  EXPECT_TRUE(sheet->view());
}

// A tap moves the one mark to the tapped row and hands it on; tapping the
// marked row keeps it and hands it on again.
TEST(SelectableOptionsController, AChoiceMovesTheMark) {
  struct Case {
    const char* what;
    int markedBefore;
    std::size_t tapped;
  };
  const Case cases[] = {
      {"no mark before", -1, 2},
      {"another row marked", 0, 2},
      {"the marked row again", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SelectableOptionsController sheet;
    for (int i = 0; i < 3; ++i) {
      sheet.dataSource.push_back(
          std::make_shared<PlaybackSpeedOptionType>(i == c.markedBefore, "r", 1.0f));
    }
    std::vector<std::shared_ptr<SelectableOptionObject>> chosen;
    sheet.optionSelectionCompletion = [&](const auto& row) { chosen.push_back(row); };
    sheet.chooseRowForTesting(c.tapped);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(sheet.dataSource[i]->isSelected(), i == c.tapped) << i;
    }
    EXPECT_EQ(chosen,
              std::vector<std::shared_ptr<SelectableOptionObject>>{sheet.dataSource[c.tapped]});
  }
}

}  // namespace
}  // namespace orvu
