/*
 * Drives a table view and a search bar through their public calls and checks what reaches their
 * delegates. Cells travel from a nib's factory closure, through an identifier registered on the
 * table, to the data source's dequeue during a reload; taps come back through the delegate. Nib
 * factories are registered by static calls, so they go in before the table asks for cells and are
 * replaced by null at the end. The search bar test types and presses buttons, then reaches the
 * inner text field by its getter and by key.
 */
#include "Platform/UIKit/UITableView.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/UIKit/UISearchBar.hpp"

namespace platform {
namespace {

class WakingCell : public UITableViewCell {
 public:
  void awakeFromNib() override { awake = true; }
  bool awake = false;
};

// Rows named by text; every cell comes from the nib "WakingCell".
struct Rows : UITableViewDataSource, UITableViewDelegate {
  std::vector<std::string> names;
  std::vector<std::string> log;

  int numberOfRowsInSection(UITableView&, int) override { return static_cast<int>(names.size()); }
  // Dequeues under the identifier the test registers, so a reload yields cells only once that
  // registration is in place.
  std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table, IndexPath path) override {
    return table.dequeueReusableCell("WakingCellIdentifier", path);
  }
  bool willDisplay(UITableView&, const std::shared_ptr<UITableViewCell>&, IndexPath path) override {
    log.push_back("display " + names[path.row]);
    return true;
  }
  bool didSelectRowAt(UITableView&, IndexPath path) override {
    log.push_back("select " + names[path.row]);
    return true;
  }
};

TEST(UITableViewTest, CellsComeFromTheRegisteredNibAndRowsReachTheDelegate) {
  UINib::registerNib("WakingCell", nullptr, [](NSObject*) {
    return std::vector<std::shared_ptr<NSObject>>{std::make_shared<WakingCell>()};
  });
  // A factory whose object is a plain view: the identifier can be registered, but a dequeue gives
  // null because no cell comes out.
  UINib::registerNib("NotACell", nullptr, [](NSObject*) {
    return std::vector<std::shared_ptr<NSObject>>{std::make_shared<UIView>()};
  });
  auto table = std::make_shared<UITableView>();
  // Has to run before the registration below, since it checks the answer for an unknown
  // identifier.
  EXPECT_EQ(table->dequeueReusableCell("WakingCellIdentifier", {}), nullptr) << "not registered";
  table->registerNib(UINib("WakingCell", Bundle::main()), "WakingCellIdentifier");
  table->registerNib(UINib("NotACell", nullptr), "NotACellIdentifier");
  // No factory has the name "Missing". Registering the identifier is still accepted; the failure
  // shows as null at the dequeue.
  table->registerNib(UINib("Missing", nullptr), "MissingIdentifier");
  EXPECT_EQ(table->dequeueReusableCell("NotACellIdentifier", {}), nullptr);
  EXPECT_EQ(table->dequeueReusableCell("MissingIdentifier", {}), nullptr);

  auto rows = std::make_shared<Rows>();
  rows->names = {"a", "b"};
  table->setDataSource(rows);
  table->setDelegate(rows);
  table->reloadData();
  ASSERT_EQ(table->visibleCells().size(), 2u);
  // The cast proves that the cell is the nib's own class and not a default one.
  auto cell = std::dynamic_pointer_cast<WakingCell>(table->visibleCells()[1]);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->awake);
  EXPECT_EQ(cell->reuseIdentifier(), "WakingCellIdentifier");
  EXPECT_NE(table->visibleCells()[0], cell) << "each dequeue makes a cell";

  // A tap selects the row and tells the delegate, hence "select b" in the log; the deselection
  // below adds no entry.
  table->tapRow({0, 1});
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
  table->deselectRow({0, 1}, true);
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_EQ(rows->log, (std::vector<std::string>{"display a", "display b", "select b"}));
  // The factories were registered apart from this table, so they are cleared here to keep them out
  // of later tests.
  UINib::registerNib("WakingCell", nullptr, nullptr);
  UINib::registerNib("NotACell", nullptr, nullptr);
}

struct Typing : UISearchBarDelegate {
  std::vector<std::string> log;
  bool textDidChange(UISearchBar&, const std::string& text) override {
    log.push_back("text " + text);
    return true;
  }
  bool searchButtonClicked(UISearchBar&) override {
    log.push_back("search");
    return true;
  }
};

TEST(UISearchBarTest, TypingReachesTheDelegateAndTheFieldIsReachableBothWays) {
  auto bar = std::make_shared<UISearchBar>();
  auto typing = std::make_shared<Typing>();
  bar->setDelegate(typing);
  bar->type("he");
  bar->clickSearchButton();
  bar->clickCancelButton();  // not implemented by this delegate
  EXPECT_EQ(typing->log, (std::vector<std::string>{"text he", "search"}));
  EXPECT_EQ(bar->searchTextField()->text(), "he");
  EXPECT_EQ(bar->valueForKey("searchField"), bar->searchTextField());
  EXPECT_EQ(bar->valueForKey("other"), nullptr);

  // Plain and attributed placeholders are one value: text set on the bar shows up in the field's
  // attributed form, and "Find" set with a colour reads back as plain text.
  auto field = bar->searchTextField();
  bar->setPlaceholder("Search");
  EXPECT_EQ(field->attributedPlaceholder()->string, "Search");
  field->setAttributedPlaceholder(NSAttributedString{"Find", std::nullopt, UIColor(1, 1, 1, 0.5)});
  EXPECT_EQ(field->placeholder(), "Find");
  EXPECT_TRUE(std::dynamic_pointer_cast<UISearchBarBackground>(field->subviews().front()));
  // Focus asked of the bar lands on its inner field.
  EXPECT_TRUE(bar->becomeFirstResponder());
  EXPECT_TRUE(field->isFirstResponder());
}

}  // namespace
}  // namespace platform
