#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvuFramework/Core/Chapter.hpp"
#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/UIPlayer/AdaptationOptionType.hpp"
#include "OrvuFramework/UIPlayer/ChaptersViewModel.hpp"
#include "OrvuFramework/UIPlayer/ChaptersViewModelDelegate.hpp"
#include "OrvuFramework/UIPlayer/CollapseInSettingsController.hpp"
#include "OrvuFramework/UIPlayer/CollapseInSettingsItem.hpp"
#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModel.hpp"
#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModelDelegate.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewControllerDelegate.hpp"
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsViewDelegate.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"
#include "OrvuFramework/UIPlayer/SubtitlesViewModel.hpp"
#include "OrvuFramework/UIPlayer/SubtitlesViewModelDelegate.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIAlertControllerExtension.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkScene.hpp"
#include "Platform/AVFoundation/AVAudioSessionRouteDescription.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerLayer.hpp"
#include "Platform/AVKit/AVPictureInPictureControllerDelegate.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/Observation.hpp"
#include "Platform/SpriteKit/SKView.hpp"
#include "Platform/UIKit/UIInterfaceOrientation.hpp"

namespace platform {
class AVPictureInPictureController;
class AVPlayerItem;
class UIImage;
}  // namespace platform

namespace orvu {

class Clipping;
class OrvuAsset;

// The library's player screen; the one instance is sharedPlayerViewController().
// It shows the playback manager's player in its layer under the control
// overlay and tells the host through its delegate.
// Threading: main queue only; the audio-session notifications are moved there.
class PlayerViewController : public OrvuPlayerViewController,
                             public platform::AVPictureInPictureControllerDelegate,
                             public PlayerControlsViewDelegate,
                             public ChaptersViewModelDelegate,
                             public SubtitlesViewModelDelegate,
                             public MPMediaUtilityViewModelDelegate {
 public:
  // A controller after the whole set-up: layer, audio session (an alert when
  // it refuses), the remote-command bridge and the audio observers.
  static std::shared_ptr<PlayerViewController> make();
  ~PlayerViewController() override;

  bool isPipModeEnabled;
  bool isBackgroundModeEnabled = false;
  // Only true counts.
  std::optional<bool> playingInPipMode;
  std::optional<bool> playingInBackgroundMode;
  std::function<void(bool, std::optional<double>, std::optional<platform::Error>)>
      playbackCompletionHandler;
  std::function<void(bool, std::optional<double>)> periodicObserverHandler;
  // Created on first read.
  std::shared_ptr<platform::AVPlayer> player();
  void setPlayer(std::shared_ptr<platform::AVPlayer> player) { player_ = std::move(player); }
  const std::shared_ptr<platform::AVPlayerLayer>& playerLayer() const { return playerLayer_; }
  std::shared_ptr<platform::AVPlayer> scrubbingPlayer();
  // Storing a window refreshes the settings button while the overlay exists.
  const std::shared_ptr<Clipping>& clipping() const { return clipping_; }
  void setClipping(std::shared_ptr<Clipping> clipping);
  // Seconds; only a finite value above 0 places clip markers.
  std::optional<double> videoDuration;
  std::vector<Chapter> filteredChapters;
  // None until the overlay is built.
  std::shared_ptr<PlayerControlsView> playerControl;
  std::optional<double> pendingSeekTime;
  std::shared_ptr<platform::AVPictureInPictureController> pipController;
  std::weak_ptr<platform::UIViewController> parentPresentingCtrl;
  std::shared_ptr<platform::UIViewController> parentCtrl;
  std::weak_ptr<platform::UIView> parentCtrlSuperView;
  // Created on first read with the bounds of the view.
  std::shared_ptr<platform::SKView> waterMarkView();
  std::shared_ptr<WaterMarkScene> waterMarkScene;
  std::weak_ptr<OrvuAsset> assetResource;
  std::weak_ptr<OrvuPlayerViewControllerDelegate> delegate;
  std::shared_ptr<SubtitlesViewModel> subtitlesViewModel;
  std::shared_ptr<ChaptersViewModel> chaptersViewModel;
  std::shared_ptr<MPMediaUtilityViewModel> mediaUtilityViewModel;
  double defaultSeekDurationConstant = 10.0;
  std::vector<std::shared_ptr<PlaybackSpeedOptionType>> availablePlaybackSpeeds;
  std::vector<std::shared_ptr<AdaptationOptionType>> availableAdaptationOptions;
  platform::AVPlayer::TimeObserverToken playerObserver;
  std::optional<platform::Observation> playerItemObserver;
  std::optional<platform::Observation> playerItemBufferObserver;
  std::optional<platform::Observation> playerRateObserver;
  std::optional<platform::Observation> playerTimeStatusObserver;
  std::optional<platform::Observation> pipPossibleObserver;

  // Whether the screen is shown: it has a parent, a presenter or a
  // navigation controller.
  bool isPresented() const;

  // Life cycle.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void dismiss(bool animated, std::function<void()> completion = nullptr) override;
  // The base's answer and an overlay.
  bool isViewLoaded() const override;
  platform::UIModalPresentationStyle modalPresentationStyle() const override;
  platform::UIModalTransitionStyle modalTransitionStyle() const override;

  // Orientation, from the asset's aspect ratio.
  platform::UIInterfaceOrientation videoOrientation() const;
  platform::UIInterfaceOrientationMask supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override;
  platform::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
  bool shouldAutomaticallyForwardRotationMethods() const override { return true; }

  // Places the clip window's markers on the seek slider.
  void updateClipMarkers();

  // The collapsed settings the sheet would offer now, in configuration order.
  std::vector<Meta_CollapseSettings> availableSettingsEntries();
  bool isSettingAvailable(Meta_CollapseSettings entry);

  // Public operations; each counts its call first.
  void enterFullscreen() override;
  void exitFullscreen() override;
  void setBackgroundMode(bool enabled) override;

  // A new Picture-in-Picture controller when the setting, the asset's
  // configuration and the platform allow it, else none; ends the screen's
  // Picture-in-Picture state first when it is active.
  void setupPictureInPicture();
  // Detaches the picture while background mode is on and Picture in Picture
  // does not play; exitBackgroundMode() attaches it again.
  void enterBackgroundMode();
  void exitBackgroundMode();
  // Plays both players at the selected speed's rate (1.0 without one).
  void resumeAtSelectedRate();
  static bool hasHeadphones(const platform::AVAudioSessionRouteDescription& route);
  void viewDidLayoutSubviews() override;
  void viewWillTransition(
      platform::CGSize size,
      const std::shared_ptr<platform::UIViewControllerTransitionCoordinator>& coordinator) override;
  // `caption` none: captions off. The caption model applies the choice when
  // the view is loaded, the controls exist, the screen shows `forAsset` (the
  // same object), its player has a current item and the model exists:
  // (true, none) when it did, (false, that item) when it did not. In every
  // other case (false, the current item of the screen's player, if any).
  std::pair<bool, std::shared_ptr<platform::AVPlayerItem>> applyCaptionSelection(
      const std::shared_ptr<ClosedCaption>& caption, const std::shared_ptr<OrvuAsset>& forAsset);
  void setup(const std::shared_ptr<platform::AVPlayerItem>& forItem,
             const std::shared_ptr<platform::AVPlayer>& player,
             const std::shared_ptr<OrvuAsset>& asset, const std::optional<std::string>& appName,
             const std::shared_ptr<platform::UIImage>& artwork,
             const std::shared_ptr<Clipping>& clipping);
  void refreshForQualityChange(const std::shared_ptr<platform::AVPlayerItem>& item);
  // In order, the chapters that start before `clipEnd` and end (0 without an
  // end) after `clipStart`.
  static std::vector<Chapter> filterChapters(const std::vector<Chapter>& chapters, double clipStart,
                                             double clipEnd);
  // The speed label: the first selected row's text, "1x" for none or "Normal".
  static std::string speedLabelText(
      const std::vector<std::shared_ptr<PlaybackSpeedOptionType>>& speeds);
  // The label for one row: "1x" for "Normal" (any case), else its text.
  static std::string speedLabelText(const PlaybackSpeedOptionType& row);
  void showClipEndedOverlay();
  void showReplayOverlay(bool hideContinue);
  // Alerts: the one shown last (a plain, never shown one on a first read
  // before any), at alertPosition.
  AlertPosition alertPosition = AlertPosition::top;
  std::shared_ptr<platform::UIAlertController> errorAlertView();
  // Presented at once while the screen is in a window, else once it appeared.
  void showAlert(const std::optional<std::string>& title, const std::string& message,
                 bool isDismissible);
  // Dismisses the alert this screen presents, if any, or drops a waiting one.
  void dismissPresentedAlert();
  void styleErrorAlert();
  // "OK" of an alert that must be acknowledged.
  void acknowledgeAlert();

  // The overlay's actions, the view models' callbacks.
  void controlsViewDidTapReplay() override;
  void controlsViewDidTapQuality(PlayerControlsView&) override;
  void controlsViewDidTapClose(platform::UIButton&) override;
  void controlsViewDidTapPlayPause(platform::UIButton&) override;
  void controlsViewDidTapContinue() override;
  void controlsViewDidTapForward() override;
  void controlsViewDidTapBackward() override;
  void controlsViewDidTapCaptionSearch(PlayerControlsView&) override;
  void controlsViewDidTapPlaybackRate(PlayerControlsView&) override;
  void controlsViewDidTapPip() override;
  void controlsViewWillPresentAirPlayRoutes() override;
  void controlsViewDidBeginScrubbing() override;
  void controlsViewDidScrub(double, double) override;
  void controlsViewDidEndScrubbing(double, double) override;
  void controlsViewDidTapFullScreen() override;
  void controlsViewDidTapCaptions() override;
  void controlsViewDidTapChapters() override;
  void controlsViewDidTapSettings() override;
  void didSelectChapter(const std::string&, double) override;
  void seekToCaption(std::int64_t) override;
  void updateCaptionSearchButton(bool, bool) override;
  void notifyCaptionChange(const std::shared_ptr<ClosedCaptionOptionType>&) override;
  void handleRemotePlayback(bool play) override;
  void handleRemoteCommand(const RemoteCommandAction& action) override;

  // Control actions (PlayerViewControllerActions.cpp).
  void resetClipping();
  void closePlayer();
  void schedulePlayerItemRemoval(const std::shared_ptr<platform::AVPlayerItem>& item);
  void handleQualitySelection(const std::shared_ptr<SelectableOptionObject>& option,
                              const std::shared_ptr<SelectableOptionsController>& sheet);
  void handleSpeedSelection(const std::shared_ptr<SelectableOptionObject>& option,
                            const std::shared_ptr<PlayerControlsView>& controls,
                            const std::shared_ptr<SelectableOptionsController>& sheet);

 private:
  // Shows the replay view and the continue view unless `hideContinue`; the
  // overlay must exist.
  void showReplayView(bool hideContinue);

 public:
  // Seeking and the caption answers (PlayerViewControllerSeeking.cpp).
  void seek(double to, const std::optional<std::string>& chapterTitle);
  void completeSeek(bool finished, const std::function<void(bool)>& then, platform::CMTime to,
                    bool resumePlayback);
  void refreshBufferingStateIfPaused();
  void resumeAfterCaptionSearch(bool wasPlaying);
  // The completion for a seek of the player: on the main queue,
  // completeSeek() while the screen exists, else only `then`.
  std::function<void(bool)> seekCompletion(std::function<void(bool)> then, platform::CMTime to,
                                           bool resumePlayback);

 private:
  // `seconds` as a time of the current item, kept within zero and its
  // duration; none without an item of valid duration, or for a target that
  // is no number of seconds.
  std::optional<platform::CMTime> seekTimeInItem(double seconds);

 public:
  // The paused seek that resumes at the selected rate, shared by skips,
  // replay, the slider and remote commands (PlayerViewControllerAnswers.cpp).
  void overlaySeek(double to);
  void seekFromSlider(double to);

 private:
  // The answers' own steps (PlayerViewControllerAnswers.cpp).
  // Shows the controls; `keep` leaves them without auto-hide.
  void showControls(bool keep = false);
  void skip(bool forward);
  // Drops an unclipped window that `target` lies outside of (a missing
  // bound counts as 0); the playback manager keeps its window.
  void resetClippingOutside(double target);
  void setScrubbingViewShown(bool shown);
  // An option sheet of `rows`, presented over the screen; the caller wires
  // its choice.
  std::shared_ptr<SelectableOptionsController> presentOptionSheet(
      std::vector<std::shared_ptr<SelectableOptionObject>> rows);

 public:
  // Picture in Picture (PlayerViewControllerPictureInPicture.cpp). The
  // controller's delegate answers run on the main queue.
  void tearDownPictureInPicture();
  bool pictureInPictureControllerWillStartPictureInPicture(
      platform::AVPictureInPictureController& controller) override;
  bool pictureInPictureControllerDidStopPictureInPicture(
      platform::AVPictureInPictureController& controller) override;
  bool pictureInPictureController(
      platform::AVPictureInPictureController& controller,
      std::function<void(bool restored)>
          restoreUserInterfaceForPictureInPictureStopWithCompletionHandler) override;
  // The screen is back from the floating window: controls shown, playback
  // resumed at the selected rate, or paused again 0.5 s later.
  void pictureInPictureDidEnd();
  void pauseAfterPictureInPicture();

  // The settings sheet (PlayerViewControllerSettings.cpp). The sheet, its
  // row provider and its selection callback hold the screen weakly.
  std::weak_ptr<CollapseInSettingsController> activeCollapseSettings;
  // The available entries, each with its current value.
  std::vector<CollapseInSettingsItem> settingsItems();
  // The value shown beside `entry`: chapter at the player's time, selected
  // speed, quality or caption ("Off" when none is); none for the others.
  std::optional<std::string> currentValueText(Meta_CollapseSettings entry);
  // Nothing without available entries.
  void presentSettingsSheet();
  // `sheet` (none once released) dismisses itself, then the entry opens.
  void handleSettingsSelection(Meta_CollapseSettings entry,
                               const std::shared_ptr<CollapseInSettingsController>& sheet);
  // The entry's own sheet; only the caption list, opened from the settings
  // sheet, returns to it after a choice.
  void openSetting(Meta_CollapseSettings entry, bool fromSettings);

  // The item's observers (PlayerViewControllerObservers.cpp) and the end of
  // playback (PlayerViewControllerPlaybackEnd.cpp). Main queue.
  // Installs the observers of `item`; its ready handling runs once, also for
  // an item that was ready before.
  void addPlayerItemObservers(const std::shared_ptr<platform::AVPlayerItem>& item);
  // The loading indicator for `item` on `player`, and the "stalling" event.
  void updateBufferingState(const std::shared_ptr<platform::AVPlayerItem>& item,
                            const std::shared_ptr<platform::AVPlayer>& player);
  // Seconds; none: the player's time, the current item's duration.
  void updateTimeLabels(std::optional<double> current, std::optional<double> duration);
  void playerItemDidPlayToEndTime();
  void handlePlaybackEnded();
  void restoreControlsAfterEnd();
  // A stall at most 0.5 s past the end, while not likely to keep up, ends
  // playback.
  void checkStallAtEnd(double currentTime, double duration, bool isLikelyToKeepUp);

 private:
  // Fields and the base only; make() finishes the set-up, so no screen is
  // ever without its layer.
  PlayerViewController();
  void configureAudioSession();
  void presentPendingAlert();
  void registerAudioSessionObservers();
  // Through the once-only runner: observers for `item` afresh.
  void reinstallItemObservers(const std::shared_ptr<platform::AVPlayerItem>& item);
  void reinstallItemObserversOnce();

 public:
  // Preparation for an item and its option rows (PlayerViewControllerPreparation.cpp,
  // PlayerViewControllerOptions.cpp).
  void configureControls();
  // The theme colour of the asset's configuration, white without a valid one.
  void applyConfiguredThemeColor();
  // Off the main queue: the now-playing information, on behalf of the
  // bridge of `nowPlaying` (nothing once it is released), then the chapters,
  // published on the main queue unless `preparation` was superseded (the
  // screen's count, `preparations`, went past it) or the screen is gone.
  static void prepareChaptersAndNowPlaying(
      const std::shared_ptr<OrvuAsset>& asset, const std::optional<std::string>& appName,
      const std::shared_ptr<platform::UIImage>& artwork, const std::shared_ptr<Clipping>& clipping,
      const std::weak_ptr<PlayerViewController>& screen,
      const std::shared_ptr<const std::atomic<std::uint64_t>>& preparations,
      std::uint64_t preparation,
      const std::shared_ptr<MPMediaUtilityViewModel::Publisher>& nowPlaying);
  void setupCaptions(const std::shared_ptr<platform::AVPlayerItem>& item);
  void installWaterMark();
  void rebuildAdaptationOptions(const std::shared_ptr<OrvuAsset>& asset,
                                const std::shared_ptr<Clipping>& clipping);
  void rebuildPlaybackSpeeds(const std::optional<Meta_PlayerConfigOptions>& config);
  void selectQualityOptions();

 private:
  // The item's observers and the end of playback (PlayerViewControllerObservers.cpp,
  // PlayerViewControllerPlaybackEnd.cpp).
  void removePeriodicTimeObserver();
  void removeEndOfItemObserver();
  void observePlayerItem(const std::shared_ptr<platform::AVPlayerItem>& item);
  void observeTimeControlStatus();
  // Observes the player's rate and runs the handler once with the current rate.
  void observePlayerRate();
  void playerItemStatusChanged(const std::shared_ptr<platform::AVPlayerItem>& item,
                               std::optional<platform::AVPlayerItem::Status> status);
  void handleReadyItem(const std::shared_ptr<platform::AVPlayerItem>& item);
  // The overlay steps of the ready handling, for an overlay that arrives
  // after its item was handled without one.
  void applyReadyStepsToNewOverlay();
  void playbackBufferEmptyChanged(const std::shared_ptr<platform::AVPlayerItem>& item);
  void timeControlStatusChanged(const std::shared_ptr<platform::AVPlayer>& player);
  void playerRateChanged();
  void addPeriodicTimeObserver(const std::shared_ptr<platform::AVPlayerItem>& item);
  void handlePeriodicTime(const std::shared_ptr<platform::AVPlayerItem>& item, float duration);
  void installControlOverlay();
  // Hides the settings button exactly when no entry is available.
  void refreshSettingsButton();
  void handleRouteChange(const platform::Notification& notification);
  void refreshTimeDisplay();
  void showPlayButtonUnlessDisabled();
  void setFullscreenButtons(bool fullscreen);
  void presentFullscreen(const std::shared_ptr<platform::UIViewController>& from);
  void reattachToParent(const std::shared_ptr<platform::UIViewController>& parent);
  // The shown asset's video id, "" without one.
  std::string shownVideoId() const;
  // Sends `callback` to the host delegate when there is one.
  void tellHost(
      const std::function<bool(OrvuPlayerViewControllerDelegate&, const std::string&)>& callback);
  void handleInterruption(const platform::Notification& notification);
  std::optional<Meta_PlayerConfigOptions> playerConfig() const;
  std::weak_ptr<PlayerViewController> weakSelf();

  std::shared_ptr<platform::AVPlayer> player_;
  std::shared_ptr<platform::AVPlayerLayer> playerLayer_;
  std::shared_ptr<platform::AVPlayer> scrubbingPlayer_;
  std::shared_ptr<Clipping> clipping_;
  std::shared_ptr<platform::SKView> waterMarkView_;
  std::shared_ptr<platform::UIAlertController> errorAlertView_;
  // Shown while the screen was in no window; presented once it appeared.
  std::shared_ptr<platform::UIAlertController> pendingAlert_;
  // Counts the preparations; a work item of an older one publishes nothing.
  // Shared with the work items, which so never hold the screen itself off the
  // main queue: its last reference must not go on another thread, where its
  // remote-command bridge would leave the command centre.
  const std::shared_ptr<std::atomic<std::uint64_t>> preparation_ =
      std::make_shared<std::atomic<std::uint64_t>>(0);
  std::vector<platform::NotificationCenter::Token> audioObservers_;
  // The item's observers: the end-of-item observer, the item whose status is
  // observed, the last item whose ready handling ran, and whether the rate
  // handler runs after its own change of the rate.
  platform::NotificationCenter::Token endOfItemObserver_;
  std::weak_ptr<platform::AVPlayerItem> statusItem_;
  std::weak_ptr<platform::AVPlayerItem> readyItem_;
  // The item whose ready handling ran while there was no overlay.
  std::weak_ptr<platform::AVPlayerItem> readyWithoutOverlay_;
  bool rateRetry_ = false;
};

}  // namespace orvu
