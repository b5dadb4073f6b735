/*
 * Prepares the nib's outlets as they are connected, then turns configuration and feature
 * availability into hidden flags, enabled flags, colours and sizes. Outlets are weak and locked at
 * each use, so an absent one is skipped. Several methods write the same hidden flags, so the order
 * of calls counts: configure hides the optional buttons, and the update methods show them again
 * once their feature is available and not collapsed into the settings. The collapse list,
 * isPlayButtonEnabled and disableChapterButton carry choices from one call to later ones.
 */
#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"

#include <algorithm>
#include <string>

#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"
#include "OrvuFramework/UIPlayer/Utils/NSLayoutConstraintExtension.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIDevice.hpp"
#include "Platform/UIKit/UIGraphicsImageContext.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"

namespace orvu {
namespace {

using platform::UIColor;
using platform::UIControlStateNormal;
using platform::UIImage;

const UIColor kWhite{1, 1, 1, 1};

bool atLeastIOS13() {
  return platform::ProcessInfo::isOperatingSystemAtLeast({13, 0, 0});
}

// Not the opposite of isPad: on any other idiom both are false, so configure takes its larger
// sizes (a 64-point play button) while the settings gear takes its smaller one (20 points).
bool isPhone() {
  return platform::UIDevice::current()->userInterfaceIdiom() ==
         platform::UIUserInterfaceIdiom::phone;
}

bool isPad() {
  return platform::UIDevice::current()->userInterfaceIdiom() == platform::UIUserInterfaceIdiom::pad;
}

template <class T>
void hide(const std::weak_ptr<T>& outlet, bool hidden) {
  if (auto view = outlet.lock()) view->setHidden(hidden);
}

void roundCorners(platform::UIView& view, double radius) {
  view.layer()->setCornerRadius(radius);
}

// A recogniser of `taps` taps on `view` whose action is `action` of `target`.
template <class Method>
std::shared_ptr<platform::UITapGestureRecognizer> addTap(
    platform::UIView& view, const std::shared_ptr<PlayerControlsView>& target, Method action,
    std::size_t taps, bool delaysTouchesBegan) {
  auto recognizer = std::make_shared<platform::UITapGestureRecognizer>();
  recognizer->setNumberOfTapsRequired(taps);
  recognizer->setDelaysTouchesBegan(delaysTouchesBegan);
  recognizer->addTarget(target, action);
  view.addGestureRecognizer(recognizer);
  return recognizer;
}

}  // namespace

PlayerControlsView::PlayerControlsView(platform::CGRect frame) : XIBView(frame) {
  libraryBundle();  // the nib and images live there
}

// Empty while no shared_ptr owns the view, as during construction, so set-up that needs a target
// has to run after the view is owned.
std::weak_ptr<PlayerControlsView> PlayerControlsView::weakSelf() {
  return std::static_pointer_cast<PlayerControlsView>(weak_from_this().lock());
}

// Either source is enough: a right-to-left application makes this true even if the view's own
// attribute forces left to right.
bool PlayerControlsView::isRightToLeft() const {
  using Direction = platform::UIUserInterfaceLayoutDirection;
  return UIView::userInterfaceLayoutDirection(semanticContentAttribute()) ==
             Direction::rightToLeft ||
         platform::UIApplication::shared().userInterfaceLayoutDirection() == Direction::rightToLeft;
}

bool PlayerControlsView::isCollapsed(Meta_CollapseSettings entry) const {
  return std::find(collapseInSettings_.begin(), collapseInSettings_.end(), entry) !=
         collapseInSettings_.end();
}

// Finds the outlet by its address, so `outlet` must point to the member itself and not to a copy.
// The address also tells the type, which is why each static_cast below is valid only for the
// outlets named in its branch. An outlet without a branch is stored with no further set-up. The
// branch runs again whenever the outlet is connected again, and would then add further
// recognisers.
void PlayerControlsView::outletDidConnect(const void* outlet) {
  using Semantic = platform::UISemanticContentAttribute;
  auto self = weakSelf().lock();
  auto disableAndHide = [](const Outlet<UIButton>& button) {
    if (auto view = button.lock()) {
      view->setEnabled(false);
      view->setHidden(true);
    }
  };
  auto roundedUntitled = [](const Outlet<UIButton>& button) {
    if (auto view = button.lock()) {
      roundCorners(*view, 5);
      view->setTitle("", UIControlStateNormal);
    }
  };
  auto tapZone = [&](const Outlet<UIView>& zone) {
    auto view = zone.lock();
    if (!view) return;
    view->setBackgroundColor(UIColor::clear());
    auto twice = addTap(*view, self, &PlayerControlsView::handleDoubleTap, 2, false);
    auto once = addTap(*view, self, &PlayerControlsView::supplementaryViewDidTap, 1, true);
    // The single tap waits until the double tap has failed; otherwise the first tap of a double
    // tap would also run supplementaryViewDidTap.
    once->require(twice);
    view->setHidden(false);
  };
  auto mirror = [&](Outlet<Constraint>& centre, double multiplier) {
    if (auto constraint = centre.lock(); constraint && isRightToLeft()) {
      // A constraint's multiplier cannot be changed once it is made, so the outlet is pointed at a
      // copy and later code reaches that one. In a left-to-right layout the nib's constraint stays
      // as it is.
      centre = copyWithMultiplier(constraint, multiplier);
    }
  };

  if (outlet == &controlsContainerView) {
    hide(controlsContainerView, true);
    // The recogniser sits on the overlay and not on the container, because a hidden view receives
    // no touches and the container has just been hidden.
    if (self) addTap(*this, self, &PlayerControlsView::controlsViewDidTap, 1, true);
  } else if (outlet == &controlsContainerBGView) {
    if (auto view = controlsContainerBGView.lock()) {
      auto parent = superview();
      // Takes the colour behind the overlay, or black without a parent or a parent colour, and
      // replaces its alpha with 0.3. It is read once, so a later change of the parent's background
      // is not followed.
      auto colour =
          parent && parent->backgroundColor() ? *parent->backgroundColor() : UIColor(0, 0, 0, 1);
      view->setBackgroundColor(UIColor(colour.red(), colour.green(), colour.blue(), 0.3));
      view->setHidden(true);
    }
  } else if (outlet == &leftSupplementaryGestureView) {
    tapZone(leftSupplementaryGestureView);
  } else if (outlet == &rightSupplementaryGestureView) {
    tapZone(rightSupplementaryGestureView);
  } else if (outlet == &scrubbingPlayerView) {
    if (auto view = scrubbingPlayerView.lock()) {
      view->setHidden(true);
      view->setBackgroundColor(UIColor(0, 0, 0, 1));
      view->layer()->setBorderColor(kWhite);
      view->layer()->setBorderWidth(4);
    }
  } else if (outlet == &speedLblContainer) {
    if (auto view = speedLblContainer.lock()) {
      // The cast picks the recogniser overload; the name alone is ambiguous, since a control
      // overload exists too.
      addTap(*view, self,
             static_cast<void (PlayerControlsView::*)(platform::UIGestureRecognizer&)>(
                 &PlayerControlsView::didTapPlaybackRateBtn),
             1, false);
    }
  } else if (outlet == &replayView || outlet == &errorMessageView) {
    hide(*static_cast<const Outlet<UIView>*>(outlet), true);
  } else if (outlet == &replaybutton || outlet == &continueButton) {
    roundedUntitled(*static_cast<const Outlet<UIButton>*>(outlet));
  } else if (outlet == &fwdBtnCenterConstraint) {
    mirror(fwdBtnCenterConstraint, 0.5);
  } else if (outlet == &rwdBtnCenterConstraint) {
    mirror(rwdBtnCenterConstraint, 1.5);
  } else if (outlet == &loadingIndicator) {
    if (auto view = loadingIndicator.lock()) {
      view->setHidden(true);
      view->setStyle(atLeastIOS13() ? platform::UIActivityIndicatorViewStyle::large
                                    : platform::UIActivityIndicatorViewStyle::whiteLarge);
    }
  } else if (outlet == &captionsBtn || outlet == &captionsSearchBtn || outlet == &pipBtn ||
             outlet == &chaptersBtn) {
    disableAndHide(*static_cast<const Outlet<UIButton>*>(outlet));
  } else if (outlet == &chaptersLabelBtn) {
    if (auto view = chaptersLabelBtn.lock()) {
      // Forcing the direction opposite to the layout puts the button's image after its title
      // instead of before it.
      view->setSemanticContentAttribute(isRightToLeft() ? Semantic::forceLeftToRight
                                                        : Semantic::forceRightToLeft);
      view->setTitle(std::nullopt, UIControlStateNormal);
    }
    disableAndHide(chaptersLabelBtn);
  } else if (outlet == &airplayBtn) {
    if (auto view = airplayBtn.lock()) {
      addRoutePickerView(*view, UIImage::named("airplayvideo.circle.fill", libraryBundle()));
    }
  } else if (outlet == &closePlayerBtn) {
    if (auto view = closePlayerBtn.lock()) view->setTitle("", UIControlStateNormal);
  } else if (outlet == &startClippingView || outlet == &endClippingView) {
    if (auto view = static_cast<const Outlet<UIView>*>(outlet)->lock()) {
      view->setHidden(true);
      view->setUserInteractionEnabled(false);
    }
  } else if (outlet == &startClippingLeading || outlet == &endClippingLeading) {
    if (auto constraint = static_cast<const Outlet<Constraint>*>(outlet)->lock()) {
      constraint->setConstant(0);
    }
  } else if (outlet == &dismissErrorMessageBtn) {
    if (auto view = dismissErrorMessageBtn.lock()) {
      roundCorners(*view, 4);
      view->layer()->setBorderWidth(1);
      view->layer()->setBorderColor(kWhite);
      view->layer()->setMasksToBounds(true);
      auto close = closeBtn.lock();
      // Copies the close button's state at this moment. A close button that is not connected yet
      // counts as hidden, so the order in which the two are connected matters.
      view->setHidden(!close || close->isHidden());
    }
  } else if (outlet == &adaptationsBtn) {
    if (auto view = adaptationsBtn.lock())
      view->setImage(qualityBadgeImage(), UIControlStateNormal);
  } else if (outlet == &settingsBtn) {
    if (auto view = settingsBtn.lock()) {
      view->setHidden(true);
      view->setTitle(std::nullopt, UIControlStateNormal);
      if (atLeastIOS13()) {
        view->setImage(
            UIImage::systemImage("gearshape",
                                 UIImage::SymbolConfiguration{isPad() ? 32.0 : 20.0,
                                                              UIImage::SymbolWeight::regular}),
            UIControlStateNormal);
      } else {
        // U+FE0E asks for the text form of the gear instead of the emoji, so that it is drawn in
        // the title's colour.
        view->setTitle("\u2699\uFE0E", UIControlStateNormal);
      }
    }
  }
}

std::shared_ptr<UIImage> PlayerControlsView::chaptersLblIconImg() {
  // The outer optional tells "not computed yet" from "computed, no image", so a failed load is not
  // tried again. The title's font size is also read just this once; later font changes do not
  // resize the chevron.
  if (!chaptersLblIconImg_) {
    if (atLeastIOS13()) {
      auto button = chaptersLabelBtn.lock();
      auto label = button ? button->titleLabel() : nullptr;
      const double size = label ? label->font().pointSize() : 14;
      chaptersLblIconImg_ = UIImage::systemImage(
          "chevron.backward", UIImage::SymbolConfiguration{size, UIImage::SymbolWeight::bold});
    } else {
      chaptersLblIconImg_ = UIImage::named("chevron.forward", libraryBundle());
    }
  }
  return *chaptersLblIconImg_;
}

std::shared_ptr<UIImage> PlayerControlsView::qualityBadgeImage() {
  // Initialised once even with several threads calling, and not freed, so the image outlives
  // static destruction.
  static const auto* badge = new std::shared_ptr<UIImage>([] {
    const platform::CGSize size{24, 20};
    platform::UIGraphicsImageContext context(size);
    // An inset of 0.75 is half the 1.5 line width, so the stroke's outer edge meets the 24 by 20
    // canvas without being cut off.
    context.strokeRoundedRect(platform::CGRect{{0, 0}, size}.insetBy(0.75, 0.75), 4, kWhite, 1.5);
    const auto font = platform::UIFont::systemFont(9, platform::UIFont::Weight::semibold);
    const auto text = font.sizeOfText("HQ");
    context.drawText(
        "HQ",
        platform::CGRect{{(size.width - text.width) / 2, (size.height - text.height) / 2}, text},
        font, kWhite);
    auto image = context.image();
    context.end();
    return image;
  }());
  return *badge;
}

// `colour` reaches only the slider's progress, white when absent; the other controls take
// defaultPlayerThemeColor, which must therefore be set beforehand. The call also resets what is
// shown: slider to 0, timer to zero, chapter title cleared and loading on. Running it during
// playback would wipe the current display.
void PlayerControlsView::applyThemeColor(std::optional<UIColor> colour) {
  const UIColor& c = defaultPlayerThemeColor;
  if (auto view = loadingIndicator.lock()) view->setColor(c);
  for (const auto* button : {&playBtn, &fwdBtn, &rewindBtn, &closeBtn, &fullScreenBtn, &captionsBtn,
                             &captionsSearchBtn, &playbackRateBtn, &pipBtn, &chaptersBtn}) {
    if (auto view = button->lock()) view->setTintColor(c);
  }
  if (auto view = airplayBtn.lock()) view->setTintColor(UIColor(c.red(), c.green(), c.blue(), 0.5));
  if (auto view = chaptersLabelBtn.lock()) {
    view->setTintColor(c);
    view->setTitleColor(c, UIControlStateNormal);
  }
  if (auto slider = seekSlider.lock()) {
    slider->setProgressColor(colour.value_or(kWhite));
    slider->setValue(0);
  }
  if (auto label = playbackRateLabel.lock()) label->setTextColor(c);
  if (auto label = timerLabel.lock()) {
    label->setTextColor(c);
    label->setText("00:00 / 00:00");
  }
  if (auto view = chaptersLabelBtn.lock()) view->setTitle(std::nullopt, UIControlStateNormal);
  setLoading(true);
  for (const auto* button : {&adaptationsBtn, &settingsBtn}) {
    if (auto view = button->lock()) view->setTintColor(c);
  }
}

void PlayerControlsView::configure(const std::optional<Meta_PlayerConfigOptions>& options) {
  // Without options the controls keep their present state; no defaults are applied.
  if (!options) return;
  const auto& config = **options;
  if (auto view = replayView.lock()) view->setBackgroundColor(UIColor(0, 0, 0, 0.8));
  hide(playBtn, !config.showPlayPauseBtn);
  hide(timerLabel, !config.showTimeText);
  hide(seekSlider, !config.showProgressBar);
  hide(rewindBtn, !config.showBackward);
  hide(fwdBtn, !config.showForward);
  // Only a refusal acts here. When full screen is allowed, which of the two buttons shows depends
  // on embedding, and updateCloseAndFullscreenButtons decides that.
  if (!config.showFullScreen) {
    hide(fullScreenBtn, true);
    hide(closeBtn, true);
  }
  hide(airplayBtn, !config.enableAirPlay);
  hide(pipBtn, !config.enablePiP);
  // The collapse list is checked here as well as in setCollapseInSettings, so a collapsed speed
  // control stays hidden whichever of the two runs last.
  hide(speedLblContainer, !config.showSpeedControl || isCollapsed(Meta_CollapseSettings::speed));
  // Remembered for setLoading, which would otherwise show a play button the configuration had
  // turned off when loading ends.
  isPlayButtonEnabled = config.showPlayPauseBtn;
  for (const auto* zone : {&leftSupplementaryGestureView, &rightSupplementaryGestureView}) {
    if (auto view = zone->lock()) view->setUserInteractionEnabled(config.enableDoubleTapSkip);
  }
  // Hidden until the feature is known to be available. Calling configure again hides them again,
  // so the update calls have to follow it.
  for (const auto* button : {&playbackRateBtn, &captionsBtn, &captionsSearchBtn, &chaptersBtn,
                             &chaptersLabelBtn, &adaptationsBtn}) {
    hide(*button, true);
  }
  disableChapterButton = !config.enableChapters;
  const bool phone = isPhone();
  if (auto constraint = playBtnHeightConstraint.lock()) constraint->setConstant(phone ? 58 : 64);
  // Half the height set just above (58 / 2 = 29, 64 / 2 = 32), so the two pairs of numbers must
  // change together.
  if (auto view = playBtn.lock()) roundCorners(*view, phone ? 29 : 32);
  if (auto constraint = menuBarViewMaxHeightConstraint.lock()) {
    constraint->setConstant(phone ? 40 : 56);
  }
  if (auto stack = buttonsStackView.lock()) stack->setSpacing(phone ? 4 : 8);
  for (const auto* button :
       {&airplayBtn, &pipBtn, &playbackRateHiddenBtn, &playbackRateBtn, &captionsSearchBtn,
        &captionsBtn, &adaptationsBtn, &settingsBtn, &fullScreenBtn, &closeBtn}) {
    // Half the height gives round ends: a 40-point-high button gets a radius of 20. The frame is
    // read as it stands at this call and not followed afterwards.
    if (auto view = button->lock()) roundCorners(*view, view->frame().height() / 2);
  }
}

// Replaces the earlier list and hides what the new one collapses. Nothing but the settings button
// is shown again here: a button whose entry is dropped stays hidden until its own update method
// runs. `entries` must not be the list returned by collapseInSettings(), which is cleared before
// the copy.
void PlayerControlsView::setCollapseInSettings(const std::vector<Meta_CollapseSettings>& entries) {
  collapseInSettings_.clear();
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(collapseInSettings_),
               [](Meta_CollapseSettings entry) {
                 // The two offline entries do not count as collapsed controls: a list of only
                 // saveOffline ends up empty and leaves the settings button hidden, while speed
                 // with saveOffline keeps speed and shows it.
                 return entry != Meta_CollapseSettings::saveOffline &&
                        entry != Meta_CollapseSettings::saveVideoOffline;
               });
  hide(settingsBtn, collapseInSettings_.empty());
  using C = Meta_CollapseSettings;
  // Two tables, because a pointer to a weak UIView outlet and one to a weak UIButton outlet are
  // unrelated types.
  const std::pair<C, const Outlet<UIView>*> views[] = {{C::speed, &speedLblContainer}};
  for (const auto& [entry, outlet] : views) {
    if (isCollapsed(entry)) hide(*outlet, true);
  }
  const std::pair<C, const Outlet<UIButton>*> buttons[] = {{C::captions, &captionsBtn},
                                                           {C::captionSearch, &captionsSearchBtn},
                                                           {C::quality, &adaptationsBtn},
                                                           {C::speed, &playbackRateBtn},
                                                           {C::chapters, &chaptersBtn}};
  for (const auto& [entry, outlet] : buttons) {
    if (isCollapsed(entry)) hide(*outlet, true);
  }
}

void PlayerControlsView::updateQualityButton(bool isAvailable) {
  // Shown only if available and not collapsed; a collapsed quality button stays hidden however
  // often availability is reported.
  hide(adaptationsBtn, !(isAvailable && !isCollapsed(Meta_CollapseSettings::quality)));
}

void PlayerControlsView::updateCaptionsButton(bool isAvailable) {
  // Enabled follows availability even while the button is collapsed, so the two flags can differ.
  if (auto view = captionsBtn.lock()) view->setEnabled(isAvailable);
  hide(captionsBtn, !(isAvailable && !isCollapsed(Meta_CollapseSettings::captions)));
}

// Permission decides whether the button shows and `isEnabled` whether it reacts, so it can be
// visible but disabled.
void PlayerControlsView::setCaptionSearchButton(bool isAllowed, bool isEnabled) {
  if (auto view = captionsSearchBtn.lock()) view->setEnabled(isEnabled);
  hide(captionsSearchBtn, !(isAllowed && !isCollapsed(Meta_CollapseSettings::captionSearch)));
}

void PlayerControlsView::setPlaybackRateText(const std::string& text, bool isEnabled) {
  if (auto label = playbackRateLabel.lock()) {
    label->setText(text);
    label->setEnabled(isEnabled);
  }
  if (auto view = playbackRateHiddenBtn.lock()) view->setEnabled(isEnabled);
  // Turning off interaction on the container also stops the tap recogniser added to it on
  // connection; disabling the button alone would leave that way to the speed action open.
  if (auto view = speedLblContainer.lock()) view->setUserInteractionEnabled(isEnabled);
}

void PlayerControlsView::updateCloseAndFullscreenButtons(
    bool isEmbedded, const std::optional<Meta_PlayerConfigOptions>& config) {
  // A missing configuration counts as full screen allowed.
  const bool showsFullScreen = !config || (*config)->showFullScreen;
  if (isEmbedded) {
    hide(fullScreenBtn, !showsFullScreen);
    hide(closeBtn, true);
    auto fullScreen = fullScreenBtn.lock();
    // While embedded, the close-player button shows only in the selected state of the full-screen
    // button, so that state has to be set before this call. Without a full-screen button it is
    // hidden.
    hide(closePlayerBtn, !(fullScreen && fullScreen->isSelected()));
  } else {
    hide(fullScreenBtn, true);
    hide(closePlayerBtn, false);
    hide(closeBtn, !showsFullScreen);
  }
}

void PlayerControlsView::setChapterTitle(const std::optional<std::string>& title, bool isEnabled) {
  using Semantic = platform::UISemanticContentAttribute;
  const bool rtl = isRightToLeft();
  std::optional<std::string> text;
  if (title && !title->empty()) text = rtl ? *title + " \u2022" : " \u2022" + *title;
  auto button = chaptersLabelBtn.lock();
  if (!button) return;
  button->setSemanticContentAttribute(rtl ? Semantic::forceLeftToRight
                                          : Semantic::forceRightToLeft);
  button->setTitle(text, UIControlStateNormal);
  auto icon = chaptersLblIconImg();
  // Flips a local copy for the bundled image used before iOS 13. The kept chevron stays unflipped,
  // so repeated calls do not turn it back and forth.
  if (icon && rtl && !atLeastIOS13()) icon = icon->withHorizontallyFlippedOrientation();
  button->setImage(icon, UIControlStateNormal);
  // The order is top, left, bottom, right. Opposite left and right values move the image by 4
  // points, away from the title, without narrowing it.
  button->setImageEdgeInsets(rtl ? platform::UIEdgeInsets{2, -4, 2, 4}
                                 : platform::UIEdgeInsets{2, 4, 2, -4});
  button->setEnabled(isEnabled);
  button->setHidden(disableChapterButton.value_or(false));
}

// Uses isChaptersEnabled and disableChapterButton as they stand, so both must be set first. The
// two buttons differ: without chapters the plain button disappears, while the title button stays
// visible but disabled unless disableChapterButton hides it.
void PlayerControlsView::updateChaptersButtons() {
  if (auto view = chaptersBtn.lock()) {
    view->setHidden(!(isChaptersEnabled && !isCollapsed(Meta_CollapseSettings::chapters)));
    view->setEnabled(isChaptersEnabled);
  }
  if (auto view = chaptersLabelBtn.lock()) {
    view->setEnabled(isChaptersEnabled);
    view->setHidden(disableChapterButton.value_or(false));
  }
}

void PlayerControlsView::setupSeekSlider() {
  auto slider = seekSlider.lock();
  if (!slider) return;
  slider->setTranslatesAutoresizingMaskIntoConstraints(false);
  slider->setTrackHeight(6);
  slider->setThumbDiameter(12);
  slider->setMinimumValue(0);
  slider->setMaximumValue(1);
  // The delegate is this view, and weakSelf is empty until a shared_ptr owns it, so call this only
  // after that.
  slider->setDelegate(weakSelf().lock());
}

void PlayerControlsView::setLoading(bool loading) {
  if (auto indicator = loadingIndicator.lock()) {
    indicator->setHidden(!loading);
    if (loading) indicator->startAnimating();
  }
  // Loading takes the play button's place. When it ends the button returns only if the
  // configuration allows it: with isPlayButtonEnabled false it stays hidden in both cases.
  hide(playBtn, loading || !isPlayButtonEnabled);
}

}  // namespace orvu
