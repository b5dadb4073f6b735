#include "OrvuFramework/UIPlayer/AutoCompleterViewController.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/Debouncer.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptions.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionCell.hpp"
#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/CALayer.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIDevice.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UIImageView.hpp"
#include "Platform/UIKit/UILabel.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UISearchBar.hpp"
#include "Platform/UIKit/UITableView.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "tests/support/ListText.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/uiplayer/SheetStage.hpp"

namespace orvu {
namespace {

using namespace platform;
using Caption = SearchableCaptions::SearchableCaption;
using Level = TallyoCaptionSearchLevel;

using Player = sheettest::OrientedPlayer;

class RecordingDelegate : public AutoCompleterViewControllerDelegate {
 public:
  void didSelectSearchResult(const std::shared_ptr<SearchableCaptionType>& result) override {
    picked.push_back(result->displayText());
  }
  std::vector<std::string> picked;
};

std::shared_ptr<AutoCompleterViewController> makeScreen() {
  libraryBundle();
  return instantiateFromNib<AutoCompleterViewController>();
}

// Cues starting at seconds 1, 2, 3 ...
CaptionSearchEntries cues(const std::vector<std::string>& texts) {
  CaptionSearchEntries out;
  double second = 1;
  for (const auto& text : texts) {
    out.push_back(Caption::make("1", {second, second + 1, text}));
    ++second;
  }
  return out;
}

std::string titles(const CaptionSearchEntries& entries) {
  std::string out;
  for (const auto& entry : entries) testsupport::appendListed(out, "|", entry->optionTitle());
  return out;
}

Level level() {
  return TallyoTrackingManager::shared()->fields().captionSearchLevel;
}

// A landscape key window whose root presents the search over `entries`;
// onDismissed counts its runs.
struct ShownSearch {
  testsupport::ManualClock clock;
  std::shared_ptr<UIWindowScene> scene = std::make_shared<UIWindowScene>();
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect{{0, 0}, {844, 390}});
  std::shared_ptr<AutoCompleterViewController> screen = makeScreen();
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  int dismissals = 0;

  explicit ShownSearch(CaptionSearchEntries entries = cues({"ab one", "Abc two", "xyz"}),
                       std::shared_ptr<UIViewController> presenter = std::make_shared<Player>()) {
    UIApplication::shared().connectScene(scene);
    scene->setInterfaceOrientation(UIInterfaceOrientation::landscapeLeft);
    window->setWindowScene(scene);
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    screen->dataSource = std::move(entries);
    screen->delegate = delegate;
    screen->onDismissed = [this] { ++dismissals; };
    presenter->present(screen, false);
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return screen->isAppeared(); }));
  }
  std::shared_ptr<UIViewController> presenter() const { return window->rootViewController(); }
  UISearchBar& searchBar() const { return *screen->textSearchBar(); }
  UITableView& table() const { return *screen->tableView(); }
  void after(double seconds) {
    clock.advance(seconds);
    testsupport::pumpMain();
  }
  bool gone() const { return presenter()->presentedViewController() == nullptr; }
  // The rows the table shows, by their titles.
  std::string rows() const {
    std::string out;
    for (const auto& cell : table().visibleCells()) {
      auto row = std::dynamic_pointer_cast<SelectableOptionCell>(cell);
      testsupport::appendListed(out, "|", row->titleLabel.lock()->text().value_or(""));
    }
    return out;
  }
};

// The nib connects the outlets; connecting them wires the field and the
// table to the screen; loading raises the keyboard, shows every entry and
// gives the field its dark square look.
TEST(AutoCompleterViewController, LoadsFromItsNib) {
  // Before system version 13 the field is found under its key.
  for (int major : {26, 12}) {
    SCOPED_TRACE(major);
    Launch::relaunchForTesting();
    ProcessInfo::setOperatingSystemVersion({major, 0, 0});
    auto screen = makeScreen();
    ASSERT_EQ(screen->nibName(), "AutoCompleterViewController");
    screen->dataSource = cues({"one", "two"});
    screen->loadViewIfNeeded();
    auto bar = screen->textSearchBar();
    auto table = screen->tableView();
    ASSERT_TRUE(bar && table && screen->searchContainerView());
    EXPECT_EQ(bar->superview(), screen->searchContainerView());
    EXPECT_EQ(bar->delegate(), screen);
    EXPECT_EQ(table->dataSource(), screen);
    EXPECT_EQ(table->delegate(), screen);
    EXPECT_EQ(table->tintColor(), UIColor(1, 1, 1, 1));
    EXPECT_EQ(table->rowHeight(), UITableView::kAutomaticDimension);
    EXPECT_EQ(table->estimatedRowHeight(), 64);
    EXPECT_EQ(table->separatorColor(), UIColor::sheetSeparator());

    EXPECT_TRUE(bar->isFirstResponder());
    EXPECT_EQ(screen->searchResults(), screen->dataSource);
    EXPECT_EQ(table->visibleCells().size(), 2u);

    EXPECT_EQ(bar->barStyle(), UISearchBar::BarStyle::black);
    EXPECT_EQ(bar->keyboardAppearance(), UISearchBar::KeyboardAppearance::dark);
    EXPECT_EQ(bar->searchBarStyle(), UISearchBar::Style::minimal);
    EXPECT_EQ(bar->tintColor(), UIColor(1, 1, 1, 1));
    const auto& field = bar->searchTextField();
    EXPECT_EQ(field->textColor(), UIColor(1, 1, 1, 1));
    EXPECT_EQ(field->backgroundColor(), UIColor(1, 1, 1, 0.08));
    EXPECT_EQ(field->borderStyle(), UITextField::BorderStyle::none);
    for (const auto& squared : {std::static_pointer_cast<UIView>(field),
                                std::static_pointer_cast<UIView>(field->backgroundView())}) {
      ASSERT_TRUE(squared);
      EXPECT_EQ(squared->layer()->cornerRadius(), 0);
      EXPECT_TRUE(squared->layer()->masksToBounds());
    }
    ASSERT_TRUE(field->attributedPlaceholder());
    EXPECT_EQ(field->attributedPlaceholder()->foregroundColor, UIColor(1, 1, 1, 0.5));
    EXPECT_EQ(field->placeholder(), field->attributedPlaceholder()->string);
    auto icon = std::dynamic_pointer_cast<UIImageView>(field->leftView());
    ASSERT_TRUE(icon && icon->image());
    EXPECT_EQ(icon->tintColor(), UIColor(1, 1, 1, 0.6));
    EXPECT_EQ(icon->image()->renderingMode(), UIImage::RenderingMode::alwaysTemplate);
  }
}

// Filtering waits for half a second of quiet and then uses the last text;
// a single character keeps the list shown, an empty field shows all. Every
// change reports the level "search" at once.
TEST(AutoCompleterViewController, FiltersAfterHalfASecondOfQuiet) {
  ShownSearch f;
  struct Step {
    const char* typed;
    double then;       // seconds on the clock afterwards
    const char* rows;  // the rows shown afterwards
    int filters;       // table reloads since the step before
  };
  const Step steps[] = {
      {"ab", 0.3, "ab one|Abc two|xyz", 0},
      {"abc", 0.49, "ab one|Abc two|xyz", 0},
      {nullptr, 0.01, "Abc two", 1},  // once, with "abc"
      {"a", 0.5, "Abc two", 0},
      {" AB ", 0.5, "ab one|Abc two", 1},
      {"", 0.5, "ab one|Abc two|xyz", 1},
      {"bo", 0.5, "ab one", 1},  // the cue's own spaces do not count
      {"b o", 0.5, "", 1},       // the query's do
      {"  ", 0.5, "ab one|Abc two|xyz", 1},
  };
  auto reloads = f.table().reloadCount();
  EXPECT_LT(level(), Level::search);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.typed ? step.typed : "(waiting)");
    if (step.typed) {
      f.searchBar().type(step.typed);
      EXPECT_EQ(level(), Level::search);
    }
    f.after(step.then);
    EXPECT_EQ(f.rows(), step.rows);
    EXPECT_EQ(titles(f.screen->searchResults()), step.rows);
    EXPECT_EQ(f.table().reloadCount() - reloads, static_cast<std::size_t>(step.filters));
    reloads = f.table().reloadCount();
  }
  EXPECT_EQ(level(), Level::search);
  EXPECT_EQ(f.dismissals, 0);
}

// A list holding an entry that is not a caption filters to nothing; such an
// entry picked closes the screen at once, tells no delegate and reports no
// seek.
TEST(AutoCompleterViewController, EntriesThatAreNotCaptions) {
  auto entries = cues({"ab"});
  entries.push_back(std::make_shared<PlaybackSpeedOptionType>(false, "ab speed", 1.0f));
  ShownSearch f(entries);
  f.searchBar().type("ab");
  f.after(0.5);
  EXPECT_EQ(f.screen->searchResults().size(), 0u);

  f.searchBar().type("");
  f.after(0.5);
  ASSERT_EQ(f.screen->searchResults().size(), 2u);
  f.table().tapRow({0, 1});
  EXPECT_TRUE(f.gone()) << "closes at once";
  EXPECT_FALSE(f.searchBar().isFirstResponder());
  EXPECT_TRUE(f.delegate->picked.empty());
  EXPECT_NE(level(), Level::seek);
  f.after(UIViewController::kTransitionDuration);
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return f.dismissals == 1; }));
}

// A cue row shows the cue's text, its time and a chevron; before a row
// shows, its buttons with a background image get it as a template image in
// the accessory tint.
TEST(AutoCompleterViewController, Rows) {
  ShownSearch f(cues({"first"}));
  auto cell = std::dynamic_pointer_cast<SelectableOptionCell>(f.table().visibleCells().at(0));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->titleLabel.lock()->text(), "first");
  EXPECT_EQ(cell->secondaryLabel.lock()->text(), "00:01");
  EXPECT_EQ(cell->accessoryType(), UITableViewCell::AccessoryType::disclosureIndicator);

  auto button = std::make_shared<UIButton>();
  auto image =
      std::make_shared<UIImage>(UIImage::Origin::bundle, "chevron.forward", CGSize{10, 16});
  button->setBackgroundImage(image, UIControlStateNormal);
  auto plain = std::make_shared<UIButton>();
  cell->addSubview(button);
  cell->addSubview(plain);
  f.screen->willDisplay(f.table(), cell, {0, 0});
  for (auto state :
       {button->backgroundImage(UIControlStateNormal), button->image(UIControlStateNormal)}) {
    ASSERT_TRUE(state);
    EXPECT_EQ(state->renderingMode(), UIImage::RenderingMode::alwaysTemplate);
  }
  EXPECT_EQ(button->tintColor(), UIColor::sheetAccessoryTint());
  EXPECT_FALSE(plain->image(UIControlStateNormal));
  EXPECT_NE(plain->tintColor(), UIColor::sheetAccessoryTint());
}

// A cue picked lowers the keyboard and reports the level "seek". With a
// delegate, the delegate hears of it and the screen closes 0.2 s later,
// then onDismissed runs once; without one the screen stays.
TEST(AutoCompleterViewController, PickingACue) {
  for (bool withDelegate : {true, false}) {
    SCOPED_TRACE(withDelegate ? "delegate" : "no delegate");
    Launch::relaunchForTesting();
    ShownSearch f;
    if (!withDelegate) f.delegate.reset();
    f.searchBar().type("two");
    f.after(0.5);
    f.table().tapRow({0, 0});
    EXPECT_FALSE(f.searchBar().isFirstResponder());
    EXPECT_EQ(level(), Level::seek);
    if (f.delegate) {
      EXPECT_EQ(f.delegate->picked, std::vector<std::string>{"Abc two"});
    }
    f.after(0.19);
    EXPECT_FALSE(f.gone()) << "closed too early";
    f.after(0.01 + UIViewController::kTransitionDuration);
    if (!withDelegate) {
      EXPECT_FALSE(f.gone());
      EXPECT_EQ(f.dismissals, 0);
      continue;
    }
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return f.gone() && f.dismissals == 1; }));
    f.after(1);
    EXPECT_EQ(f.dismissals, 1);
  }
}

// The search button only lowers the keyboard; cancel lowers it and closes
// the screen at once, without a delegate call; onDismissed runs once.
TEST(AutoCompleterViewController, SearchAndCancelButtons) {
  ShownSearch f;
  f.searchBar().type("xy");
  f.searchBar().clickSearchButton();
  EXPECT_FALSE(f.searchBar().isFirstResponder());
  EXPECT_EQ(f.rows(), "ab one|Abc two|xyz") << "filtering is not forced";
  EXPECT_FALSE(f.gone());

  f.searchBar().clickCancelButton();
  EXPECT_TRUE(f.gone());
  f.after(UIViewController::kTransitionDuration);
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return f.dismissals == 1; }));
  f.after(1);  // the pending filter fires into a closed screen
  EXPECT_EQ(f.dismissals, 1);
  EXPECT_TRUE(f.delegate->picked.empty());
}

// A screen covered by another one it presents stays: onDismissed waits for
// its own dismissal.
TEST(AutoCompleterViewController, CoveredIsNotDismissed) {
  ShownSearch f;
  auto cover = std::make_shared<UIViewController>();
  cover->setModalPresentationStyle(UIModalPresentationStyle::fullScreen);
  f.screen->present(cover, false);
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !f.screen->isAppeared(); }));
  EXPECT_EQ(f.dismissals, 0);
}

// Orientations are the presenter's, else the shared player screen's; the
// screen never autorotates and is presented over the full screen whatever
// a caller sets. Once gone, a presenting player screen turns back, after
// the caller's completion.
TEST(AutoCompleterViewController, PresentationAndDismissal) {
  {
    ShownSearch f(cues({"x"}), std::make_shared<Player>(UIInterfaceOrientationMaskLandscapeLeft));
    f.screen->setModalPresentationStyle(UIModalPresentationStyle::overCurrentContext);
    EXPECT_EQ(f.screen->modalPresentationStyle(), UIModalPresentationStyle::overFullScreen);
    EXPECT_FALSE(f.screen->shouldAutorotate());
    EXPECT_EQ(f.screen->supportedInterfaceOrientations(), UIInterfaceOrientationMaskLandscapeLeft);
    EXPECT_EQ(f.screen->preferredInterfaceOrientationForPresentation(),
              UIInterfaceOrientation::landscapeRight);
    auto alone = makeScreen();
    auto shared = sharedPlayerViewController();
    EXPECT_EQ(alone->supportedInterfaceOrientations(), shared->supportedInterfaceOrientations());
    EXPECT_EQ(alone->preferredInterfaceOrientationForPresentation(),
              shared->preferredInterfaceOrientationForPresentation());
  }
  for (bool player : {true, false}) {
    SCOPED_TRACE(player ? "player screen" : "other presenter");
    Launch::relaunchForTesting();
    ShownSearch f(cues({"x"}),
                  player ? std::make_shared<Player>() : std::make_shared<UIViewController>());
    std::optional<std::size_t> requestsAtCompletion;
    f.screen->dismiss(
        true, [&] { requestsAtCompletion = UIDevice::current()->orientationRequests().size(); });
    f.after(UIViewController::kTransitionDuration);
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return requestsAtCompletion.has_value(); }));
    EXPECT_EQ(*requestsAtCompletion, 0u);
    EXPECT_EQ(UIDevice::current()->orientationRequests(),
              player ? std::vector<int>{1} : std::vector<int>{});
    EXPECT_EQ(f.dismissals, 1);
  }
}

}  // namespace
}  // namespace orvu
