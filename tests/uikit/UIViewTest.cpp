/*
 * Covers the view tree and the geometry and layout built on it. Subviews are held in back-to-front
 * order with one superview each, and edits that would break this leave the tree as it was. Frame,
 * bounds and centre are checked as three ways into one rectangle, which the layer follows. Layout
 * runs on request: setNeedsLayout() marks a view, and layoutIfNeeded() on an ancestor serves the
 * marks below it.
 */
#include "Platform/UIKit/UIView.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "Platform/UIKit/UIWindow.hpp"

namespace platform {
namespace {

// A tree of views with names, for readable expectations.
struct Tree {
  std::map<std::string, std::shared_ptr<UIView>> views;

  // Makes the view on first use, so a case can name a stranger such as "d" or "x" without setting
  // it up.
  std::shared_ptr<UIView> operator[](const std::string& name) {
    auto& view = views[name];
    if (!view) view = std::make_shared<UIView>();
    return view;
  }
  // Gives "?" for a view the tree did not name, which makes an unexpected subview visible in a
  // failure.
  std::string nameOf(const UIView* view) const {
    for (const auto& [name, held] : views)
      if (held.get() == view) return name;
    return "?";
  }
  // Joins the names from back to front without a separator, so names have to be single letters for
  // "adbc" to be readable.
  std::string order(const std::string& name) {
    std::string out;
    for (const auto& view : (*this)[name]->subviews()) out += nameOf(view.get());
    return out;
  }
};

TEST(UIViewTest, SubviewsKeepTheirOrderAndOneSuperview) {
  struct Case {
    const char* what;
    std::function<void(Tree&)> act;
    const char* rootOrder;
    const char* otherOrder;
  };
  // Each case starts from root holding a, b, c (back to front).
  const Case cases[] = {
      {"add", [](Tree&) {}, "abc", ""},
      {"add again moves to the front", [](Tree& t) { t["r"]->addSubview(t["a"]); }, "bca", ""},
      {"insert below", [](Tree& t) { t["r"]->insertSubview(t["d"], t["b"]); }, "adbc", ""},
      {"insert below the back one", [](Tree& t) { t["r"]->insertSubview(t["d"], t["a"]); }, "dabc",
       ""},
      {"insert a subview below another", [](Tree& t) { t["r"]->insertSubview(t["c"], t["a"]); },
       "cab", ""},
      {"insert a subview below the one behind it",
       [](Tree& t) { t["r"]->insertSubview(t["a"], t["b"]); }, "abc", ""},
      {"insert below a stranger adds in front",
       [](Tree& t) { t["r"]->insertSubview(t["d"], t["x"]); }, "abcd", ""},
      {"insert below itself", [](Tree& t) { t["r"]->insertSubview(t["b"], t["b"]); }, "abc", ""},
      {"bring to front", [](Tree& t) { t["r"]->bringSubviewToFront(t["a"]); }, "bca", ""},
      {"bring a stranger to front", [](Tree& t) { t["r"]->bringSubviewToFront(t["x"]); }, "abc",
       ""},
      {"remove", [](Tree& t) { t["b"]->removeFromSuperview(); }, "ac", ""},
      {"remove twice",
       [](Tree& t) {
         t["b"]->removeFromSuperview();
         // The view has no superview by now; the call has to be harmless.
         t["b"]->removeFromSuperview();
       },
       "ac", ""},
      {"move to another", [](Tree& t) { t["o"]->addSubview(t["b"]); }, "ac", "b"},
      {"insert into another", [](Tree& t) { t["o"]->insertSubview(t["c"], nullptr); }, "ab", "c"},
      {"a view into itself", [](Tree& t) { t["a"]->addSubview(t["a"]); }, "abc", ""},
      {"a superview into its subview",
       [](Tree& t) {
         t["a"]->addSubview(t["o"]);
         // By now r holds a and a holds o, so putting r into o would close a cycle. The call is
         // refused, and root's order stays "abc".
         t["o"]->addSubview(t["r"]);
       },
       "abc", ""},
      {"nothing", [](Tree& t) { t["r"]->addSubview(nullptr); }, "abc", ""},
  };
  for (const Case& c : cases) {
    // A new tree for each case, so no edit carries over to the next.
    Tree t;
    for (const char* name : {"a", "b", "c"}) t["r"]->addSubview(t[name]);
    c.act(t);
    EXPECT_EQ(t.order("r"), c.rootOrder) << c.what;
    EXPECT_EQ(t.order("o"), c.otherOrder) << c.what;
    // Checks the links from the other side: each listed subview must name the view that lists it,
    // so a move has to update both ends.
    for (const auto& [name, view] : t.views) {
      for (const auto& sub : view->subviews())
        EXPECT_EQ(sub->superview(), view) << c.what << ": " << t.nameOf(sub.get());
    }
    EXPECT_EQ(t["r"]->superview(), nullptr) << c.what;
  }
}

TEST(UIViewTest, ASubviewOutlivesItsRemovalOnlyThroughItsOwners) {
  auto root = std::make_shared<UIView>();
  std::weak_ptr<UIView> child;
  {
    // The inner scope drops the test's own pointer, leaving the superview as the only owner.
    auto made = std::make_shared<UIView>();
    child = made;
    root->addSubview(made);
  }
  ASSERT_FALSE(child.expired());
  // The pointer from lock() lasts to the end of the statement, so the view survives the call that
  // removes it and is gone right after.
  child.lock()->removeFromSuperview();
  EXPECT_TRUE(child.expired());
}

TEST(UIViewTest, CentreAndBoundsMoveTheFrameAndItsLayer) {
  UIView view(CGRect{{10, 20}, {100, 50}});
  // The origin plus half the size: 10 + 50 and 20 + 25.
  EXPECT_EQ(view.center(), (CGPoint{60, 45}));
  EXPECT_EQ(view.bounds(), (CGRect{{0, 0}, {100, 50}}));

  view.setCenter({0, 0});
  EXPECT_EQ(view.frame(), (CGRect{{-50, -25}, {100, 50}}));
  // The bounds' own origin of 7, 7 is dropped and reads back as 0, 0. With the centre at 0, 0,
  // half of the new size puts the frame at -10, -5.
  view.setBounds(CGRect{{7, 7}, {20, 10}});  // keeps the centre, not the origin
  EXPECT_EQ(view.frame(), (CGRect{{-10, -5}, {20, 10}}));
  EXPECT_EQ(view.bounds(), (CGRect{{0, 0}, {20, 10}}));
  EXPECT_EQ(view.layer()->frame(), view.frame());
}

TEST(UIViewTest, WindowIsTheNearestWindowAbove) {
  auto window = std::make_shared<UIWindow>();
  auto root = std::make_shared<UIView>();
  auto leaf = std::make_shared<UIView>();
  root->addSubview(leaf);
  EXPECT_EQ(leaf->window(), nullptr);

  window->addSubview(root);
  EXPECT_EQ(leaf->window(), window);
  // A window counts as its own nearest window.
  EXPECT_EQ(window->window(), window);

  root->removeFromSuperview();
  EXPECT_EQ(leaf->window(), nullptr);
}

// Counts its layout passes; onLayout lets a test act in the middle of one.
class CountingView : public UIView {
 public:
  std::function<void()> onLayout;
  int passes = 0;

 protected:
  void layoutSubviews() override {
    ++passes;
    if (onLayout) onLayout();
  }
};

TEST(UIViewTest, ALayoutPassRunsOncePerRequestInTheWholeTree) {
  auto root = std::make_shared<CountingView>();
  auto child = std::make_shared<CountingView>();
  root->addSubview(child);  // asks the root for a pass
  root->layoutIfNeeded();
  EXPECT_EQ(root->passes, 1);
  // Adding a subview marks the superview only, not the view that was added.
  EXPECT_EQ(child->passes, 0);
  root->layoutIfNeeded();
  EXPECT_EQ(root->passes, 1);

  // Two requests before a pass collapse into one. The root has no request of its own here, so its
  // count stays, but its call still reaches the child.
  child->setNeedsLayout();
  child->setNeedsLayout();
  root->layoutIfNeeded();
  EXPECT_EQ(root->passes, 1);
  EXPECT_EQ(child->passes, 1);
  EXPECT_EQ(child->layoutCount(), 1u);

  child->setFrame({{5, 5}, {10, 10}});  // a new size asks for a pass
  EXPECT_TRUE(child->needsLayout());
  child->layoutIfNeeded();
  // The size is still 10 by 10, so only the position changes and no pass is asked for.
  child->setFrame({{9, 9}, {10, 10}});  // moving does not
  EXPECT_FALSE(child->needsLayout());
  EXPECT_EQ(child->passes, 2);
}

TEST(UIViewTest, ALayoutPassMayChangeTheTree) {
  auto root = std::make_shared<CountingView>();
  auto child = std::make_shared<CountingView>();
  root->addSubview(child);
  // Both views are marked at this point. The root goes first and removes the child, so the walk
  // must cope with a subview list that changes under it and must skip a view that has left.
  child->setNeedsLayout();
  root->onLayout = [&] { child->removeFromSuperview(); };
  root->layoutIfNeeded();
  EXPECT_TRUE(root->subviews().empty());
  EXPECT_EQ(child->passes, 0);  // it left the tree before its turn
}

TEST(UIViewTest, OnlyForcedRightToLeftIsRightToLeft) {
  using A = UISemanticContentAttribute;
  // Playback and spatial content count as left to right too, not just the forced and unspecified
  // attributes.
  for (auto attribute : {A::unspecified, A::playback, A::spatial, A::forceLeftToRight}) {
    EXPECT_EQ(UIView::userInterfaceLayoutDirection(attribute),
              UIUserInterfaceLayoutDirection::leftToRight)
        << static_cast<int>(attribute);
  }
  EXPECT_EQ(UIView::userInterfaceLayoutDirection(A::forceRightToLeft),
            UIUserInterfaceLayoutDirection::rightToLeft);
}

}  // namespace
}  // namespace platform
