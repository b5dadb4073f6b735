/*
 * Checks the cells that show option rows, first as a sheet's table makes them and then built by
 * hand, together with a table view that takes its height from its content. The sheet tests fill
 * dataSource, call reloadData and then read the visible cells, in that order, because the cells
 * are read from the table and not from the rows. The hand-built tests wire local views into the
 * cell's outlets and read those views back after one call. Text is compared as an optional, so a
 * label without text differs from one holding an empty string.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/ChapterOptionType.hpp"
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionCell.hpp"
#include "OrvuFramework/UIPlayer/SelectableSecondaryOptionsController.hpp"
#include "OrvuFramework/UIPlayer/SelfSizingTableView.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UIImageView.hpp"
#include "Platform/UIKit/UILabel.hpp"
#include "Platform/UIKit/UITableView.hpp"

namespace orvu {
namespace {

using namespace platform;
using Accessory = UITableViewCell::AccessoryType;

// Start and display time are given apart so that a test can set both and see which one reaches the
// label.
std::shared_ptr<SelectableOptionObject> chapter(double start, std::optional<double> display) {
  return std::make_shared<ChapterOptionType>(Chapter{"c", "Part", start, {}, display}, false);
}

// A row outside the visible cells makes at() throw, while a cell of another class comes back as
// null, which the caller has to check.
std::shared_ptr<SelectableOptionCell> cellAt(UITableView& table, std::size_t row) {
  return std::dynamic_pointer_cast<SelectableOptionCell>(table.visibleCells().at(row));
}

// The chapter sheet shows a chapter's display time, else its start, with a
// chevron tinted for the sheet; a row that is not a chapter gets an empty
// cell.
TEST(SelectableOptionCell, RowsOfTheChapterSheet) {
  struct Case {
    const char* what;
    std::shared_ptr<SelectableOptionObject> row;
    std::optional<std::string> title, time;
    Accessory accessory;
  };
  // 3725 s is 1 h, 2 min and 5 s, and the one-digit hour is padded with a space, giving "
  // 1:02:05"; 65 s is below an hour and gives "01:05". Both rows start at 10 s, so a cell that
  // used the start would show "00:10" and fail.
  const Case cases[] = {
      {"over an hour", chapter(10, 3725), "Part", " 1:02:05", Accessory::disclosureIndicator},
      {"under an hour", chapter(10, 65), "Part", "01:05", Accessory::disclosureIndicator},
      {"no display time", chapter(30, std::nullopt), "Part", "00:30",
       Accessory::disclosureIndicator},
      {"not a chapter", std::make_shared<PlaybackSpeedOptionType>(true, "2x", 2.0f), std::nullopt,
       std::nullopt, Accessory::none},
  };
  auto sheet = SelectableSecondaryOptionsController::instantiate();
  EXPECT_EQ(sheet->nibName(), "SelectableOptionsController");
  // The qualified call bypasses virtual dispatch and reads the base class's answer, whatever a
  // subclass's override of the getter would return.
  EXPECT_EQ(sheet->platform::UIViewController::modalPresentationStyle(),
            UIModalPresentationStyle::overCurrentContext);
  EXPECT_EQ(sheet->view()->backgroundColor(), UIColor::clear());
  // The rows go in in the order of the cases, which is what lets the loop below use one index for
  // both.
  for (const auto& c : cases) sheet->dataSource.push_back(c.row);
  auto table = sheet->tableView();
  ASSERT_TRUE(table);
  table->reloadData();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    auto cell = cellAt(*table, i);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel.lock()->text(), c.title);
    EXPECT_EQ(cell->secondaryLabel.lock()->text(), c.time);
    EXPECT_EQ(cell->accessoryType(), c.accessory);
    // The chevron has no outlet here, so it is found by its type among the direct subviews.
    // Counting instead of stopping at the first button also catches a cell that holds two.
    std::size_t chevrons = 0;
    for (const auto& view : cell->subviews()) {
      auto button = std::dynamic_pointer_cast<UIButton>(view);
      if (!button) continue;
      ++chevrons;
      auto image = button->image(UIControlStateNormal);
      // A failed ASSERT leaves the whole test, not just this row, and keeps the next line from
      // dereferencing null.
      ASSERT_TRUE(image);
      // A template image is drawn in the tint colour; in another mode the tint checked below could
      // have no visible effect.
      EXPECT_EQ(image->renderingMode(), UIImage::RenderingMode::alwaysTemplate);
      EXPECT_EQ(button->backgroundImage(UIControlStateNormal), image);
      EXPECT_EQ(button->tintColor(), UIColor::sheetAccessoryTint());
    }
    EXPECT_EQ(chevrons, c.accessory == Accessory::disclosureIndicator ? 1u : 0u);
  }
}

// A cell fresh from its nib is empty with the sheet's selected background;
// a reused one is emptied before its next row, so a row that is not a
// chapter keeps nothing of the chapter shown before.
TEST(SelectableOptionCell, LoadAndReuse) {
  auto sheet = SelectableSecondaryOptionsController::instantiate();
  auto table = sheet->tableView();
  sheet->dataSource = {chapter(0, 65)};
  table->reloadData();
  auto first = cellAt(*table, 0);
  ASSERT_TRUE(first->selectedBackgroundView());
  EXPECT_EQ(first->selectedBackgroundView()->backgroundColor(), UIColor::sheetSelectedBackground());
  EXPECT_EQ(first->reuseIdentifier(), "SelectableOptionCellIdentifier");

  // A speed row has nothing to show in this sheet, so any text, accessory or icon found afterwards
  // can only be left over from the chapter.
  sheet->dataSource = {std::make_shared<PlaybackSpeedOptionType>(true, "2x", 2.0f)};
  table->reloadData();
  auto again = cellAt(*table, 0);
  // The same cell object has to come back. With a new cell the checks below would pass without
  // showing that anything had been cleared.
  ASSERT_EQ(again, first) << "reused";
  EXPECT_EQ(again->titleLabel.lock()->text(), std::nullopt);
  EXPECT_EQ(again->secondaryLabel.lock()->text(), std::nullopt);
  EXPECT_EQ(again->accessoryType(), Accessory::none);
  EXPECT_TRUE(again->iconImageView.lock()->isHidden());
}

// The plain sheet's cell: the title and a checkmark on the marked row.
TEST(SelectableOptionCell, ConfigureMarksTheSelectedRow) {
  // Each pass builds its own cell, so the checkmark of the first cannot leak into the unmarked
  // second.
  for (bool marked : {true, false}) {
    SelectableOptionCell cell;
    auto title = std::make_shared<UILabel>();
    auto secondary = std::make_shared<UILabel>();
    // Old text stands in the second label beforehand, so the check for no text shows that
    // configure clears it.
    secondary->setText("old");
    // The outlets are read through lock() and do not keep the labels alive; the local pointers do.
    cell.titleLabel = title;
    cell.secondaryLabel = secondary;
    cell.configure(PlaybackSpeedOptionType(marked, "1.5x", 1.5f));
    EXPECT_EQ(title->text(), "1.5x");
    EXPECT_EQ(secondary->text(), std::nullopt);
    EXPECT_EQ(cell.accessoryType(), marked ? Accessory::checkmark : Accessory::none);
  }
}

// setIcon touches only the outlets that are connected; without the icon
// view it changes nothing at all.
TEST(SelectableOptionCell, SetIconTouchesOnlyConnectedOutlets) {
  // The first three flags choose the outlets to connect, and the fourth whether setIcon gets an
  // image or null.
  struct Case {
    const char* what;
    bool icon, width, leading;
    bool image;
    double widthAfter, leadingAfter;
    bool hidden;
  };
  // The constraints start at 7 and 9, values that setIcon gives in none of these cases, so an
  // untouched constant can be told from a written one. With everything connected an image gives 24
  // and 12, and null gives 0 and 0 and hides the view. Without the icon view both stay at 7 and 9
  // even though the constraints are connected.
  const Case cases[] = {
      {"all connected, an image", true, true, true, true, 24, 12, false},
      {"all connected, no image", true, true, true, false, 0, 0, true},
      {"no icon view", false, true, true, true, 7, 9, false},
      {"no width constraint", true, false, true, true, 7, 12, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SelectableOptionCell cell;
    auto icon = std::make_shared<UIImageView>();
    auto anchor = std::make_shared<UIView>();
    auto width = NSLayoutConstraint::make(icon, NSLayoutConstraint::Attribute::width,
                                          NSLayoutConstraint::Relation::equal, nullptr,
                                          NSLayoutConstraint::Attribute::notAnAttribute, 1, 7);
    // This constant is the gap between the icon's trailing edge and the view after it, so 0 closes
    // the gap when there is no icon.
    auto leading = NSLayoutConstraint::make(anchor, NSLayoutConstraint::Attribute::leading,
                                            NSLayoutConstraint::Relation::equal, icon,
                                            NSLayoutConstraint::Attribute::trailing, 1, 9);
    // Views and constraints exist in each case, connected or not, so the ones left out can still
    // be checked for being untouched.
    if (c.icon) cell.iconImageView = icon;
    if (c.width) cell.iconWidthConstraint = width;
    if (c.leading) cell.titleLeadingConstraint = leading;
    auto image =
        c.image ? std::make_shared<UIImage>(UIImage::Origin::drawn, "", CGSize{24, 24}) : nullptr;
    cell.setIcon(image);
    EXPECT_EQ(icon->image(), c.icon ? image : nullptr);
    EXPECT_EQ(icon->isHidden(), c.hidden);
    EXPECT_EQ(width->constant(), c.widthAfter);
    EXPECT_EQ(leading->constant(), c.leadingAfter);
  }
}

// The table's intrinsic height is its content height; only a change of the
// content size tells layout.
TEST(SelfSizingTableView, FollowsItsContentHeight) {
  SelfSizingTableView table;
  // The width is reported as having no intrinsic value, which leaves it to the constraints; an
  // empty table has height 0.
  EXPECT_EQ(table.intrinsicContentSize(), (CGSize{UIView::kNoIntrinsicMetric, 0}));
  table.setContentSize({300, 132});
  // Setting an equal size again must not count, hence one invalidation after two calls.
  table.setContentSize({300, 132});
  EXPECT_EQ(table.intrinsicContentSizeInvalidations(), 1u);
  EXPECT_EQ(table.intrinsicContentSize(), (CGSize{UIView::kNoIntrinsicMetric, 132}));
  // Only the width changes, from 300 to 320, and it still counts: the whole size is compared, not
  // just the height that the intrinsic size uses.
  table.setContentSize({320, 132});
  EXPECT_EQ(table.intrinsicContentSizeInvalidations(), 2u);
}

}  // namespace
}  // namespace orvu
