#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsViewDelegate.hpp"
#include "OrvuFramework/UIPlayer/Utils/VideoStyleSlider.hpp"
#include "OrvuFramework/UIPlayer/Utils/VideoStyleSliderDelegate.hpp"
#include "OrvuFramework/UIPlayer/Utils/XIBView.hpp"
#include "Platform/AVKit/AVRoutePickerView.hpp"
#include "Platform/Dispatch/DispatchWorkItem.hpp"
#include "Platform/UIKit/CGGeometry.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "Platform/UIKit/UILabel.hpp"
#include "Platform/UIKit/UIStackView.hpp"

namespace platform {
class UIGestureRecognizer;
}

namespace orvu {

class Clipping;

// The control overlay of the player screen, filled from the nib
// "PlayerControlsView" of the library's bundle. It decides nothing about
// playback: every action goes to its delegate, the player screen, which also
// keeps it in step with the player through the operations below.
// Make it with XIBView::make<PlayerControlsView>(frame).
// Threading: main thread only.
class PlayerControlsView : public XIBView,
                           public VideoStyleSliderDelegate,
                           public platform::AVRoutePickerViewDelegate {
 public:
  template <class T>
  using Outlet = std::weak_ptr<T>;
  using UIView = platform::UIView;
  using UIButton = platform::UIButton;
  using UILabel = platform::UILabel;
  using Constraint = platform::NSLayoutConstraint;

  explicit PlayerControlsView(platform::CGRect frame = {});

  // Outlets, connected by the nib with connect(); each is present once the
  // nib has loaded.
  Outlet<UIView> controlsContainerView;
  Outlet<UIView> controlsContainerBGView;
  Outlet<UIView> leftSupplementaryGestureView;
  Outlet<UIView> rightSupplementaryGestureView;
  Outlet<UIView> scrubbingPlayerView;
  Outlet<UIView> speedLblContainer;
  Outlet<platform::UIStackView> buttonsStackView;
  Outlet<UIView> replayView;
  Outlet<UIButton> replaybutton;
  Outlet<UIButton> continueButton;
  Outlet<UIView> continueButtonView;
  Outlet<UIView> replaybuttonView;
  Outlet<Constraint> scrubbingPlayerViewWidthConstraint;
  Outlet<Constraint> scrubbingPlayerViewCenterConstraint;
  Outlet<Constraint> sliderLeadingConstraint;
  Outlet<Constraint> sliderTrailingConstraint;
  Outlet<Constraint> playBtnHeightConstraint;
  Outlet<Constraint> menuBarViewMaxHeightConstraint;
  Outlet<Constraint> fwdBtnCenterConstraint;
  Outlet<Constraint> rwdBtnCenterConstraint;
  Outlet<platform::UIActivityIndicatorView> loadingIndicator;
  Outlet<UIButton> playBtn;
  Outlet<UIButton> fwdBtn;
  Outlet<UIButton> rewindBtn;
  Outlet<UIButton> closeBtn;
  Outlet<UIButton> fullScreenBtn;
  Outlet<UIButton> playbackRateBtn;
  Outlet<UIButton> playbackRateHiddenBtn;
  Outlet<UIButton> captionsBtn;
  Outlet<UIButton> captionsSearchBtn;
  Outlet<UIButton> pipBtn;
  Outlet<UIButton> chaptersBtn;
  Outlet<UIButton> chaptersLabelBtn;
  Outlet<UIButton> airplayBtn;
  Outlet<UIButton> closePlayerBtn;
  Outlet<UIView> startClippingView;
  Outlet<Constraint> startClippingLeading;
  Outlet<UIView> endClippingView;
  Outlet<Constraint> endClippingLeading;
  Outlet<UIButton> dismissErrorMessageBtn;
  Outlet<UIButton> adaptationsBtn;
  Outlet<UIButton> settingsBtn;
  Outlet<UILabel> playbackRateLabel;
  Outlet<UILabel> timerLabel;
  Outlet<VideoStyleSlider> seekSlider;
  Outlet<UIView> errorMessageView;
  Outlet<UILabel> errorMessagelbl;

  // Sets `outlet` and gives the object its connect-time set-up.
  template <class T>
  void connect(Outlet<T>& outlet, const std::shared_ptr<T>& object) {
    outlet = object;
    outletDidConnect(&outlet);
  }

  // Stored state.
  std::shared_ptr<PlayerControlsViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<PlayerControlsViewDelegate>& delegate) {
    delegate_ = delegate;
  }
  const std::vector<Meta_CollapseSettings>& collapseInSettings() const {
    return collapseInSettings_;
  }
  const std::shared_ptr<platform::DispatchWorkItem>& pendingHideViewWorkItem() const {
    return pendingHideViewWorkItem_;
  }
  platform::UIColor defaultPlayerThemeColor{1, 1, 1, 1};
  // True hides the chapter-title button; none counts as false.
  std::optional<bool> disableChapterButton;
  bool isScrubbingViewEnabled = false;
  bool isPlayButtonEnabled = true;
  bool isChaptersEnabled = false;

  // The chevron of the chapter-title button, computed on first use and kept,
  // also when there is none.
  std::shared_ptr<platform::UIImage> chaptersLblIconImg();
  // The "HQ" badge of the quality button, drawn once per process; any thread.
  static std::shared_ptr<platform::UIImage> qualityBadgeImage();

  // Configuration, in the order the player screen calls it.
  void applyThemeColor(std::optional<platform::UIColor> colour);
  void configure(const std::optional<Meta_PlayerConfigOptions>& config);
  void setCollapseInSettings(const std::vector<Meta_CollapseSettings>& entries);
  void updateQualityButton(bool isAvailable);
  void updateCaptionsButton(bool isAvailable);
  void setCaptionSearchButton(bool isAllowed, bool isEnabled);
  void setPlaybackRateText(const std::string& text, bool isEnabled);
  void updateCloseAndFullscreenButtons(bool isEmbedded,
                                       const std::optional<Meta_PlayerConfigOptions>& config);
  void setChapterTitle(const std::optional<std::string>& title, bool isEnabled);
  void updateChaptersButtons();
  void setupSeekSlider();
  void setLoading(bool loading);

  // Visibility of the controls (the container's hidden flag). Acts only on
  // a change; a show arms the auto-hide unless `suppressAutoHide`.
  void setControlsVisible(bool show, bool suppressAutoHide);
  void applyControlsVisibility(bool show);
  // Replaces the pending hide with one `delay` seconds from now.
  void scheduleHide(double delay);
  // Shows `text` in the error view and hides the controls.
  void showErrorMessage(const std::string& text);

  // Actions, as the nib and the recognisers send them.
  void controlsViewDidTap(platform::UIGestureRecognizer& recognizer);
  void supplementaryViewDidTap(platform::UIGestureRecognizer& recognizer);
  void handleDoubleTap(platform::UIGestureRecognizer& recognizer);
  void buttonPressed(platform::UIControl& sender);
  void didTapPlayBtn(platform::UIControl& sender);
  void didTapFwdBtn(platform::UIControl& sender);
  void didTapRewindBtn(platform::UIControl& sender);
  void didTapCloseBtn(platform::UIControl& sender);
  void didTapDismissErrorBtn(platform::UIControl& sender);
  void didTapFullScreenBtn(platform::UIControl& sender);
  void didTapAdaptationsBtn(platform::UIControl& sender);
  void didTapCaptionsBtn(platform::UIControl& sender);
  void didTapCaptionsSearchBtn(platform::UIControl& sender);
  // From a control (a grey flash first) or from the speed container's
  // recogniser (no flash).
  void didTapPlaybackRateBtn(platform::UIControl& sender);
  void didTapPlaybackRateBtn(platform::UIGestureRecognizer& recognizer);
  void didTapPipBtn(platform::UIControl& sender);
  void didTapSettingsBtn(platform::UIControl& sender);
  void didTapChaptersBtn(platform::UIControl& sender);
  void didTapChaptersLabelBtn(platform::UIControl& sender);
  void didTapContinue(platform::UIControl& sender);
  void didTapReplayBtn(platform::UIControl& sender);
  void didTapAirplayBtn(platform::UIControl& sender);
  void sliderValueDidUpdate(platform::UIControl& sender);

  // Time text and progress. Texts: none or empty counts as absent.
  void updateTimerText(const std::optional<std::string>& current,
                       const std::optional<std::string>& total,
                       const std::shared_ptr<Clipping>& clipping);
  void updateProgress(float current, std::optional<float> total);
  // Centres the scrubbing preview over the thumb at `thumbX`, kept inside
  // the controls.
  void positionScrubbingPreview(double thumbX);

  // Whether the overlay lays out right to left: its own attribute forces it,
  // or else the application's direction is right to left.
  bool isRightToLeft() const;

  // Minutes and seconds of a time, "%02d:%02d" of the seconds rounded half
  // away from zero, with no hour field (3,725 s read "62:05").
  static std::string timerText(double seconds);

  // Lays a route picker over `button`'s image, drawing `image` or, without
  // one, the image the button shows.
  void addRoutePickerView(platform::UIButton& button, std::shared_ptr<platform::UIImage> image);
  // A clear picker whose delegate is this overlay, its own glyph neutralised.
  std::shared_ptr<platform::AVRoutePickerView> makeRoutePickerView(
      std::shared_ptr<platform::UIImage> image, platform::CGRect frame);

  // Hides the picker's own rings (on a tree of other names its first glyph
  // layer) and darkens its triangle, so that the overlay's image shows.
  static void neutraliseRoutePickerGlyph(platform::AVRoutePickerView& picker);

  bool routePickerViewWillBeginPresentingRoutes(platform::AVRoutePickerView& picker) override;
  bool routePickerViewDidEndPresentingRoutes(platform::AVRoutePickerView& picker) override;

  void sliderDidBeginScrubbing(VideoStyleSlider& slider, double value) override;
  void sliderDidChangeValue(VideoStyleSlider& slider, double value) override;
  void sliderDidEndScrubbing(VideoStyleSlider& slider, double value) override;

 private:
  void outletDidConnect(const void* outlet);
  std::weak_ptr<PlayerControlsView> weakSelf();
  bool isCollapsed(Meta_CollapseSettings entry) const;
  // The grey flash of a tapped view, back to clear after `delay`.
  static void flash(UIView& view, double alpha, platform::UIViewAnimationOptions options);
  // Where a slider's thumb stands for `value`, for the preview.
  static double thumbX(const VideoStyleSlider& slider, double value);

  std::optional<std::shared_ptr<platform::UIImage>> chaptersLblIconImg_;
  std::weak_ptr<PlayerControlsViewDelegate> delegate_;
  std::vector<Meta_CollapseSettings> collapseInSettings_;
  std::shared_ptr<platform::DispatchWorkItem> pendingHideViewWorkItem_;
};

}  // namespace orvu
