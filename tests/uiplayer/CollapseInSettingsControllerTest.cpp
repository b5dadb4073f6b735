/*
 * Tests the sheet that gathers player settings into rows: the contents of a row, the layout built
 * in code, reloading, and the ways the sheet is chosen from or closed. The row and layout tests
 * build a row or sheet directly, without a window. Tests of taps, drags and dismissal use
 * ShownSheet, which puts the sheet on a presenter in a key window and steps its transitions with a
 * manual clock. System version, screen size and the library bundle are process-wide state, so
 * tests set what they depend on first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/UIPlayer/CollapseInSettingsController.hpp"
#include "OrvuFramework/UIPlayer/CollapseInSettingsRow.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/OverlayGrabHandleView.hpp"
#include "OrvuFramework/UIPlayer/OverlayInteractiveDismisser.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionCell.hpp"
#include "OrvuFramework/UIPlayer/SelfSizingTableView.hpp"
#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIDevice.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UIImageView.hpp"
#include "Platform/UIKit/UILabel.hpp"
#include "Platform/UIKit/UILayoutGuide.hpp"
#include "Platform/UIKit/UIPanGestureRecognizer.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/ViewerGestures.hpp"
#include "tests/uiplayer/SheetStage.hpp"

namespace orvu {
namespace {

using namespace platform;
using Accessory = UITableViewCell::AccessoryType;
using Attribute = NSLayoutConstraint::Attribute;
using Collapse = Meta_CollapseSettings;

// A number that matches no known setting, used to reach the fallback with an empty title and no
// icon.
constexpr auto kUnrecognised = static_cast<Collapse>(9);

// Where a row's icon comes from, as "symbol:name", "bundle:name", "badge"
// or "none".
std::string source(const std::shared_ptr<UIImage>& icon) {
  if (!icon) return "none";
  // The badge is recognised by pointer, so qualityBadgeImage() has to return the same image on
  // every call. It is tested first because its origin alone would not identify it.
  if (icon == PlayerControlsView::qualityBadgeImage()) return "badge";
  switch (icon->origin()) {
    case UIImage::Origin::systemSymbol:
      return "symbol:" + icon->name();
    case UIImage::Origin::bundle:
      return "bundle:" + icon->name();
    default:
      return "other";
  }
}

// Each setting has its fixed title and icon: the image of that name in the
// library's bundle, else the system symbol from 13 on, else none; quality
// has the overlay's badge on any version; a number the sheet does not know
// has neither. Every row shows its value and a chevron.
TEST(CollapseInSettingsRow, TitleAndIconBySetting) {
  struct Case {
    Collapse option;
    int os;
    bool bundled;
    const char* title;
    const char* icon;
  };
  // The cases walk down the order of sources. With the bundle's image present the version does not
  // matter, as speed on 12 shows. Without it, chapters gets the symbol on 13 and nothing on 12.
  const Case cases[] = {
      {Collapse::chapters, 26, true, "Chapters", "bundle:list.bullet"},
      {Collapse::speed, 26, true, "Playback Speed", "bundle:speedometer"},
      {Collapse::quality, 26, true, "Quality", "badge"},
      {Collapse::captionSearch, 26, true, "Caption Search", "bundle:magnifyingglass.circle.fill"},
      {Collapse::saveOffline, 26, true, "Save Offline", "none"},
      {Collapse::captions, 26, true, "Captions", "bundle:captions.bubble.fill"},
      {Collapse::saveVideoOffline, 26, true, "Save Offline", "none"},
      {kUnrecognised, 26, true, "", "none"},
      {Collapse::speed, 12, true, "Playback Speed", "bundle:speedometer"},
      {Collapse::speed, 26, false, "Playback Speed", "symbol:speedometer"},
      {Collapse::chapters, 13, false, "Chapters", "symbol:list.bullet"},
      {Collapse::chapters, 12, false, "Chapters", "none"},
      {Collapse::quality, 12, false, "Quality", "badge"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.option)) + " on " + std::to_string(c.os) +
                 (c.bundled ? "" : " without the bundle's images"));
    ProcessInfo::setOperatingSystemVersion({c.os, 0, 0});
    auto bundle = libraryBundle();
    // Holds what the bundle had before the images are taken out; a resource that was absent is
    // kept as nullopt and so goes back as absent.
    std::map<std::string, std::optional<std::vector<std::uint8_t>>> kept;
    if (!c.bundled) {
      for (const char* name :
           {"list.bullet", "speedometer", "magnifyingglass.circle.fill", "captions.bubble.fill"}) {
        kept[name] = bundle->resource(name);
        bundle->setResource(name, std::nullopt);
      }
    }
    // Runs with and without a value, since title, icon and chevron must not depend on it.
    for (std::optional<std::string> value :
         {std::optional<std::string>("1.25x"), std::optional<std::string>()}) {
      CollapseInSettingsRow row({c.option, value});
      EXPECT_EQ(row.title(), c.title);
      EXPECT_EQ(source(row.icon()), c.icon);
      EXPECT_EQ(row.detailText(), value);
      EXPECT_EQ(row.accessoryType(), Accessory::disclosureIndicator);
    }
    // Puts the images back for later cases, which use the same bundle. The checks above are EXPECT
    // and not ASSERT, so a failed one does not skip this step.
    for (const auto& [name, data] : kept) bundle->setResource(name, data);
  }
}

using Player = sheettest::OrientedPlayer;

// A landscape key window whose root presents a settings sheet; choices are
// recorded.
struct ShownSheet {
  // Declared first, so the clock is in place before the window and the sheet are built and is
  // destroyed after them.
  testsupport::ManualClock clock;
  std::shared_ptr<UIWindowScene> scene = std::make_shared<UIWindowScene>();
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect{{0, 0}, {844, 390}});
  std::shared_ptr<CollapseInSettingsController> sheet =
      std::make_shared<CollapseInSettingsController>();
  std::vector<Collapse> chosen;

  // Scene, orientation and key window are set up before presenting. The presenter is the window's
  // root, and that is where presenter() finds it again.
  explicit ShownSheet(std::shared_ptr<UIViewController> presenter = std::make_shared<Player>()) {
    UIApplication::shared().connectScene(scene);
    scene->setInterfaceOrientation(UIInterfaceOrientation::landscapeLeft);
    window->setWindowScene(scene);
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    // Filled before the sheet is presented. Tests count on this order: row 0 is speed, row 1 is
    // quality.
    sheet->dataSource = {{Collapse::speed, "1.25x"}, {Collapse::quality, "Auto"}};
    // The closure keeps the address of this object, so a ShownSheet must not be copied or moved
    // while its sheet can still call back.
    sheet->optionSelectionCompletion = [this](Collapse option) { chosen.push_back(option); };
    presenter->present(sheet, false);
    // Presenting finishes on the main queue even without animation, so the constructor waits until
    // the sheet has appeared before a test touches it.
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return sheet->isAppeared(); }));
  }
  std::shared_ptr<UIViewController> presenter() const { return window->rootViewController(); }
  // Lets a running transition end.
  void settle() {
    // Moves the clock by one full transition, then runs the main queue so that the work queued at
    // its end gets done.
    clock.advance(UIViewController::kTransitionDuration);
    testsupport::pumpMain();
  }
  bool gone() const { return presenter()->presentedViewController() == nullptr; }
};

// The active constraint of `holder` from `item`'s `attribute`, if any.
std::shared_ptr<NSLayoutConstraint> constraintOn(const UIView& holder, const UIView* item,
                                                 Attribute attribute) {
  for (const auto& c : holder.constraints()) {
    // Inactive constraints are passed over, and the first match wins. Only constraints held by
    // `holder` itself are searched, so a caller must name the view that owns the constraint.
    if (c->isActive() && c->firstItem().get() == item && c->firstAttribute() == attribute) return c;
  }
  return nullptr;
}

// "second.attribute+constant" for a constraint to another item, the constant
// alone for a size; "-" for none.
std::string tieOf(const std::shared_ptr<NSLayoutConstraint>& c, const UIView* second) {
  // For a bottom edge 8 above its target this gives "to:4:-8": the expected item, its attribute
  // number 4, then the constant. "other" marks a tie to the wrong item, and the constant loses any
  // fraction in the cast to int.
  if (!c) return "-";
  const auto* item = c->secondItem().get();
  std::string to = !item ? "size" : item == second ? "to" : "other";
  return to + ":" + std::to_string(static_cast<int>(c->secondAttribute())) + ":" +
         std::to_string(static_cast<int>(c->constant()));
}

// Loading builds the sheet in code: a clear backdrop over the whole root
// that a single tap closes, a black rounded card centred 8 above the safe
// area, min(width, height) - 32 wide, holding the strip on top and a clear
// table below it that never scrolls; only the card follows a drag.
TEST(CollapseInSettingsController, BuildsItsCardInCode) {
  struct Case {
    CGSize screen;
    double width;
  };
  // The shorter side decides: 390 - 32 = 358 in either orientation of the first screen, and 768 -
  // 32 = 736 on the third.
  for (const auto& c : {Case{{390, 844}, 358}, Case{{844, 390}, 358}, Case{{1024, 768}, 736}}) {
    SCOPED_TRACE(c.width);
    // Set before the view loads, because the card's width is a plain constant worked out from the
    // screen and not a tie to another view.
    UIScreen::main()->setBounds({{0, 0}, c.screen});
    auto sheet = std::make_shared<CollapseInSettingsController>();
    // The dismisser acts on the card and the strip, which do not exist until the view is loaded;
    // view() on the next line loads it.
    EXPECT_FALSE(sheet->interactiveDismisser());
    auto root = sheet->view();
    EXPECT_EQ(root->backgroundColor(), UIColor::clear());

    auto dimmed = sheet->dimmedView();
    EXPECT_EQ(dimmed->superview(), root);
    EXPECT_FALSE(dimmed->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(dimmed->backgroundColor(), UIColor::clear());
    for (auto edge : {Attribute::top, Attribute::leading, Attribute::trailing, Attribute::bottom}) {
      // The edge's own number is expected as the second attribute, so top must be tied to top,
      // leading to leading and so on, with no inset.
      EXPECT_EQ(tieOf(constraintOn(*root, dimmed.get(), edge), root.get()),
                "to:" + std::to_string(static_cast<int>(edge)) + ":0");
    }
    ASSERT_EQ(dimmed->gestureRecognizers().size(), 1u);
    auto tap = std::dynamic_pointer_cast<UITapGestureRecognizer>(dimmed->gestureRecognizers()[0]);
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->numberOfTapsRequired(), 1u);

    auto card = sheet->cardContainer();
    EXPECT_EQ(card->superview(), root);
    EXPECT_FALSE(card->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(card->backgroundColor(), UIColor(0, 0, 0, 1));
    EXPECT_EQ(card->layer()->cornerRadius(), 16);
    EXPECT_TRUE(card->layer()->masksToBounds());
    // The bottom is measured from this guide and not from the root's edge; the negative constant
    // moves the card up.
    const auto* safeArea = root->safeAreaLayoutGuide().get();
    EXPECT_EQ(tieOf(constraintOn(*root, card.get(), Attribute::centerX), root.get()), "to:9:0");
    EXPECT_EQ(tieOf(constraintOn(*root, card.get(), Attribute::bottom), safeArea), "to:4:-8");
    // A size has no second item and is held by the view it sizes, so the search is in the card and
    // not in the root.
    EXPECT_EQ(tieOf(constraintOn(*card, card.get(), Attribute::width), nullptr),
              "size:0:" + std::to_string(static_cast<int>(c.width)));

    auto strip = sheet->grabHandle();
    EXPECT_EQ(strip->superview(), card);
    EXPECT_FALSE(strip->translatesAutoresizingMaskIntoConstraints());
    for (auto edge : {Attribute::top, Attribute::leading, Attribute::trailing}) {
      EXPECT_EQ(tieOf(constraintOn(*card, strip.get(), edge), card.get()),
                "to:" + std::to_string(static_cast<int>(edge)) + ":0");
    }
    EXPECT_EQ(tieOf(constraintOn(*strip, strip.get(), Attribute::height), nullptr), "size:0:22");

    auto table = sheet->tableView();
    EXPECT_EQ(table->superview(), card);
    EXPECT_FALSE(table->translatesAutoresizingMaskIntoConstraints());
    EXPECT_EQ(table->backgroundColor(), UIColor::clear());
    EXPECT_EQ(table->separatorStyle(), UITableView::SeparatorStyle::none);
    EXPECT_EQ(table->tintColor(), UIColor(1, 1, 1, 1));
    // The sheet has several bases, and a base can sit at another address than the whole object.
    // The cast gives the address for this interface.
    EXPECT_EQ(table->dataSource().get(), static_cast<UITableViewDataSource*>(sheet.get()));
    EXPECT_EQ(table->delegate().get(), static_cast<UITableViewDelegate*>(sheet.get()));
    EXPECT_EQ(table->rowHeight(), UITableView::kAutomaticDimension);
    EXPECT_EQ(table->estimatedRowHeight(), 44);
    EXPECT_FALSE(table->isScrollEnabled());
    ASSERT_TRUE(table->tableFooterView());
    EXPECT_TRUE(table->tableFooterView()->subviews().empty());
    // Attribute 4 is the bottom of the strip, so the table begins where the strip ends. With its
    // bottom tied to the card's, the table's height also decides how tall the card is.
    EXPECT_EQ(tieOf(constraintOn(*card, table.get(), Attribute::top), strip.get()), "to:4:0");
    for (auto edge : {Attribute::leading, Attribute::trailing, Attribute::bottom}) {
      EXPECT_EQ(tieOf(constraintOn(*card, table.get(), edge), card.get()),
                "to:" + std::to_string(static_cast<int>(edge)) + ":0");
    }

    auto dismisser = sheet->interactiveDismisser();
    ASSERT_TRUE(dismisser);
    EXPECT_EQ(dismisser->viewController(), sheet);
    EXPECT_EQ(dismisser->translatingViews(), (std::vector<std::shared_ptr<UIView>>{card}));
    // This is the recogniser that the drag test picks up as the first on the strip.
    EXPECT_EQ(strip->gestureRecognizers().size(), 1u);
  }
}

// One cell per item: its title, its value (nothing without one), a chevron
// and its icon; without an icon the icon is hidden and the title sits flush
// left.
TEST(CollapseInSettingsController, RowsShowTheirSettings) {
  ProcessInfo::setOperatingSystemVersion({26, 0, 0});
  // The item's value is shown as it is; none (null) shows nothing.
  struct Case {
    Collapse option;
    const char* value;
    const char* title;
    const char* icon;
  };
  const Case cases[] = {
      {Collapse::speed, "1.25x", "Playback Speed", "bundle:speedometer"},
      {Collapse::quality, "Auto", "Quality", "badge"},
      {Collapse::chapters, nullptr, "Chapters", "bundle:list.bullet"},
      {Collapse::saveOffline, nullptr, "Save Offline", "none"},
      {Collapse::saveVideoOffline, "x", "Save Offline", "none"},
      {kUnrecognised, nullptr, "", "none"},
  };
  // Building a std::string from a null pointer is undefined, so null is turned into nullopt here.
  const auto valueOf = [](const Case& c) {
    return c.value ? std::optional<std::string>(c.value) : std::nullopt;
  };
  auto sheet = std::make_shared<CollapseInSettingsController>();
  for (const auto& c : cases) sheet->dataSource.push_back({c.option, valueOf(c)});
  // The table is created while the view loads, so this has to come before tableView() is used.
  sheet->loadViewIfNeeded();
  auto table = sheet->tableView();
  table->reloadData();
  // Stops here when the count is off, as the loop below indexes cells and cases with the same
  // number.
  ASSERT_EQ(table->visibleCells().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.title + std::string(" ") + std::to_string(i));
    auto cell = std::dynamic_pointer_cast<SelectableOptionCell>(table->visibleCells()[i]);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel.lock()->text(), c.title);
    EXPECT_EQ(cell->secondaryLabel.lock()->text(), valueOf(c));
    EXPECT_EQ(cell->accessoryType(), Accessory::disclosureIndicator);
    auto icon = cell->iconImageView.lock();
    const bool shown = std::string(c.icon) != "none";
    EXPECT_EQ(source(icon->image()), c.icon);
    // Hiding alone is not enough: a hidden view still takes part in Auto Layout, so the icon's
    // width of 24 and the gap of 12 must both drop to 0 for the title to move left.
    EXPECT_EQ(icon->isHidden(), !shown);
    EXPECT_EQ(cell->iconWidthConstraint.lock()->constant(), shown ? 24 : 0);
    EXPECT_EQ(cell->titleLeadingConstraint.lock()->constant(), shown ? 12 : 0);
  }
  // A value that goes away is cleared from a reused cell.
  sheet->dataSource = {{Collapse::speed, std::nullopt}};
  table->reloadData();
  auto cell = std::dynamic_pointer_cast<SelectableOptionCell>(table->visibleCells().at(0));
  EXPECT_EQ(cell->secondaryLabel.lock()->text(), std::nullopt);
}

// The provider is asked only once the view is loaded; the table then shows
// its items at once.
TEST(CollapseInSettingsController, ReloadsFromItsProviderOnceLoaded) {
  auto sheet = std::make_shared<CollapseInSettingsController>();
  sheet->dataSource = {{Collapse::speed, "1x"}};
  int asked = 0;
  auto provider = [&] {
    ++asked;
    return std::vector<CollapseInSettingsItem>{{Collapse::quality, "Auto"},
                                               {Collapse::speed, "2x"}};
  };
  sheet->dataSourceProvider = provider;
  // Before loading, a reload must do nothing: no call to the provider, no loading of the view as a
  // side effect, and the old item still in place.
  sheet->reloadDataSource();
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(sheet->isViewLoaded());
  ASSERT_EQ(sheet->dataSource.size(), 1u);
  EXPECT_EQ(sheet->dataSource[0].currentValue, "1x");

  // Now the view is loaded but there is no provider, so both the items and the table must be left
  // alone.
  sheet->dataSourceProvider = nullptr;
  sheet->loadViewIfNeeded();
  // Counted after loading, so reloads made while loading do not blur the comparison.
  const auto reloads = sheet->tableView()->reloadCount();
  sheet->reloadDataSource();
  EXPECT_EQ(sheet->dataSource.size(), 1u);
  EXPECT_EQ(sheet->tableView()->reloadCount(), reloads);

  sheet->dataSourceProvider = provider;
  sheet->reloadDataSource();
  EXPECT_EQ(asked, 1);
  // The provider's list replaces the old one: two items, where appending would have given three.
  ASSERT_EQ(sheet->dataSource.size(), 2u);
  EXPECT_EQ(sheet->dataSource[1].currentValue, "2x");
  const auto& cells = sheet->tableView()->visibleCells();
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(
      std::dynamic_pointer_cast<SelectableOptionCell>(cells[1])->secondaryLabel.lock()->text(),
      "2x");
}

// A row tap hands its setting on once, deselects the row and leaves the
// sheet open; a tap on the backdrop closes the sheet without a choice.
TEST(CollapseInSettingsController, RowTapChoosesBackdropTapCloses) {
  ShownSheet f;
  auto table = f.sheet->tableView();
  // The second row, which ShownSheet fills with quality.
  table->tapRow({0, 1});
  EXPECT_EQ(f.chosen, std::vector<Collapse>{Collapse::quality});
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  // Gives a dismissal started by the tap time to finish, so the next check would notice one.
  f.settle();
  EXPECT_FALSE(f.gone());
  EXPECT_TRUE(sheettest::tapEntry(*f.sheet, Collapse::speed));
  // Chapters is not among this sheet's items, so there is no row to tap and no choice is recorded.
  EXPECT_FALSE(sheettest::tapEntry(*f.sheet, Collapse::chapters));
  EXPECT_EQ(f.chosen, (std::vector<Collapse>{Collapse::quality, Collapse::speed}));

  ASSERT_TRUE(testsupport::tapZone(f.sheet->dimmedView(), 1));
  f.settle();
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return f.gone(); }));
  // Still the two choices from the rows: closing through the backdrop must not report one.
  EXPECT_EQ(f.chosen.size(), 2u);
}

// The strip drags the card alone, downwards; a release past 80 points or
// faster than 800 points a second closes the sheet, any other keeps it.
TEST(CollapseInSettingsController, DragOnTheStrip) {
  using State = UIGestureRecognizer::State;
  struct Case {
    const char* what;
    double drag, speed;
    bool closes;
  };
  // Either limit is enough on its own. 81 points closes at no speed and 801 points a second closes
  // after only 10 points, while 79 points at 100 stays under both.
  const Case cases[] = {
      {"81 points", 81, 0, true},
      {"79 points slowly", 79, 100, false},
      {"a flick", 10, 801, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShownSheet f;
    auto strip = f.sheet->grabHandle();
    auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(strip->gestureRecognizers().at(0));
    ASSERT_TRUE(pan);
    // Fires the states in the order a real drag would. The distance comes with the changed state,
    // the speed only with the ended one.
    ASSERT_TRUE(pan->fire(State::began, {}, {}));
    ASSERT_TRUE(pan->fire(State::changed, {}, {0, c.drag}));
    EXPECT_EQ(f.sheet->cardContainer()->transform(), CGAffineTransform::makeTranslation(0, c.drag));
    // Strip and table sit inside the card and move with it. A transform of their own would shift
    // them twice.
    EXPECT_TRUE(strip->transform().isIdentity());
    EXPECT_TRUE(f.sheet->tableView()->transform().isIdentity());
    ASSERT_TRUE(pan->fire(State::ended, {}, {0, c.drag}, {0, c.speed}));
    // Needed for both outcomes: the sheet either finishes closing or finishes sliding back to its
    // place.
    f.settle();
    if (c.closes) {
      EXPECT_TRUE(testsupport::pumpMainUntil([&] { return f.gone(); }));
    } else {
      EXPECT_FALSE(f.gone());
      // Staying open is not enough; the card must also return to where it started, with no
      // leftover shift.
      EXPECT_TRUE(f.sheet->cardContainer()->transform().isIdentity());
    }
    EXPECT_TRUE(f.chosen.empty());
  }
}

// The caller's completion runs once the sheet is gone, and only then is a
// presenting player screen turned to an orientation it supports.
TEST(CollapseInSettingsController, DismissalRunsTheCompletionBeforeTheRotation) {
  for (bool player : {true, false}) {
    SCOPED_TRACE(player ? "player screen" : "other presenter");
    // The player pass ends with one orientation request and the second pass expects none, so the
    // second must not go on from the first one's state.
    Launch::relaunchForTesting();
    ShownSheet f(player ? std::make_shared<Player>() : std::make_shared<UIViewController>());
    // Doubles as the signal that the completion has run: it stays empty until then.
    std::optional<std::size_t> requestsAtCompletion;
    f.sheet->dismiss(true, [&] {
      // The count is taken inside the completion, because afterwards it could not show which of
      // the two came first.
      requestsAtCompletion = UIDevice::current()->orientationRequests().size();
      EXPECT_TRUE(f.gone());
    });
    f.settle();
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return requestsAtCompletion.has_value(); }));
    // No request at completion, yet one in the list below for a player screen, so the rotation
    // came second. Any other presenter never causes one.
    EXPECT_EQ(*requestsAtCompletion, 0u);
    EXPECT_EQ(UIDevice::current()->orientationRequests(),
              player ? std::vector<int>{1} : std::vector<int>{});
  }
}

// Over the full screen whatever a caller sets, never autorotating, with the
// presenter's orientations, else the shared player screen's.
TEST(CollapseInSettingsController, PresentationAnswers) {
  // The mask is given to the presenter alone, so the sheet can only get this answer by asking it.
  ShownSheet f(std::make_shared<Player>(UIInterfaceOrientationMaskLandscapeLeft));
  f.sheet->setModalPresentationStyle(UIModalPresentationStyle::overCurrentContext);
  EXPECT_EQ(f.sheet->modalPresentationStyle(), UIModalPresentationStyle::overFullScreen);
  EXPECT_FALSE(f.sheet->shouldAutorotate());
  EXPECT_EQ(f.sheet->supportedInterfaceOrientations(), UIInterfaceOrientationMaskLandscapeLeft);
  EXPECT_EQ(f.sheet->preferredInterfaceOrientationForPresentation(),
            UIInterfaceOrientation::landscapeRight);

  // Never presented, so it has no presenter to ask and falls back to the shared player screen.
  auto alone = std::make_shared<CollapseInSettingsController>();
  auto shared = sharedPlayerViewController();
  // Makes sure the shared screen's answer differs from the mask used above, so the comparison
  // below cannot pass on that earlier value.
  ASSERT_NE(shared->supportedInterfaceOrientations(), UIInterfaceOrientationMaskLandscapeLeft);
  EXPECT_EQ(alone->supportedInterfaceOrientations(), shared->supportedInterfaceOrientations());
  EXPECT_EQ(alone->preferredInterfaceOrientationForPresentation(),
            shared->preferredInterfaceOrientationForPresentation());
}

// The type is private to this test, so the sheet can only recognise it by its class name at run
// time. Renaming it would break the match.
class UIDropShadowView : public UIView {};

// From 26 on, laying out clears the nearest drop-shadow container above the
// sheet, and no other view.
TEST(CollapseInSettingsController, ClearsTheDropShadowBehindTheCard) {
  // The two versions on either side of the limit: 26 clears the container, 25 leaves it grey.
  for (int major : {26, 25}) {
    SCOPED_TRACE(major);
    ProcessInfo::setOperatingSystemVersion({major, 0, 0});
    auto sheet = std::make_shared<CollapseInSettingsController>();
    const UIColor grey(0.5, 0.5, 0.5, 1);
    auto outer = std::make_shared<UIDropShadowView>();
    auto inner = std::make_shared<UIDropShadowView>();
    for (const auto& v : {outer, inner}) v->setBackgroundColor(grey);
    // Nests two containers of the same kind, outer around inner around the sheet, to show that the
    // search upwards stops at the first one found.
    outer->addSubview(inner);
    inner->addSubview(sheet->view());
    // Called directly, since no window is there to run a layout pass.
    sheet->viewDidLayoutSubviews();
    // Grey on both versions: only the nearer container may change.
    EXPECT_EQ(outer->backgroundColor(), grey);
    EXPECT_EQ(inner->backgroundColor(), major >= 26 ? UIColor::clear() : grey);
  }
}

}  // namespace
}  // namespace orvu
