/*
 * Builds the settings sheet and opens the option picked in it. settingsItems pairs each available
 * entry with its current value; a pick travels through the sheet's completion to
 * handleSettingsSelection, which closes the sheet and then calls openSetting. Speed, quality and
 * caption search reuse the overlay's tap handlers, while chapters and captions are presented by
 * their view models. Captions opened from the sheet lead back to it.
 */
#include <cmath>

#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

namespace {

// The first selected row of `rows`, none without one.
template <class Row>
std::shared_ptr<Row> firstSelected(const std::vector<std::shared_ptr<Row>>& rows) {
  for (const auto& row : rows) {
    if (row->isSelected()) return row;
  }
  return nullptr;
}

}  // namespace

std::vector<CollapseInSettingsItem> PlayerViewController::settingsItems() {
  std::vector<CollapseInSettingsItem> items;
  for (auto entry : availableSettingsEntries()) items.push_back({entry, currentValueText(entry)});
  return items;
}

std::optional<std::string> PlayerViewController::currentValueText(Meta_CollapseSettings entry) {
  switch (entry) {
    case Meta_CollapseSettings::chapters: {
      if (!chaptersViewModel) return std::nullopt;
      double now = player()->currentTime().seconds();
      // An unknown player time reads as NaN, which belongs to no chapter.
      if (!std::isfinite(now)) return std::nullopt;
      return chaptersViewModel->chapterTitle(now);
    }
    case Meta_CollapseSettings::speed:
      if (auto row = firstSelected(availablePlaybackSpeeds)) return row->text();
      return std::nullopt;
    case Meta_CollapseSettings::quality:
      if (auto row = firstSelected(availableAdaptationOptions)) return row->optionTitle();
      return std::nullopt;
    case Meta_CollapseSettings::captions: {
      if (!subtitlesViewModel || subtitlesViewModel->availableCaptions().empty()) {
        return std::nullopt;
      }
      auto row = firstSelected(subtitlesViewModel->availableCaptions());
      // Captions that exist but are all unselected read as the off row's name; without captions
      // the entry has no value.
      return (row ? row : ClosedCaptionOptionType::off())->languageName();
    }
    default:
      return std::nullopt;
  }
}

void PlayerViewController::presentSettingsSheet() {
  if (availableSettingsEntries().empty()) return;
  auto sheet = std::make_shared<CollapseInSettingsController>();
  // Presenting makes the screen hold the sheet, so the sheet's blocks must hold the screen weakly
  // or the two would keep each other alive.
  auto weak = weakSelf();
  sheet->dataSourceProvider = [weak] {
    auto self = weak.lock();
    return self ? self->settingsItems() : std::vector<CollapseInSettingsItem>{};
  };
  sheet->dataSource = settingsItems();
  // This style keeps the player visible behind the sheet's clear background.
  sheet->setModalPresentationStyle(platform::UIModalPresentationStyle::overCurrentContext);
  sheet->view()->setBackgroundColor(platform::UIColor::clear());
  // The block below is stored in the sheet itself, so a strong reference would keep the sheet
  // alive for good.
  std::weak_ptr<CollapseInSettingsController> weakSheet = sheet;
  sheet->optionSelectionCompletion = [weak, weakSheet](Meta_CollapseSettings entry) {
    if (auto self = weak.lock()) self->handleSettingsSelection(entry, weakSheet.lock());
  };
  activeCollapseSettings = sheet;
  present(sheet, true);
}

void PlayerViewController::handleSettingsSelection(
    Meta_CollapseSettings entry, const std::shared_ptr<CollapseInSettingsController>& sheet) {
  if (!sheet) return;
  auto weak = weakSelf();
  // The next screen opens only once the sheet is gone, as a controller can present just one at a
  // time.
  sheet->dismiss(true, [weak, entry] {
    if (auto self = weak.lock()) self->openSetting(entry, true);
  });
}

void PlayerViewController::openSetting(Meta_CollapseSettings entry, bool fromSettings) {
  auto showControls = [this] {
    if (playerControl) playerControl->setControlsVisible(true, false);
  };
  auto self = std::static_pointer_cast<PlayerViewController>(shared_from_this());
  switch (entry) {
    case Meta_CollapseSettings::chapters:
      showControls();
      if (chaptersViewModel) chaptersViewModel->presentChapters(self);
      return;
    case Meta_CollapseSettings::speed:
      if (playerControl) controlsViewDidTapPlaybackRate(*playerControl);
      return;
    case Meta_CollapseSettings::quality:
      if (playerControl) controlsViewDidTapQuality(*playerControl);
      return;
    case Meta_CollapseSettings::captionSearch:
      if (playerControl) controlsViewDidTapCaptionSearch(*playerControl);
      return;
    case Meta_CollapseSettings::captions: {
      showControls();
      auto item = player()->currentItem();
      // Without an item or a caption model, the controls are shown and nothing opens.
      if (!item || !subtitlesViewModel) return;
      std::function<void()> completion;
      // Opened in another way, the captions list gets an empty completion and does not lead back
      // to the sheet.
      if (fromSettings) {
        auto weak = weakSelf();
        completion = [weak] {
          if (auto screen = weak.lock()) screen->presentSettingsSheet();
        };
      }
      subtitlesViewModel->presentCaptionOptions(item, self, std::move(completion));
      return;
    }
    default:
      return;
  }
}

}  // namespace orvu
