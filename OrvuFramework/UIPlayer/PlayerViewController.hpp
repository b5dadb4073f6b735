#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewControllerDelegate.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "OrvuFramework/UIPlayer/SubtitlesViewModel.hpp"

namespace platform {
class AVPictureInPictureController;
class AVPlayer;
class AVPlayerItem;
class UIImage;
}  // namespace platform

namespace orvu {

class Clipping;
class OrvuAsset;

// The library's player screen; the one instance is sharedPlayerViewController().
// This stand-in keeps the fields the SDK surface and the streaming subsystem
// use and records the operations called on it; the screen itself comes with
// the player-screen subsystem.
// Threading: main queue only.
class PlayerViewController : public OrvuPlayerViewController {
 public:
  // Copies Lumeno::enablePiPMode() into isPipModeEnabled.
  PlayerViewController();

  bool isPipModeEnabled;
  std::weak_ptr<OrvuPlayerViewControllerDelegate> delegate;
  // None until the overlay is built.
  std::shared_ptr<PlayerControlsView> playerControl;
  std::weak_ptr<OrvuAsset> assetResource;
  std::shared_ptr<Clipping> clipping;
  double videoDuration = 0;
  std::shared_ptr<platform::AVPictureInPictureController> pipController;
  std::shared_ptr<SubtitlesViewModel> subtitlesViewModel;
  // The player of the item the screen was set up for.
  std::shared_ptr<platform::AVPlayer> player;

  // Whether the screen is shown: it has a parent, a presenter or a
  // navigation controller.
  bool isPresented() const;

  void setupPictureInPicture();
  void enterBackgroundMode();
  void exitBackgroundMode();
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
  void showClipEndedOverlay();
  void showReplayOverlay(bool hideContinue);

  const CallRecord& calls() const { return calls_; }

 private:
  CallRecord calls_;
};

}  // namespace orvu
