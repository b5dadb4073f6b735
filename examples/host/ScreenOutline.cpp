/*
 * Renders a player screen as lines of text and its watermark labels as samples, reading the screen
 * only through const references. A table pairs outlet names with lookups into the control overlay;
 * screenOutline runs through it, sorts the views found by visibility, then adds the video layer's
 * geometry, the option rows and the watermark labels. movingWaterMark picks a single label out of
 * the same scene. Both build their samples through sampleOf, so an outline and a tracked sample
 * read a label the same way. Between calls only the table persists.
 */
#include "examples/host/ScreenOutline.hpp"

#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>

#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Foundation/ClassName.hpp"
#include "Platform/SpriteKit/SKLabelNode.hpp"
#include "Platform/UIKit/UIActivityIndicatorView.hpp"

namespace host {

namespace {

using orvu::PlayerControlsView;
using platform::UIView;

// An overlay view by its outlet name.
struct Entry {
  const char* name;
  // Gives an owning pointer for the time of the look, or null when the outlet holds no view.
  std::function<std::shared_ptr<UIView>(const PlayerControlsView&)> view;
};

// T is deduced from the member pointer, which lets outlets of different view types share one
// table; each T must convert to UIView.
template <class T>
Entry entry(const char* name, PlayerControlsView::Outlet<T> PlayerControlsView::*outlet) {
  // Captures which member to read, not a view, so one table serves every overlay and keeps no view
  // alive.
  return {name, [outlet](const PlayerControlsView& controls) -> std::shared_ptr<UIView> {
            return (controls.*outlet).lock();
          }};
}

// What the outline looks at, back to front as a viewer scans the overlay.
const std::vector<Entry>& entries() {
  using C = PlayerControlsView;
  // Built on the first call and then reused. The order here is the order of the outline's lines
  // and of its hidden names.
  static const std::vector<Entry> all = {
      entry("controlsContainerView", &C::controlsContainerView),
      entry("loadingIndicator", &C::loadingIndicator),
      entry("playBtn", &C::playBtn),
      entry("rewindBtn", &C::rewindBtn),
      entry("fwdBtn", &C::fwdBtn),
      entry("timerLabel", &C::timerLabel),
      entry("seekSlider", &C::seekSlider),
      entry("playbackRateLabel", &C::playbackRateLabel),
      entry("adaptationsBtn", &C::adaptationsBtn),
      entry("captionsBtn", &C::captionsBtn),
      entry("captionsSearchBtn", &C::captionsSearchBtn),
      entry("chaptersBtn", &C::chaptersBtn),
      entry("chaptersLabelBtn", &C::chaptersLabelBtn),
      entry("settingsBtn", &C::settingsBtn),
      entry("pipBtn", &C::pipBtn),
      entry("airplayBtn", &C::airplayBtn),
      entry("fullScreenBtn", &C::fullScreenBtn),
      entry("closeBtn", &C::closeBtn),
      entry("closePlayerBtn", &C::closePlayerBtn),
      entry("replayView", &C::replayView),
      entry("continueButtonView", &C::continueButtonView),
      entry("errorMessageView", &C::errorMessageView),
      entry("errorMessagelbl", &C::errorMessagelbl),
  };
  return all;
}

// One fixed decimal: 12.34 gives "12.3" and 5 gives "5.0".
std::string number(double value) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << value;
  return text.str();
}

// "(x, y) w x h".
std::string rect(const platform::CGRect& r) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << '(' << r.origin.x << ", " << r.origin.y << ") "
       << r.size.width << " x " << r.size.height;
  return text.str();
}

// Shown when neither the view nor any view it lies in is hidden.
bool isShown(const UIView& view) {
  if (view.isHidden()) return false;
  // Climbs until a view has no parent, so a detached view counts as shown unless it or an ancestor
  // is hidden. Transparency and size play no part.
  for (auto up = view.superview(); up; up = up->superview())
    if (up->isHidden()) return false;
  return true;
}

// The type's own name, without its namespace.
std::string typeName(const UIView& view) {
  const auto name = platform::NSStringFromClass(typeid(view));
  // Without a dot, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
  return name.substr(name.rfind('.') + 1);
}

// `text` after a space.
std::string spaced(std::string_view text) {
  std::string out = " ";
  out += text;
  return out;
}

// What the view shows beyond being there: a text, a title, a state, a value.
std::string details(const UIView& view) {
  // The first matching type decides; a view of no listed type, or a label without text, adds
  // nothing.
  if (const auto* label = dynamic_cast<const platform::UILabel*>(&view))
    return label->text() ? spaced(quotedText(*label->text())) : "";
  if (const auto* button = dynamic_cast<const platform::UIButton*>(&view)) {
    auto title = button->title(button->state());
    std::string out = title ? spaced(quotedText(*title)) : "";
    if (button->isSelected()) out += " selected";
    if (!button->isEnabled()) out += " disabled";
    return out;
  }
  if (const auto* slider = dynamic_cast<const orvu::VideoStyleSlider*>(&view))
    return " at " + number(slider->value()) + " of " + number(slider->maximumValue());
  if (const auto* indicator = dynamic_cast<const platform::UIActivityIndicatorView*>(&view))
    return indicator->isAnimating() ? " animating" : "";
  return "";
}

// The rows' titles, the selected ones in brackets.
template <class Row>
std::string rows(const std::vector<std::shared_ptr<Row>>& list) {
  // Titles "1x" and a selected "2x" give "1x, [2x]"; an empty list gives "none". The row pointers
  // must not be null.
  std::string out;
  for (const auto& row : list) {
    if (!out.empty()) out += ", ";
    if (row->isSelected()) {
      out += '[';
      out += row->optionTitle();
      out += ']';
    } else {
      out += row->optionTitle();
    }
  }
  return out.empty() ? "none" : out;
}

// The label as a sample of the scene.
WaterMarkSample sampleOf(const platform::SKLabelNode& label, const platform::SKScene& scene) {
  return WaterMarkSample{platform::Clock::now(),
                         label.text(),
                         label.isHidden(),
                         label.position(),
                         label.calculateAccumulatedFrame(),
                         scene.size()};
}

}  // namespace

std::string quotedText(const std::string& text) {
  std::string out = "\"";
  // Escaping line breaks keeps a text on one outline line; quotes and backslashes are copied
  // unchanged.
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

// Gives, for instance, "abc" shown at (10.0, 20.5). The hidden flag is the label's own, whatever
// its parents' state.
std::string describe(const WaterMarkSample& sample) {
  return quotedText(sample.text) + (sample.hidden ? " hidden" : " shown") + " at (" +
         number(sample.position.x) + ", " + number(sample.position.y) + ")";
}

std::vector<std::string> screenOutline(const orvu::PlayerViewController& screen) {
  std::vector<std::string> lines;
  // Without the overlay the outline ends here, with no layer, row or watermark lines.
  if (!screen.playerControl) return {"no control overlay"};
  // Hidden views by name; those hidden only by a view they lie in, counted.
  std::string hidden;
  int inside = 0;
  for (const auto& [name, find] : entries()) {
    auto view = find(*screen.playerControl);
    // An unset outlet leaves no trace, not even in the count.
    if (!view) continue;
    if (isShown(*view))
      lines.push_back(std::string(name) + " " + typeName(*view) + " shown" + details(*view));
    else if (view->isHidden())
      hidden += (hidden.empty() ? "" : ", ") + std::string(name);
    else
      ++inside;
  }
  if (!hidden.empty())
    lines.push_back("hidden: " + hidden +
                    (inside ? " (and " + std::to_string(inside) + " inside them)" : ""));
  // Asking for the view only if loaded keeps the outline from loading it as a side effect.
  if (const auto view = screen.viewIfLoaded(); view && screen.playerLayer()) {
    const auto layer = screen.playerLayer()->frame();
    const auto bounds = view->bounds();
    // Touching edges count as inside, but there is no tolerance: a right edge at 390.01 against
    // 390 is outside, though both print as 390.0.
    const bool inside = layer.minX() >= bounds.minX() && layer.minY() >= bounds.minY() &&
                        layer.maxX() <= bounds.maxX() && layer.maxY() <= bounds.maxY();
    lines.push_back("video layer " + rect(layer) + (inside ? " inside" : " outside") +
                    " the view's bounds " + rect(bounds) + ", the view at " + rect(view->frame()) +
                    " in its parent");
  }
  lines.push_back("speed rows: " + rows(screen.availablePlaybackSpeeds));
  lines.push_back("quality rows: " + rows(screen.availableAdaptationOptions));
  const auto& scene = screen.waterMarkScene;
  if (!scene) {
    lines.push_back("watermark: none");
    return lines;
  }
  lines.push_back("watermark scene " + number(scene->size().width) + " x " +
                  number(scene->size().height));
  for (const auto& node : scene->viewSpriteNodes()) {
    const auto* label = dynamic_cast<const platform::SKLabelNode*>(node.get());
    if (!label) continue;
    lines.push_back("  label " + describe(sampleOf(*label, *scene)));
  }
  return lines;
}

std::optional<WaterMarkSample> movingWaterMark(const orvu::PlayerViewController& screen) {
  const auto& scene = screen.waterMarkScene;
  if (!scene) return std::nullopt;
  const auto& marks = scene->waterMarks();
  const auto& nodes = scene->viewSpriteNodes();
  // Mark i is taken to be drawn by node i, so both lists must keep the same order; the shorter one
  // ends the search.
  for (std::size_t i = 0; i < marks.size() && i < nodes.size(); ++i) {
    if (marks[i].type != orvu::WaterMarkInfo::Type::dynamic) continue;
    const auto* label = dynamic_cast<const platform::SKLabelNode*>(nodes[i].get());
    // A dynamic mark whose node is no label is passed over, and a later one may still match.
    if (!label) continue;
    return sampleOf(*label, *scene);
  }
  return std::nullopt;
}

}  // namespace host
