/*
 * Builds a route picker view, walks its one subview down to the named glyph layers, then drives
 * its present and end calls by hand to see what a listening delegate records. It finishes with the
 * button images, which are set and read on the class rather than on one picker.
 */
#include "Platform/AVKit/AVRoutePickerView.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

struct Listener : AVRoutePickerViewDelegate {
  std::vector<std::string> log;
  bool routePickerViewWillBeginPresentingRoutes(AVRoutePickerView&) override {
    log.push_back("begin");
    return true;
  }
  bool routePickerViewDidEndPresentingRoutes(AVRoutePickerView&) override {
    log.push_back("end");
    return true;
  }
};

TEST(AVRoutePickerViewTest, HasAReshapableGlyphTreeAndTellsItsDelegate) {
  auto picker = AVRoutePickerView::make(CGRect{{0, 0}, {30, 30}});
  ASSERT_EQ(picker->subviews().size(), 1u);
  const auto& layers = picker->subviews()[0]->layer()->sublayers();
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0]->name(), "Root Layer");
  std::vector<std::string> names;
  // Order counts here: the triangle layer must come before the rings.
  for (const auto& layer : layers[0]->sublayers()) names.push_back(layer->name());
  EXPECT_EQ(names, (std::vector<std::string>{"triangle", "rings"}));

  auto listener = std::make_shared<Listener>();
  picker->setDelegate(listener);
  picker->presentRoutes();
  picker->endPresentingRoutes();
  EXPECT_EQ(listener->log, (std::vector<std::string>{"begin", "end"}));
  // This was the only strong reference, so the listener and its log are gone before the next call.
  listener.reset();
  picker->presentRoutes();  // a delegate that is gone hears nothing

  auto image = UIImage::systemImage("airplayvideo");
  AVRoutePickerView::setButtonAppearanceImage(image, UIControlStateNormal);
  EXPECT_EQ(AVRoutePickerView::buttonAppearanceImage(UIControlStateNormal), image);
  // A state without an image of its own gives null; it does not fall back to the normal one.
  EXPECT_EQ(AVRoutePickerView::buttonAppearanceImage(UIControlStateSelected), nullptr);
}

}  // namespace
}  // namespace platform
