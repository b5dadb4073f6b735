/*
 * Drives the options sheet through its nib, layout, row selection, dismissal and gestures. Tests
 * of the card and the table use a bare sheet and load its view themselves, while the others
 * present the sheet from a landscape window that runs on a manual clock. There a transition ends
 * only after the clock has been advanced and the main queue pumped, so a test settles before it
 * asks whether the sheet is gone. Screen bounds and system version are process-wide values, set
 * before the sheet that reads them is loaded or laid out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/OverlayGrabHandleView.hpp"
#include "OrvuFramework/UIPlayer/OverlayInteractiveDismisser.hpp"
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"
#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIDevice.hpp"
#include "Platform/UIKit/UINib.hpp"
#include "Platform/UIKit/UIPanGestureRecognizer.hpp"
#include "Platform/UIKit/UIScene.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Platform/UIKit/UITableView.hpp"
#include "Platform/UIKit/UIViewAnimation.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/uiplayer/SheetStage.hpp"

namespace orvu {
namespace {

using namespace platform;
using Attribute = NSLayoutConstraint::Attribute;
using Rows = std::vector<std::shared_ptr<SelectableOptionObject>>;

using Player = sheettest::OrientedPlayer;

// A sheet from the library's nib; the bundle is made first, as the screen's
// overlay does.
std::shared_ptr<SelectableOptionsController> makeSheet() {
  // The result is dropped because only the call's effect matters; the sheet's nibBundle is later
  // expected to be this same bundle.
  libraryBundle();
  return instantiateFromNib<SelectableOptionsController>();
}

// The rows share title and speed, so a test tells them apart by position, mark and object
// identity.
Rows speedRows(std::initializer_list<bool> marks) {
  Rows rows;
  for (bool marked : marks) {
    rows.push_back(std::make_shared<PlaybackSpeedOptionType>(marked, "x", 1.0f));
  }
  return rows;
}

// A landscape key window whose root presents a sheet of three rows.
struct ShownSheet {
  // As the first member it is built before the window and the sheet and destroyed after them, so
  // they live wholly under the manual clock.
  testsupport::ManualClock clock;
  std::shared_ptr<UIWindowScene> scene = std::make_shared<UIWindowScene>();
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect{{0, 0}, {844, 390}});
  std::shared_ptr<SelectableOptionsController> sheet = makeSheet();

  // Scene, orientation and key window are in place before the sheet is presented. The default
  // player allows portrait only while the scene is landscape, the mismatch that the rotation test
  // needs.
  explicit ShownSheet(std::shared_ptr<UIViewController> presenter = std::make_shared<Player>()) {
    UIApplication::shared().connectScene(scene);
    scene->setInterfaceOrientation(UIInterfaceOrientation::landscapeLeft);
    window->setWindowScene(scene);
    window->setRootViewController(presenter);
    window->makeKeyAndVisible();
    sheet->dataSource = speedRows({false, true, false});
    presenter->present(sheet, false);
    // Even without animation the sheet counts as shown only after main-queue work has run. EXPECT
    // is used because ASSERT returns from the function, which a constructor does not allow.
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return sheet->isAppeared(); }));
  }
  std::shared_ptr<UIViewController> presenter() const { return window->rootViewController(); }
  // Lets a running transition end.
  void settle() {
    // The order matters: the clock first makes the end of the transition due, then the pump runs
    // what is waiting on the main queue.
    clock.advance(UIViewController::kTransitionDuration);
    testsupport::pumpMain();
  }
  bool gone() const { return presenter()->presentedViewController() == nullptr; }
};

// The active constraints of `root` on `item`, only those to `other` when set.
std::vector<std::shared_ptr<NSLayoutConstraint>> activeOn(const UIView& root, const UIView* item,
                                                          const UIView* other = nullptr) {
  std::vector<std::shared_ptr<NSLayoutConstraint>> found;
  for (const auto& c : root.constraints()) {
    // The items are compared by address. A constraint on one view alone, such as a width, has a
    // null second item.
    const auto* first = c->firstItem().get();
    const auto* second = c->secondItem().get();
    // The item may stand on either side. Only constraints held by the root are searched, so a
    // view's own width or height has to be looked up in that view's constraints.
    if (!c->isActive() || (first != item && second != item)) continue;
    if (other && first != other && second != other) continue;
    found.push_back(c);
  }
  return found;
}

// The library's nib gives the outlets and a card laid out at the bottom.
TEST(SelectableOptionsController, LoadsItsCardFromItsNib) {
  auto sheet = makeSheet();
  EXPECT_EQ(sheet->nibBundle(), libraryBundle());
  // Asking for the view loads the nib, which connects the outlets read next.
  auto root = sheet->view();
  auto table = sheet->tableView();
  auto dimmed = sheet->dimmedView();
  ASSERT_TRUE(table && dimmed);
  // The sheet inherits both table interfaces, and each base may sit at its own address, so the
  // pointer is converted to the matching base before comparing.
  EXPECT_EQ(table->dataSource().get(), static_cast<UITableViewDataSource*>(sheet.get()));
  EXPECT_EQ(table->delegate().get(), static_cast<UITableViewDelegate*>(sheet.get()));
  EXPECT_EQ(table->tintColor(), UIColor(1, 1, 1, 1));
  EXPECT_EQ(table->separatorColor(), UIColor::sheetSeparator());
  EXPECT_EQ(table->estimatedRowHeight(), 44);
  ASSERT_EQ(dimmed->gestureRecognizers().size(), 1u);

  // Active leading or trailing ties to the root would stretch the card to the root's edges and
  // fight its own width.
  for (const auto& c : activeOn(*root, table.get(), root.get())) {
    EXPECT_NE(c->firstAttribute(), Attribute::leading);
    EXPECT_NE(c->firstAttribute(), Attribute::trailing);
    if (c->firstAttribute() == Attribute::bottom) {
      EXPECT_EQ(c->constant(), -8);
    }
  }
  // Max Y is the bottom edge: the table rounds its lower corners and the strip its upper ones, so
  // the two look like one card.
  EXPECT_EQ(table->layer()->cornerRadius(), 16);
  EXPECT_EQ(table->layer()->maskedCorners(), CALayer::kMinXMaxYCorner | CALayer::kMaxXMaxYCorner);

  auto strip = sheet->grabHandle();
  EXPECT_EQ(strip->superview(), root);
  EXPECT_EQ(strip->layer()->maskedCorners(), CALayer::kMinXMinYCorner | CALayer::kMaxXMinYCorner);
  // Otherwise the strip's autoresizing mask would be turned into constraints that conflict with
  // the explicit ones.
  EXPECT_FALSE(strip->translatesAutoresizingMaskIntoConstraints());
  // The flags gather matches over all constraints, so the order in which they were added does not
  // matter.
  bool height22 = false, onTop = false;
  for (const auto& c : strip->constraints()) {
    height22 |= c->firstAttribute() == Attribute::height && c->constant() == 22;
  }
  for (const auto& c : activeOn(*root, strip.get())) {
    onTop |= c->firstAttribute() == Attribute::bottom && c->secondItem() == table &&
             c->secondAttribute() == Attribute::top;
  }
  EXPECT_TRUE(height22);
  EXPECT_TRUE(onTop);
  ASSERT_TRUE(sheet->interactiveDismisser());
  EXPECT_EQ(sheet->interactiveDismisser()->viewController(), sheet);
  // The dismisser moves table and strip together; the comparison also fixes their order.
  EXPECT_EQ(sheet->interactiveDismisser()->translatingViews(),
            (std::vector<std::shared_ptr<UIView>>{table, strip}));
  EXPECT_EQ(strip->gestureRecognizers().size(), 1u);
}

// The card is min(w, h) - 32 wide from the screen at load, centred, and ends
// 8 above the edge its bottom is tied to, whichever item the nib put first;
// other views of the nib are hidden.
TEST(SelectableOptionsController, CardLayout) {
  struct Case {
    const char* what;
    CGSize screen;
    bool tableFirst;
    double width, bottom;
  };
  // Turning the phone changes nothing, since min(390, 844) - 32 is 358 both ways; the tablet gives
  // 768 - 32 = 736. The sign of the gap follows the item order: table.bottom = root.bottom - 8 is
  // the same edge as root.bottom = table.bottom + 8.
  const Case cases[] = {
      {"portrait phone, table first", {390, 844}, true, 358, -8},
      {"landscape phone, root first", {844, 390}, false, 358, 8},
      {"tablet", {1024, 768}, true, 736, -8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the view loads, because the card's width is worked out from the screen at that
    // moment.
    UIScreen::main()->setBounds({{0, 0}, c.screen});
    auto bundle = std::make_shared<Bundle>(std::map<std::string, std::string>{});
    std::shared_ptr<UIView> extra;
    // The block keeps references to extra and the current case, so the sheet has to load within
    // this pass of the loop.
    UINib::registerNib("SelectableOptionsController", bundle, [&](NSObject* owner) {
      auto* sheet = dynamic_cast<SelectableOptionsController*>(owner);
      auto root = std::make_shared<UIView>();
      auto dimmed = std::make_shared<UIView>();
      auto table = std::make_shared<UITableView>();
      extra = std::make_shared<UIView>();
      for (const auto& v : {dimmed, std::shared_ptr<UIView>(table), extra}) root->addSubview(v);
      auto bottom = c.tableFirst ? table->bottomAnchor().constraint(root->bottomAnchor())
                                 : root->bottomAnchor().constraint(table->bottomAnchor());
      // The side ties are written as a nib might hold them, one with the table first and one with
      // the root first; the sheet has to drop both forms.
      NSLayoutConstraint::activate({table->leadingAnchor().constraint(root->leadingAnchor()),
                                    root->trailingAnchor().constraint(table->trailingAnchor()),
                                    bottom});
      sheet->setView(root);
      sheet->setDimmedView(dimmed);
      sheet->setTableView(table);
      return std::vector<std::shared_ptr<NSObject>>{root};
    });
    auto sheet =
        std::make_shared<SelectableOptionsController>("SelectableOptionsController", bundle);
    // This runs the block above; until then extra is null.
    auto root = sheet->view();
    auto table = sheet->tableView();
    ASSERT_TRUE(table);
    EXPECT_TRUE(extra->isHidden());
    EXPECT_FALSE(sheet->dimmedView()->isHidden());
    // If no such constraint is found the value stays empty and the comparison fails, instead of
    // matching some default by chance.
    std::optional<double> width, bottom;
    bool centred = false;
    for (const auto& k : activeOn(*root, table.get(), root.get())) {
      // The two checks mirror the two ways the side ties were written: leading as first attribute,
      // trailing as second.
      EXPECT_NE(k->firstAttribute(), Attribute::leading);
      EXPECT_NE(k->secondAttribute(), Attribute::trailing);
      if (k->firstAttribute() == Attribute::bottom) bottom = k->constant();
      centred |= k->firstAttribute() == Attribute::centerX && k->secondItem() == root;
    }
    // A width involves no second view and is held by the table itself, so activeOn on the root
    // does not find it.
    for (const auto& k : table->constraints()) {
      if (k->firstAttribute() == Attribute::width) width = k->constant();
    }
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(bottom, c.bottom);
    EXPECT_TRUE(centred);
    // The strip goes in once.
    const auto held = root->constraints().size();
    const auto dismisser = sheet->interactiveDismisser();
    sheet->setupGrabHandle();
    EXPECT_EQ(root->constraints().size(), held);
    EXPECT_EQ(sheet->interactiveDismisser(), dismisser);
  }
}

// A tap marks only the tapped row, reloads it and the row that lost its
// mark while that one is on screen, and hands the tapped row on; tapping
// the marked row hands it on again.
TEST(SelectableOptionsController, SelectionThroughTheTable) {
  using Range = std::optional<std::pair<std::size_t, std::size_t>>;
  struct Case {
    const char* what;
    Rows rows;
    std::vector<int> taps;
    Range visible;
    std::vector<std::vector<int>> reloads;
  };
  // Each inner list is one reload call, with the tapped row ahead of the row that lost its mark: C
  // tapped while A is marked gives {2, 0}. A visible range that leaves out row 0 shortens this to
  // {2}, and a second tap on the marked row reloads that row alone.
  const Case cases[] = {
      {"A marked, C tapped", speedRows({true, false, false}), {2}, std::nullopt, {{2, 0}}},
      {"nothing marked", speedRows({false, false, false}), {1}, std::nullopt, {{1}}},
      {"the old row scrolled out", speedRows({true, false, false}), {2}, Range({1, 2}), {{2}}},
      {"the marked row twice", speedRows({false, true, false}), {1, 1}, std::nullopt, {{1}, {1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto sheet = makeSheet();
    sheet->dataSource = c.rows;
    Rows handed;
    sheet->optionSelectionCompletion = [&](const auto& row) { handed.push_back(row); };
    sheet->loadViewIfNeeded();
    auto table = sheet->tableView();
    table->reloadData();
    // With no range set, all three rows count as visible, as the first case's reload of row 0
    // shows.
    table->setVisibleRowRange(c.visible);
    for (int tap : c.taps) table->tapRow({0, tap});

    std::vector<std::vector<int>> reloads;
    for (const auto& reload : table->rowReloads()) {
      EXPECT_EQ(reload.animation, UITableView::RowAnimation::none);
      reloads.emplace_back();
      for (const auto& path : reload.indexPaths) reloads.back().push_back(path.row);
    }
    EXPECT_EQ(reloads, c.reloads);
    const auto tapped = static_cast<std::size_t>(c.taps.back());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      // The sheet got a copy of the vector, but both vectors point to the same row objects, so
      // marks set by the sheet show up here.
      EXPECT_EQ(c.rows[i]->isSelected(), i == tapped) << i;
    }
    // One entry per tap, each the same object; this works because a case with two taps hits the
    // same row twice.
    EXPECT_EQ(handed, Rows(c.taps.size(), c.rows[tapped]));
    EXPECT_EQ(table->visibleCells()[tapped]->accessoryType(),
              UITableViewCell::AccessoryType::checkmark);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, c.taps.back()})) << "kept";
  }
}

// The sheet runs its caller's completion once it is gone, and only then
// turns a presenting player screen to an orientation it supports (here from
// landscape to portrait); another presenter is not turned.
TEST(SelectableOptionsController, DismissalRunsTheCompletionBeforeTheRotation) {
  for (bool player : {true, false}) {
    SCOPED_TRACE(player ? "player screen" : "other presenter");
    // The second pass expects no orientation request although the first one caused one, so
    // per-launch state is started over before the window is built.
    Launch::relaunchForTesting();
    ShownSheet f(player ? std::make_shared<Player>() : std::make_shared<UIViewController>());
    // Stays empty until the completion runs, which keeps "did not run" apart from "ran and saw no
    // requests".
    std::optional<std::size_t> requestsAtCompletion;
    f.sheet->dismiss(true, [&] {
      requestsAtCompletion = UIDevice::current()->orientationRequests().size();
      EXPECT_TRUE(f.gone());
    });
    f.settle();
    // The completion writes to local variables by reference, so the test waits for it here before
    // reading them.
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return requestsAtCompletion.has_value(); }));
    EXPECT_EQ(*requestsAtCompletion, 0u);
    // The player gets exactly one request, for 1, UIKit's raw value for portrait.
    EXPECT_EQ(UIDevice::current()->orientationRequests(),
              player ? std::vector<int>{1} : std::vector<int>{});
  }
}

// Orientations are the presenter's, else the shared player screen's; the
// sheet never autorotates and is presented over the full screen whatever a
// caller sets.
TEST(SelectableOptionsController, PresentationAnswers) {
  // This player answers landscape left as its mask but landscape right as its preference, so the
  // two values cannot be mixed up unnoticed.
  ShownSheet f(std::make_shared<Player>(UIInterfaceOrientationMaskLandscapeLeft));
  f.sheet->setModalPresentationStyle(UIModalPresentationStyle::overCurrentContext);
  EXPECT_EQ(f.sheet->modalPresentationStyle(), UIModalPresentationStyle::overFullScreen);
  EXPECT_FALSE(f.sheet->shouldAutorotate());
  EXPECT_EQ(f.sheet->supportedInterfaceOrientations(), UIInterfaceOrientationMaskLandscapeLeft);
  EXPECT_EQ(f.sheet->preferredInterfaceOrientationForPresentation(),
            UIInterfaceOrientation::landscapeRight);

  auto alone = makeSheet();
  auto shared = sharedPlayerViewController();
  // If the shared player gave the same mask as the presenter above, the comparison below could not
  // show which of them was asked.
  ASSERT_NE(shared->supportedInterfaceOrientations(), UIInterfaceOrientationMaskLandscapeLeft);
  EXPECT_EQ(alone->supportedInterfaceOrientations(), shared->supportedInterfaceOrientations());
  EXPECT_EQ(alone->preferredInterfaceOrientationForPresentation(),
            shared->preferredInterfaceOrientationForPresentation());
}

// A tap beside the card closes the sheet.
TEST(SelectableOptionsController, TapBesideTheCardCloses) {
  ShownSheet f;
  ASSERT_TRUE(
      f.sheet->dimmedView()->gestureRecognizers().front()->fire(UIGestureRecognizer::State::ended));
  f.settle();
  EXPECT_TRUE(testsupport::pumpMainUntil([&] { return f.gone(); }));
}

// Dragging the strip moves the card down with the finger, never up; a
// release far or fast enough closes the sheet, any other slides the card
// back over 0.25 s, easing out.
TEST(SelectableOptionsController, DragOnTheStrip) {
  using State = UIGestureRecognizer::State;
  struct Case {
    const char* what;
    double drag;     // while changing
    double release;  // translation at the end
    double speed;
    double followed;
    bool closes;
  };
  // Distance and speed each suffice: 79 points at 100 per second stay, 81 points at rest close,
  // and 10 points at 801 per second close as well. The speed counts with its sign, so -900 upwards
  // does not close, and the upward drag of 50 is held at 0.
  const Case cases[] = {
      {"79 points slowly", 79, 79, 100, 79, false},
      {"81 points", 81, 81, 0, 81, true},
      {"a flick of 801 points per second", 10, 10, 801, 10, true},
      {"upwards", -50, -50, -900, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShownSheet f;
    auto strip = f.sheet->grabHandle();
    auto pan = std::dynamic_pointer_cast<UIPanGestureRecognizer>(strip->gestureRecognizers()[0]);
    ASSERT_TRUE(pan);
    ASSERT_TRUE(pan->fire(State::began, {}, {}));
    ASSERT_TRUE(pan->fire(State::changed, {}, {0, c.drag}));
    // Both views must carry the same shift, or the strip would come away from the table during the
    // drag.
    for (const auto& moving :
         {std::shared_ptr<UIView>(f.sheet->tableView()), std::shared_ptr<UIView>(strip)}) {
      EXPECT_EQ(moving->transform(), CGAffineTransform::makeTranslation(0, c.followed));
    }
    // The log also holds earlier animations, so only the growth from here on is judged.
    const auto animations = UIViewAnimation::log().size();
    ASSERT_TRUE(pan->fire(State::ended, {}, {0, c.release}, {0, c.speed}));
    if (c.closes) {
      // A closing release must not start the slide back as well.
      EXPECT_EQ(UIViewAnimation::log().size(), animations);
      f.settle();
      EXPECT_TRUE(testsupport::pumpMainUntil([&] { return f.gone(); }));
    } else {
      ASSERT_EQ(UIViewAnimation::log().size(), animations + 1);
      const auto& back = UIViewAnimation::log().back();
      EXPECT_EQ(back.duration, 0.25);
      EXPECT_EQ(back.delay, 0);
      EXPECT_EQ(back.options, UIViewAnimationOptionCurveEaseOut);
      // A view's transform takes its final value as soon as the animation is set up, so it reads
      // as identity before the 0.25 s have passed.
      EXPECT_TRUE(f.sheet->tableView()->transform().isIdentity());
      EXPECT_TRUE(strip->transform().isIdentity());
      // Time is run on to show that no late dismissal follows the slide back.
      f.settle();
      EXPECT_FALSE(f.gone());
    }
  }
}

// Being in this unnamed namespace, the type cannot be named by the sheet's code, which leaves the
// class name at run time to recognise it by; renaming it would break the test below.
class UIDropShadowView : public UIView {};

// From 26 on, laying out clears the background of the nearest drop-shadow
// container above the sheet, and of no other view.
TEST(SelectableOptionsController, ClearsTheDropShadowBehindTheCard) {
  for (int major : {26, 25}) {
    SCOPED_TRACE(major);
    ProcessInfo::setOperatingSystemVersion({major, 0, 0});
    auto sheet = makeSheet();
    const UIColor grey(0.5, 0.5, 0.5, 1);
    // Listed from the outside in. Going up from the sheet, the search has to pass the plain view
    // at index 2, clear the container at index 1 and stop before the one at index 0.
    std::vector<std::shared_ptr<UIView>> chain{std::make_shared<UIDropShadowView>(),
                                               std::make_shared<UIDropShadowView>(),
                                               std::make_shared<UIView>()};
    for (std::size_t i = 0; i < chain.size(); ++i) {
      chain[i]->setBackgroundColor(grey);
      if (i > 0) chain[i - 1]->addSubview(chain[i]);
    }
    chain.back()->addSubview(sheet->view());
    // No window lays this hierarchy out, so the layout callback is called by hand.
    sheet->viewDidLayoutSubviews();
    EXPECT_EQ(chain[0]->backgroundColor(), grey);
    EXPECT_EQ(chain[1]->backgroundColor(), major >= 26 ? UIColor::clear() : grey);
    EXPECT_EQ(chain[2]->backgroundColor(), grey);
  }
}

}  // namespace
}  // namespace orvu
