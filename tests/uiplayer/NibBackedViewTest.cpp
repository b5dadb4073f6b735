/*
 * Checks views and controls that fill themselves from a nib, then two helpers: one for a view's
 * border colour, one that copies a constraint with another multiplier. The fixture makes a fatal
 * error throw and registers one builder per class name, so a test calls make and inspects the
 * subviews and the outlet. Handler and registrations outlive a test object, so TearDown clears
 * them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "OrvuFramework/Core/FatalError.hpp"
#include "OrvuFramework/UIPlayer/Utils/NSLayoutConstraintExtension.hpp"
#include "OrvuFramework/UIPlayer/Utils/XIBControl.hpp"
#include "OrvuFramework/UIPlayer/Utils/XIBView.hpp"
#include "Platform/UIKit/UILabel.hpp"
#include "Platform/UIKit/UIViewController.hpp"
#include "Platform/UIKit/UINib.hpp"

namespace orvu {
namespace {

using platform::CGRect;
using platform::NSObject;
using platform::UINib;
using platform::UIView;

class BadgeView : public XIBView {
 public:
  using XIBView::XIBView;
  // Weak because the content view holds the label; the builder's own reference ends when it
  // returns.
  std::weak_ptr<platform::UILabel> title;  // an outlet the nib connects
};
class WideBadgeView : public BadgeView {
 public:
  using BadgeView::BadgeView;
};
class ToggleControl : public XIBControl {
 public:
  using XIBControl::XIBControl;
};

// Thrown by the fatal error handler, so a test can catch the stop by type and read its message;
// any other exception still fails the test.
struct FatalStop : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class NibBackedViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setFatalErrorHandler([](const std::string& message, const std::string&, int) -> void {
      throw FatalStop(message);
    });
    // Each nib makes its content and connects the owner's outlet when it has one.
    for (const char* name : {"BadgeView", "WideBadgeView", "ToggleControl"}) {
      // Capturing the bare pointer is fine here: the names are string literals and outlive the
      // loop.
      UINib::registerNib(name, nullptr, [name](NSObject* owner) {
        auto content = std::make_shared<UIView>();
        auto label = std::make_shared<platform::UILabel>();
        label->setText(std::string(name));
        content->addSubview(label);
        // The cast also matches WideBadgeView, a subclass; for ToggleControl it gives null and no
        // outlet is set.
        if (auto* badge = dynamic_cast<BadgeView*>(owner)) badge->title = label;
        return std::vector<std::shared_ptr<NSObject>>{content};
      });
    }
  }
  void TearDown() override {
    setFatalErrorHandler(nullptr);
    // EmptyView is not registered in SetUp but by the broken nib test.
    for (const char* name : {"BadgeView", "WideBadgeView", "ToggleControl", "EmptyView"}) {
      UINib::registerNib(name, nullptr, nullptr);
    }
  }
};

TEST_F(NibBackedViewTest, EachClassLoadsTheNibNamedAfterItself) {
  const CGRect frame{{5, 5}, {120, 40}};
  auto plain = XIBView::make<BadgeView>(frame);
  auto wide = XIBView::make<WideBadgeView>(frame);
  ASSERT_EQ(plain->subviews().size(), 1u);
  ASSERT_NE(wide->title.lock(), nullptr);
  // The text is the name the builder was registered under, so it tells which nib was loaded. A
  // subclass must not fall back to its base's nib.
  EXPECT_EQ(plain->title.lock()->text(), "BadgeView");
  EXPECT_EQ(wide->title.lock()->text(), "WideBadgeView");

  auto content = plain->subviews().front();
  // The content sits in its owner's coordinates: the owner's origin (5, 5) becomes (0, 0) and the
  // size stays 120 by 40.
  EXPECT_EQ(content->frame(), (CGRect{{0, 0}, {120, 40}}));
  EXPECT_EQ(content->backgroundColor(), platform::UIColor::clear());
  // 18 is 2 + 16, UIKit's flexible width and flexible height, so the content follows its owner's
  // size.
  EXPECT_EQ(content->autoresizingMask(), 18u);
}

TEST_F(NibBackedViewTest, AControlsContentTakesNoTouchesAViewsDoes) {
  auto control = XIBControl::make<ToggleControl>(CGRect{{0, 0}, {10, 10}});
  auto view = XIBView::make<BadgeView>(CGRect{{0, 0}, {10, 10}});
  // Content that accepted touches would be hit in place of the control around it.
  EXPECT_FALSE(control->subviews().front()->isUserInteractionEnabled());
  EXPECT_TRUE(view->subviews().front()->isUserInteractionEnabled());
}

TEST_F(NibBackedViewTest, ABrokenNibStopsWithADiagnostic) {
  class EmptyView : public XIBView {
   public:
    using XIBView::XIBView;
  };
  class LabelFirstView : public XIBView {
   public:
    using XIBView::XIBView;
  };
  struct Case {
    const char* nib;
    UINib::Builder builder;
    const char* says;
  };
  // A missing builder and one that returns no objects must give the same message; an object of the
  // wrong kind gives another.
  const Case cases[] = {
      {"EmptyView", nullptr, "No nib named \"EmptyView\""},
      {"EmptyView", [](NSObject*) { return std::vector<std::shared_ptr<NSObject>>{}; },
       "No nib named \"EmptyView\""},
      {"LabelFirstView",
       [](NSObject*) {
         return std::vector<std::shared_ptr<NSObject>>{
             std::make_shared<platform::UIViewController>()};
       },
       "is not a view"},
  };
  for (const Case& c : cases) {
    UINib::registerNib(c.nib, nullptr, c.builder);
    try {
      // The class is a template argument, so it cannot come from the table at run time.
      if (std::string(c.nib) == "EmptyView") {
        XIBView::make<EmptyView>(CGRect{});
      } else {
        XIBView::make<LabelFirstView>(CGRect{});
      }
      ADD_FAILURE() << c.says;
    } catch (const FatalStop& stop) {
      EXPECT_NE(std::string(stop.what()).find(c.says), std::string::npos) << stop.what();
    }
    // TearDown does not list LabelFirstView, so its name is cleared here.
    UINib::registerNib(c.nib, nullptr, nullptr);
  }
}

TEST_F(NibBackedViewTest, BorderColourRoundTrips) {
  UIView view;
  EXPECT_EQ(borderColor(view), std::nullopt);
  const platform::UIColor red(1, 0, 0, 1);
  setBorderColor(view, red);
  EXPECT_EQ(borderColor(view), red);
  // Reading the layer directly shows that the helper stores the colour there.
  EXPECT_EQ(view.layer()->borderColor(), red);
  setBorderColor(view, std::nullopt);
  EXPECT_EQ(borderColor(view), std::nullopt);
}

TEST_F(NibBackedViewTest, AConstraintCopyTakesTheOriginalsPlace) {
  auto parent = std::make_shared<UIView>();
  auto child = std::make_shared<UIView>();
  // Both views need a common ancestor before a constraint between them can be activated.
  parent->addSubview(child);
  using platform::NSLayoutConstraint;
  // Child width = 0.5 * parent width + 8: a parent 200 wide gives 108, and 58 once the multiplier
  // is 0.25.
  auto original = NSLayoutConstraint::make(child, NSLayoutConstraint::Attribute::width,
                                           NSLayoutConstraint::Relation::equal, parent,
                                           NSLayoutConstraint::Attribute::width, 0.5, 8);
  original->setPriority(750);
  original->setIdentifier("half");
  original->setShouldBeArchived(true);
  original->setActive(true);

  auto copy = copyWithMultiplier(original, 0.25);
  EXPECT_EQ(copy->multiplier(), 0.25);
  EXPECT_EQ(copy->constant(), 8);
  EXPECT_EQ(copy->priority(), 750);
  EXPECT_EQ(copy->identifier(), "half");
  EXPECT_TRUE(copy->shouldBeArchived());
  EXPECT_EQ(copy->firstItem(), child);
  EXPECT_EQ(copy->secondItem(), parent);
  EXPECT_TRUE(copy->isActive());
  // If both stayed active, they would demand two different widths of the same child.
  EXPECT_FALSE(original->isActive());
}

}  // namespace
}  // namespace orvu
