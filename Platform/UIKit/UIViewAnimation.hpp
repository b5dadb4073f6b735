#pragma once

#include <memory>
#include <vector>

namespace platform {

class UIView;

// Options of view animations and transitions (bits, the platform's raw
// values).
using UIViewAnimationOptions = unsigned;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionAllowUserInteraction = 1u << 1;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionShowHideTransitionViews = 1u << 8;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseInOut = 0u << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseIn = 1u << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveEaseOut = 2u << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionCurveLinear = 3u << 16;
inline constexpr UIViewAnimationOptions UIViewAnimationOptionTransitionCrossDissolve = 5u << 20;

// One view animation or transition as it was asked for (see
// UIView::animate and UIView::transition).
struct UIViewAnimation {
  enum class Kind { animate, transition };

  Kind kind = Kind::animate;
  std::weak_ptr<UIView> view;  // a transition's view
  double duration = 0;
  double delay = 0;
  UIViewAnimationOptions options = 0;

  // Every animation and transition of this launch, in the order asked, while
  // the log is kept: from setLoggedForTesting(true) on, in every launch (off
  // at first, so that a long playback keeps nothing).
  // Threading: main thread only.
  static void setLoggedForTesting(bool logged);
  static const std::vector<UIViewAnimation>& log();
  static void record(UIViewAnimation animation);
};

}  // namespace platform
