/*
 * Tests how the overlay places an AirPlay route picker over a button, alters the picker's glyph
 * layers and passes on the opening of the route list. The tests call the overlay's methods
 * directly and then read the resulting layers, subviews, log lines and delegate calls. Two pieces
 * of state outlive a single overlay, the picker's appearance image and the debug environment
 * variable, so the tests set them anew before each row that depends on them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "Platform/UIKit/CALayer.hpp"
#include "Platform/UIKit/CAShapeLayer.hpp"
#include "Platform/UIKit/UIImageView.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/uiplayer/PlayerControlsViewFixture.hpp"

namespace orvu {
namespace {

using namespace platform;

// The name is what the tests compare afterwards to tell which image was used.
std::shared_ptr<UIImage> image(const std::string& name) {
  return std::make_shared<UIImage>(UIImage::Origin::drawn, name, CGSize{24, 24});
}

// A glyph tree: the layer names under "Root Layer" (or directly under the
// glyph view's layer without a root), "*" marking a shape layer; `hidden`
// marks with "H" the layers expected hidden afterwards.
TEST(PlayerControlsViewRouteButton, GlyphLayerTable) {
  // In `hidden`, one character stands for each entry of `layers`, in the same order, with "." for
  // a layer that stays visible.
  struct Case {
    const char* name;
    bool hasRoot;
    std::vector<std::string> layers;
    std::string hidden;
  };
  // The last layer under the root is hidden unless it is the triangle being kept: "rings,
  // triangle, rings" gives "..H", and "other, triangle" gives "..". With two triangles the first
  // is kept and the second, being last, is hidden. A plain layer named triangle does not count as
  // one. Without a root layer it is the first of the two layers that is hidden.
  const Case cases[] = {
      {"triangle and rings", true, {"*triangle", "rings"}, ".H"},
      {"only the last rings", true, {"rings", "*triangle", "rings"}, "..H"},
      {"last is the triangle", true, {"other", "*triangle"}, ".."},
      {"no rings, no triangle", true, {"*first", "last"}, ".H"},
      {"a triangle that is no shape", true, {"triangle", "last"}, ".H"},
      {"the first triangle counts", true, {"*triangle", "*triangle"}, ".H"},
      {"empty root", true, {}, ""},
      {"no root layer", false, {"a", "b"}, "H."},
      {"no root layer, no layers", false, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AVRoutePickerView picker(CGRect{{0, 0}, {30, 30}});
    auto glyph = std::make_shared<UIView>();
    picker.addSubview(glyph);
    auto parent = glyph->layer();
    if (c.hasRoot) {
      auto root = std::make_shared<CALayer>();
      root->setName("Root Layer");
      glyph->layer()->addSublayer(root);
      // From here the case's layers go under the root, or straight under the glyph's own layer
      // when there is none.
      parent = root;
    }
    std::vector<std::shared_ptr<CALayer>> made;
    for (const auto& name : c.layers) {
      const bool shape = name.front() == '*';
      std::shared_ptr<CALayer> layer;
      if (shape) {
        auto shapeLayer = std::make_shared<CAShapeLayer>();
        // The fill is cleared first, so a fill found after the call can only have come from the
        // call.
        shapeLayer->setFillColor(std::nullopt);
        layer = shapeLayer;
      } else {
        layer = std::make_shared<CALayer>();
      }
      layer->setName(shape ? name.substr(1) : name);
      parent->addSublayer(layer);
      made.push_back(layer);
    }

    PlayerControlsView::neutraliseRoutePickerGlyph(picker);

    std::string hidden;
    // Set once a filled shape has been met, so a second one fails the test.
    bool filled = false;
    for (const auto& layer : made) {
      hidden += layer->isHidden() ? 'H' : '.';
      // Plain layers have no fill colour, so the cast drops them from the colour checks; their
      // hidden flag has been recorded already.
      if (auto shape = std::dynamic_pointer_cast<CAShapeLayer>(layer);
          shape && shape->fillColor()) {
        EXPECT_FALSE(filled) << "only the first triangle is filled";
        EXPECT_EQ(layer->name(), "triangle");
        EXPECT_EQ(*shape->fillColor(), UIColor(0, 0, 0, 1));
        filled = true;
      }
    }
    EXPECT_EQ(hidden, c.hidden);
  }
  AVRoutePickerView bare;
  PlayerControlsView::neutraliseRoutePickerGlyph(bare);  // no subview: nothing to change
}

// The picker lies over the button's image and draws the given image, else the
// one the button shows; without either the appearance stays as it was.
TEST(PlayerControlsViewRouteButton, PickerOverTheButtonImage) {
  struct Case {
    const char* name;
    bool imageGiven;
    bool buttonShowsImage;
    const char* appearance;
  };
  const Case cases[] = {
      {"given image", true, true, "given"},
      {"the button's image", false, true, "shown"},
      {"no image at all", false, false, "earlier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto overlay = controlstest::makeOverlay();
    // The appearance image belongs to the picker class, not to one picker, so it would carry over
    // from the row before. Without this reset the last row would find "shown" instead of
    // "earlier".
    AVRoutePickerView::setButtonAppearanceImage(image("earlier"), UIControlStateNormal);
    UIButton button(CGRect{{100, 10}, {44, 44}});
    if (c.buttonShowsImage) button.setImage(image("shown"), UIControlStateNormal);
    // This frame differs from both the button's bounds and the 24 by 24 image, so a picker with
    // the same frame must have taken it from the image view.
    button.imageView()->setFrame(CGRect{{10, 12}, {24, 20}});
    button.addSubview(std::make_shared<UIView>());  // a later sibling the picker goes in front of

    overlay->addRoutePickerView(button, c.imageGiven ? image("given") : nullptr);

    ASSERT_EQ(AVRoutePickerView::buttonAppearanceImage(UIControlStateNormal)->name(), c.appearance);
    // The last subview is the front one. The cast gives null if that is the plain view added
    // above, and the assertion then ends the test before the pointer is used.
    auto picker = std::dynamic_pointer_cast<AVRoutePickerView>(button.subviews().back());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->frame(), (CGRect{{10, 12}, {24, 20}}));
    EXPECT_EQ(picker->delegate().get(), overlay.get());
    EXPECT_EQ(picker->backgroundColor(), UIColor::clear());
    EXPECT_EQ(picker->tintColor(), UIColor::clear());
    EXPECT_EQ(picker->activeTintColor(), UIColor(1, 1, 1, 1));
    // With this flag on, the platform derives constraints from the frame, so the frame checked
    // above holds without constraints of the picker's own.
    EXPECT_TRUE(picker->translatesAutoresizingMaskIntoConstraints());
  }
}

// The debug lines follow the debug switch; the delegate hears of the route
// list whatever the switch says.
TEST(PlayerControlsViewRouteButton, RouteListCallbacks) {
  struct Case {
    bool debugLogging;
    bool withDelegate;
  };
  // The three rows cover logging without a delegate and a delegate without logging, which shows
  // that neither depends on the other.
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message()
                 << "debug " << c.debugLogging << " delegate " << c.withDelegate);
    // The variable is set before the overlay and the picker are made, so it holds for whatever
    // reads it, then or later.
    if (c.debugLogging) {
      setenv("Lumeno_Debug_Logging", "1", 1);
    } else {
      unsetenv("Lumeno_Debug_Logging");
    }
    auto overlay = controlstest::makeOverlay();
    auto delegate = std::make_shared<controlstest::RecordingControlsDelegate>();
    if (c.withDelegate) overlay->setDelegate(delegate);
    auto picker = overlay->makeRoutePickerView(nullptr, CGRect{{0, 0}, {24, 24}});
    testsupport::LogCapture log;

    picker->presentRoutes();
    picker->endPresentingRoutes();
    // The environment is shared by the whole process, so the switch is cleared before the checks
    // and cannot reach later tests.
    unsetenv("Lumeno_Debug_Logging");

    const std::vector<std::string> expected =
        c.debugLogging ? std::vector<std::string>{"[orvu] Will present AV player AirPlay routes",
                                                  "[orvu] End presenting AV player AirPlay routes"}
                       : std::vector<std::string>{};
    EXPECT_EQ(log.lines(), expected);
    // Opening and closing the list each log a line, but the delegate is told of the opening alone,
    // so one entry is expected for the two callbacks.
    EXPECT_EQ(delegate->calls, c.withDelegate ? std::vector<std::string>{"airplayRoutes"}
                                              : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace orvu
