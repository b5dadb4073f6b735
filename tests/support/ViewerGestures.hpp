#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UILabel.hpp"
#include "Platform/UIKit/UIPanGestureRecognizer.hpp"
#include "Platform/UIKit/UISearchBar.hpp"
#include "Platform/UIKit/UITableView.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"
#include "Platform/UIKit/UIView.hpp"
#include "Platform/UIKit/UIViewController.hpp"

namespace testsupport {

// What a viewer's finger does to the views. No touches are routed to them,
// so each gesture sends the control's events or fires the recogniser itself;
// false when there was nothing to touch or the recogniser refused.

inline bool tap(const std::shared_ptr<platform::UIButton>& button) {
  if (!button) return false;
  button->sendActions(platform::UIControlEventTouchUpInside);
  return true;
}

// `taps` taps in the middle of `zone`, for its recognisers of that many taps.
inline bool tapZone(const std::shared_ptr<platform::UIView>& zone, std::size_t taps) {
  if (!zone) return false;
  bool fired = false;
  for (const auto& recognizer : zone->gestureRecognizers()) {
    auto tapper = std::dynamic_pointer_cast<platform::UITapGestureRecognizer>(recognizer);
    if (tapper && tapper->numberOfTapsRequired() == taps) {
      fired |= tapper->fire(platform::UIGestureRecognizer::State::ended,
                            {zone->frame().size.width / 2, zone->frame().size.height / 2}, 1);
    }
  }
  return fired;
}

// One step of a drag on a slider view (one with minimumValue() and
// maximumValue()), the finger where the thumb stands for `value`.
template <class Slider>
bool scrub(Slider& slider, platform::UIGestureRecognizer::State state, double value) {
  std::shared_ptr<platform::UIPanGestureRecognizer> pan;
  for (const auto& recognizer : slider.gestureRecognizers()) {
    if (auto found = std::dynamic_pointer_cast<platform::UIPanGestureRecognizer>(recognizer)) {
      pan = found;
    }
  }
  if (!pan) return false;
  const double range = slider.maximumValue() - slider.minimumValue();
  const double x =
      range > 0 ? (value - slider.minimumValue()) / range * slider.bounds().size.width : 0;
  return pan->fire(state, {x, 10}, {0, 0});
}

// A whole drag ending at `value`.
template <class Slider>
bool drag(Slider& slider, double value) {
  using State = platform::UIGestureRecognizer::State;
  return scrub(slider, State::began, value) && scrub(slider, State::ended, value);
}

// The controller on top of what `presenter` presents, the one the viewer
// sees; none when it presents nothing.
inline std::shared_ptr<platform::UIViewController> shownOver(
    const std::shared_ptr<platform::UIViewController>& presenter) {
  auto shown = presenter ? presenter->presentedViewController() : nullptr;
  while (shown && shown->presentedViewController()) shown = shown->presentedViewController();
  return shown;
}

// A tap on row `row` of a table: the table selects it and tells its
// delegate, as the platform does. False when the table has no such row.
inline bool tapRow(const std::shared_ptr<platform::UITableView>& table, std::size_t row) {
  auto source = table ? table->dataSource() : nullptr;
  if (!source || row >= static_cast<std::size_t>(source->numberOfRowsInSection(*table, 0)))
    return false;
  table->tapRow({0, static_cast<int>(row)});
  return true;
}

// Whether `view` or a view inside it is a label showing `text`.
inline bool showsText(const platform::UIView& view, const std::string& text) {
  if (auto label = dynamic_cast<const platform::UILabel*>(&view); label && label->text() == text)
    return true;
  for (const auto& subview : view.subviews())
    if (subview && showsText(*subview, text)) return true;
  return false;
}

// A tap on the first row whose cell shows `text`; false when none does.
inline bool tapRowShowing(const std::shared_ptr<platform::UITableView>& table,
                          const std::string& text) {
  if (!table) return false;
  const auto& cells = table->visibleCells();
  for (std::size_t row = 0; row < cells.size(); ++row)
    if (cells[row] && showsText(*cells[row], text)) return tapRow(table, row);
  return false;
}

// Text typed into a search field: the field's text changes and its delegate
// hears of it.
inline bool typeInto(const std::shared_ptr<platform::UISearchBar>& field, const std::string& text) {
  if (!field) return false;
  field->type(text);
  return true;
}

// A tap on the search field's cancel button.
inline bool tapCancel(const std::shared_ptr<platform::UISearchBar>& field) {
  if (!field) return false;
  field->clickCancelButton();
  return true;
}

}  // namespace testsupport
