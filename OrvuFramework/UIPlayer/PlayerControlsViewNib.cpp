/*
 * Builds the control overlay's view tree in code and offers it through the nib registry. The
 * registered factory checks the owner's class and passes the owner to build, which creates the
 * views, constrains some of them, connects the owner's outlets and attaches its handlers. Views
 * need a parent before a constraint can relate them, and siblings added later lie on top. Nothing
 * is kept between runs, so each instantiation gets a fresh tree.
 */
#include "OrvuFramework/UIPlayer/PlayerControlsViewNib.hpp"

#include <memory>
#include <vector>

#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "Platform/UIKit/UINib.hpp"

namespace orvu {
namespace {

using platform::CGRect;
using platform::UIButton;
using platform::UIControl;
using platform::UIView;
using Attribute = platform::NSLayoutConstraint::Attribute;
using Relation = platform::NSLayoutConstraint::Relation;
using Action = void (PlayerControlsView::*)(UIControl&);

// Makes a T with `frame` in the parent's coordinates and puts it above the siblings already there.
// The parent then keeps the view alive.
template <class T = UIView>
std::shared_ptr<T> add(const std::shared_ptr<UIView>& parent, CGRect frame) {
  auto view = std::make_shared<T>(frame);
  parent->addSubview(view);
  return view;
}

// Activates item.attribute = toItem.toAttribute * multiplier + constant, or the same with <=. A
// fixed size passes a null toItem and notAnAttribute, so `constant` alone counts. Both views must
// already share a hierarchy, so call this after add.
std::shared_ptr<platform::NSLayoutConstraint> rule(const std::shared_ptr<UIView>& item,
                                                   Attribute attribute, Relation relation,
                                                   const std::shared_ptr<UIView>& toItem,
                                                   Attribute toAttribute, double multiplier,
                                                   double constant) {
  auto constraint = platform::NSLayoutConstraint::make(item, attribute, relation, toItem,
                                                       toAttribute, multiplier, constant);
  constraint->setActive(true);
  return constraint;
}

// Frames fit an overlay of 400 × 225; the content follows the overlay's size.
std::vector<std::shared_ptr<platform::NSObject>> build(PlayerControlsView& owner) {
  // shared_from_this needs an owner already held by a shared_ptr, so the overlay's constructor is
  // too early to instantiate the nib.
  auto self = std::static_pointer_cast<PlayerControlsView>(owner.shared_from_this());
  auto content = std::make_shared<UIView>(CGRect{{0, 0}, {400, 225}});

  // The two halves lie under dimming and container. applyControlsVisibility hides those two
  // together, and touches can then reach the halves.
  auto left = add(content, {{0, 40}, {200, 140}});
  auto right = add(content, {{200, 40}, {200, 140}});
  auto dimming = add(content, {{0, 0}, {400, 225}});
  auto container = add(content, {{0, 0}, {400, 225}});

  auto close = add<UIButton>(container, {{8, 8}, {32, 32}});
  auto closePlayer = add<UIButton>(container, {{8, 8}, {32, 32}});
  // Both close buttons share one place and one handler, didTapCloseBtn; the tag lets the delegate
  // tell which was tapped.
  closePlayer->setTag(1);
  auto fullScreen = add<UIButton>(container, {{360, 185}, {32, 32}});

  auto stack = add<platform::UIStackView>(container, {{104, 8}, {288, 32}});
  auto speedContainer = add(stack, {{0, 0}, {40, 32}});
  auto speedLabel = add<platform::UILabel>(speedContainer, {{0, 0}, {40, 32}});
  // Lies over the label, so a tap on the speed text lands on a button. It has the same action as
  // speed.
  auto speedHitArea = add<UIButton>(speedContainer, {{0, 0}, {40, 32}});
  auto speed = add<UIButton>(stack, {{44, 0}, {32, 32}});
  auto quality = add<UIButton>(stack, {{80, 0}, {32, 32}});
  auto captions = add<UIButton>(stack, {{116, 0}, {32, 32}});
  auto captionSearch = add<UIButton>(stack, {{152, 0}, {32, 32}});
  auto pip = add<UIButton>(stack, {{188, 0}, {32, 32}});
  auto airplay = add<UIButton>(stack, {{224, 0}, {32, 32}});
  // Centres a 24-point image in the 32-point button: (32 - 24) / 2 = 4. addRoutePickerView takes
  // the picker's size and centre from this image view.
  airplay->imageView()->setFrame(CGRect{{4, 4}, {24, 24}});
  auto settings = add<UIButton>(stack, {{256, 0}, {32, 32}});

  auto rewind = add<UIButton>(container, {{100, 92}, {40, 40}});
  auto play = add<UIButton>(container, {{171, 83}, {58, 58}});
  auto forward = add<UIButton>(container, {{260, 92}, {40, 40}});
  auto timer = add<platform::UILabel>(container, {{16, 160}, {150, 20}});
  auto slider = VideoStyleSlider::make(CGRect{{16, 190}, {368, 20}});
  container->addSubview(slider);
  auto startClip = add(container, {{16, 190}, {2, 20}});
  auto endClip = add(container, {{16, 190}, {2, 20}});
  auto preview = add(container, {{140, 80}, {120, 68}});

  // The chapter buttons are children of content, not of container, so hiding container does not
  // hide them; applyControlsVisibility sets them separately.
  auto chapters = add<UIButton>(content, {{64, 8}, {32, 32}});
  auto chapterTitle = add<UIButton>(content, {{16, 136}, {200, 20}});
  auto loading = add<platform::UIActivityIndicatorView>(content, {{180, 92}, {40, 40}});

  // The replay and error views fill content and are added last, so they cover the controls when
  // visible. Nothing here hides them; their first state is left to the overlay.
  auto replay = add(content, {{0, 0}, {400, 225}});
  auto replayHolder = add(replay, {{90, 90}, {100, 44}});
  auto replayButton = add<UIButton>(replayHolder, {{0, 0}, {100, 44}});
  auto continueHolder = add(replay, {{210, 90}, {100, 44}});
  auto continueBtn = add<UIButton>(continueHolder, {{0, 0}, {100, 44}});

  auto error = add(content, {{0, 0}, {400, 225}});
  auto errorLabel = add<platform::UILabel>(error, {{20, 80}, {360, 40}});
  auto dismissError = add<UIButton>(error, {{170, 130}, {60, 30}});

  using A = Attribute;
  const auto eq = Relation::equal;
  auto previewWidth = rule(preview, A::width, eq, nullptr, A::notAnAttribute, 1, 120);
  // The centre is 0 + 200, which agrees with the frame: 140 + 120 / 2. positionScrubbingPreview
  // later rewrites this constant, which is why the constraint is also an outlet.
  auto previewCentre = rule(preview, A::centerX, eq, container, A::leading, 1, 200);
  auto sliderLeading = rule(slider, A::leading, eq, container, A::leading, 1, 16);
  // Container comes first so that the constant is a positive inset: 400 = 384 + 16, with the
  // slider ending at 16 + 368 = 384.
  auto sliderTrailing = rule(container, A::trailing, eq, slider, A::trailing, 1, 16);
  auto playHeight = rule(play, A::height, eq, nullptr, A::notAnAttribute, 1, 58);
  auto menuHeight =
      rule(stack, A::height, Relation::lessThanOrEqual, nullptr, A::notAnAttribute, 1, 40);
  // A multiplier on centerX ties the position to the width: at 400 points the centres are 200 *
  // 1.5 = 300 for forward and 200 * 0.5 = 100 for rewind.
  auto forwardCentre = rule(forward, A::centerX, eq, container, A::centerX, 1.5, 0);
  auto rewindCentre = rule(rewind, A::centerX, eq, container, A::centerX, 0.5, 0);
  // Both clip markers start 12 points inside the slider, at 16 + 12 = 28 in the container. Their
  // constraints are outlets, so the overlay can move each marker by its constant.
  auto startLeading = rule(startClip, A::leading, eq, slider, A::leading, 1, 12);
  auto endLeading = rule(endClip, A::leading, eq, slider, A::leading, 1, 12);

  // Outlets in the overlay's field order.
  owner.connect(owner.controlsContainerView, container);
  owner.connect(owner.controlsContainerBGView, dimming);
  owner.connect(owner.leftSupplementaryGestureView, left);
  owner.connect(owner.rightSupplementaryGestureView, right);
  owner.connect(owner.scrubbingPlayerView, preview);
  owner.connect(owner.speedLblContainer, speedContainer);
  owner.connect(owner.buttonsStackView, stack);
  owner.connect(owner.replayView, replay);
  owner.connect(owner.replaybutton, replayButton);
  owner.connect(owner.continueButton, continueBtn);
  owner.connect(owner.continueButtonView, continueHolder);
  owner.connect(owner.replaybuttonView, replayHolder);
  owner.connect(owner.scrubbingPlayerViewWidthConstraint, previewWidth);
  owner.connect(owner.scrubbingPlayerViewCenterConstraint, previewCentre);
  owner.connect(owner.sliderLeadingConstraint, sliderLeading);
  owner.connect(owner.sliderTrailingConstraint, sliderTrailing);
  owner.connect(owner.playBtnHeightConstraint, playHeight);
  owner.connect(owner.menuBarViewMaxHeightConstraint, menuHeight);
  owner.connect(owner.fwdBtnCenterConstraint, forwardCentre);
  owner.connect(owner.rwdBtnCenterConstraint, rewindCentre);
  owner.connect(owner.loadingIndicator, loading);
  owner.connect(owner.playBtn, play);
  owner.connect(owner.fwdBtn, forward);
  owner.connect(owner.rewindBtn, rewind);
  owner.connect(owner.closeBtn, close);
  owner.connect(owner.fullScreenBtn, fullScreen);
  owner.connect(owner.playbackRateBtn, speed);
  owner.connect(owner.playbackRateHiddenBtn, speedHitArea);
  owner.connect(owner.captionsBtn, captions);
  owner.connect(owner.captionsSearchBtn, captionSearch);
  owner.connect(owner.pipBtn, pip);
  owner.connect(owner.chaptersBtn, chapters);
  owner.connect(owner.chaptersLabelBtn, chapterTitle);
  owner.connect(owner.airplayBtn, airplay);
  owner.connect(owner.closePlayerBtn, closePlayer);
  owner.connect(owner.startClippingView, startClip);
  owner.connect(owner.startClippingLeading, startLeading);
  owner.connect(owner.endClippingView, endClip);
  owner.connect(owner.endClippingLeading, endLeading);
  owner.connect(owner.dismissErrorMessageBtn, dismissError);
  owner.connect(owner.adaptationsBtn, quality);
  owner.connect(owner.settingsBtn, settings);
  owner.connect(owner.playbackRateLabel, speedLabel);
  owner.connect(owner.timerLabel, timer);
  owner.connect(owner.seekSlider, slider);
  owner.connect(owner.errorMessageView, error);
  owner.connect(owner.errorMessagelbl, errorLabel);

  // Actions.
  const auto tapped = platform::UIControlEventTouchUpInside;
  // didTapPlaybackRateBtn also has an overload for gesture recognizers; the cast picks the one
  // that takes a UIControl.
  const auto speedAction = static_cast<Action>(&PlayerControlsView::didTapPlaybackRateBtn);
  const std::vector<std::pair<std::shared_ptr<UIControl>, Action>> actions{
      {play, &PlayerControlsView::didTapPlayBtn},
      {forward, &PlayerControlsView::didTapFwdBtn},
      {rewind, &PlayerControlsView::didTapRewindBtn},
      {close, &PlayerControlsView::didTapCloseBtn},
      {closePlayer, &PlayerControlsView::didTapCloseBtn},
      {dismissError, &PlayerControlsView::didTapDismissErrorBtn},
      {fullScreen, &PlayerControlsView::didTapFullScreenBtn},
      {quality, &PlayerControlsView::didTapAdaptationsBtn},
      {captions, &PlayerControlsView::didTapCaptionsBtn},
      {captionSearch, &PlayerControlsView::didTapCaptionsSearchBtn},
      {speed, speedAction},
      {speedHitArea, speedAction},
      {pip, &PlayerControlsView::didTapPipBtn},
      {settings, &PlayerControlsView::didTapSettingsBtn},
      {chapters, &PlayerControlsView::didTapChaptersBtn},
      {chapterTitle, &PlayerControlsView::didTapChaptersLabelBtn},
      {continueBtn, &PlayerControlsView::didTapContinue},
      {replayButton, &PlayerControlsView::didTapReplayBtn},
      {airplay, &PlayerControlsView::didTapAirplayBtn},
  };
  for (const auto& [control, action] : actions) control->addTarget(self, action, tapped);
  // Touch feedback on the round option buttons, as the finger comes down.
  for (const auto& control : std::vector<std::shared_ptr<UIControl>>{
           quality, captions, captionSearch, pip, settings, chapters}) {
    // speed and speedHitArea are not in this list because didTapPlaybackRateBtn flashes its sender
    // itself; adding them would flash twice per tap.
    control->addTarget(self, &PlayerControlsView::buttonPressed, platform::UIControlEventTouchDown);
  }
  // content is the one top-level object, and the loader must keep it: the outlets are weak, and
  // the other views live through their parents.
  return {content};
}

}  // namespace

void registerPlayerControlsViewNib(const std::shared_ptr<platform::Bundle>& bundle) {
  platform::UINib::registerNib("PlayerControlsView", bundle, [](platform::NSObject* owner) {
    // A null owner or one of another class gives null here, and the factory then returns an empty
    // list without building anything.
    auto* overlay = dynamic_cast<PlayerControlsView*>(owner);
    if (!overlay) return std::vector<std::shared_ptr<platform::NSObject>>{};
    return build(*overlay);
  });
}

}  // namespace orvu
