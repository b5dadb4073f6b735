/*
 * Fits the screen to its asset: overlay controls, now-playing details, chapters, captions and the
 * watermark. The asset and the overlay may be absent, so the steps check for what they need.
 * Chapters are worked out from the arguments alone and reach the screen in a block on the main
 * queue, which refreshes the settings button once the chapter model is in place.
 */
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {

void PlayerViewController::configureControls() {
  if (!isViewLoaded() || !playerControl) return;
  auto asset = assetResource.lock();
  auto config = playerConfig();
  applyConfiguredThemeColor();
  playerControl->configure(config);
  playerControl->setCollapseInSettings(config ? (*config)->collapseInSettings
                                              : std::vector<Meta_CollapseSettings>{});
  refreshSettingsButton();
  // One quality leaves nothing to choose, so the button needs at least two, and only a streaming
  // asset with the fps tech is asked for them.
  if (asset && asset->isStreaming() && asset->tech() == Tech::fps && config &&
      (*config)->showQualityControl) {
    // The count under the asset's name, as a host's own call counts.
    auto qualities = asset->getVideoQualities();
    if (qualities.size() > 1) playerControl->updateQualityButton(true);
  }
  setupPictureInPicture();
}

void PlayerViewController::prepareChaptersAndNowPlaying(
    const std::shared_ptr<OrvuAsset>& asset, const std::optional<std::string>& appName,
    const std::shared_ptr<platform::UIImage>& artwork, const std::shared_ptr<Clipping>& clipping,
    const std::weak_ptr<PlayerViewController>& screen,
    const std::shared_ptr<const std::atomic<std::uint64_t>>& preparations,
    std::uint64_t preparation,
    const std::shared_ptr<MPMediaUtilityViewModel::Publisher>& nowPlaying) {
  // A counter that has moved on from this call's number means a later preparation has taken over,
  // so these results must not be published. The check is made again on the main queue, since
  // either condition can change in between.
  auto superseded = [&] { return screen.expired() || preparations->load() != preparation; };
  if (!asset || superseded()) return;
  auto title = asset->title();
  MPMediaUtilityViewModel::updateNowPlayingInfo(
      title ? title : appName, artwork, asset->posters().value_or(std::vector<std::string>{}),
      nowPlaying);
  auto chapters = asset->chapters().value_or(std::vector<Chapter>{});
  if (chapters.empty()) return;

  std::vector<Chapter> withEnds = chapters;
  // Each chapter ends where the next begins, so the list must be in order of start time. Starts of
  // 0, 60 and 150 with a duration of 200 give ends of 60, 150 and 200.
  for (std::size_t i = 0; i < withEnds.size(); ++i) {
    withEnds[i].endTime =
        i + 1 < withEnds.size() ? withEnds[i + 1].startTime : asset->duration().value_or(0);
  }
  auto clipStart = clipping ? clipping->clipStart() : std::nullopt;
  auto clipEnd = clipping ? clipping->clipEnd() : std::nullopt;
  double start = clipStart ? clipStart->seconds() : 0;
  double end = clipEnd ? clipEnd->seconds() : 0;
  // A window without an end, or ending before it starts, shows the whole video.
  bool clipped = clipping && clipping->clipped().value_or(false) && clipEnd && end >= start;
  std::vector<Chapter> shown = chapters;
  if (clipped) {
    // For a window from 100 to 160, those three chapters lose the first, show the second at 0
    // because it began before the window, and show the third at 50.
    shown = filterChapters(withEnds, start, end);
    for (auto& chapter : shown) {
      chapter.displayTime = chapter.startTime >= start ? chapter.startTime - start : 0;
    }
  }

  platform::DispatchQueue::main()->async(
      [screen, preparation, withEnds = std::move(withEnds), shown = std::move(shown)] {
        auto self = screen.lock();
        if (!self || self->preparation_->load() != preparation) return;
        // This field keeps the whole list with its computed ends; the windowed list goes to the
        // view model alone.
        self->filteredChapters = withEnds;
        self->chaptersViewModel = std::make_shared<ChaptersViewModel>(shown, self);
        self->refreshSettingsButton();
      });
}

std::vector<Chapter> PlayerViewController::filterChapters(const std::vector<Chapter>& chapters,
                                                          double clipStart, double clipEnd) {
  std::vector<Chapter> kept;
  for (const auto& chapter : chapters) {
    // An overlap of whatever length keeps a chapter, but merely touching the window does not: one
    // that ends exactly at clipStart or starts exactly at clipEnd is dropped.
    if (chapter.startTime < clipEnd && chapter.endTime.value_or(0) > clipStart) {
      kept.push_back(chapter);
    }
  }
  return kept;
}

void PlayerViewController::setupCaptions(const std::shared_ptr<platform::AVPlayerItem>& item) {
  auto asset = assetResource.lock();
  auto model = SubtitlesViewModel::make(item, asset ? asset->captions() : std::nullopt,
                                        playerConfig(), weakSelf(), clipping_);
  subtitlesViewModel = model;
  if (!playerControl) return;
  playerControl->updateCaptionsButton(model->isCaptionsEnabled());
  refreshSettingsButton();
}

void PlayerViewController::installWaterMark() {
  if (!isViewLoaded() || !playerControl) return;
  auto view = this->view();
  auto asset = assetResource.lock();
  auto marks = asset ? asset->waterMarks() : std::nullopt;
  if (!marks || marks->empty()) {
    if (waterMarkView_) {
      if (auto scene = waterMarkView_->scene()) scene->removeFromParent();
      waterMarkView_->removeFromSuperview();
    }
    return;
  }
  // Its own place within the view, wherever the view lies in its parent.
  auto frame = view->bounds();
  waterMarkView_ = std::make_shared<platform::SKView>(frame);
  waterMarkView_->setBackgroundColor(platform::UIColor::clear());
  auto scene = WaterMarkScene::make(*marks, frame.size);
  scene->setBackgroundColor(platform::UIColor::clear());
  scene->setAnchorPoint(platform::CGPoint{0, 0});
  waterMarkScene = scene;
  // The new view is not inserted yet, so an SKView found here is from before this call. The loop
  // stops right after the removal, which has changed the subviews.
  for (const auto& subview : view->subviews()) {
    if (auto older = std::dynamic_pointer_cast<platform::SKView>(subview)) {
      if (auto olderScene = older->scene()) olderScene->removeFromParent();
      older->removeFromSuperview();
      break;
    }
  }
  view->insertSubview(waterMarkView_, playerControl);
  waterMarkView_->presentScene(scene);
  scene->startAnimating();
}

}  // namespace orvu
