/*
 * Puts the controls overlay on the controller's view and decides which settings it offers.
 * installControlOverlay creates the overlay, stores it in playerControl, configures it from the
 * asset and the configuration, and pins it to the view's edges. The settings button is visible
 * only while availableSettingsEntries, which filters the configured entries through
 * isSettingAvailable, finds at least one.
 */
#include <algorithm>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {

namespace {

// Present and not empty.
template <class List>
bool hasEntries(const List& list) {
  return list && !list->empty();
}

}  // namespace

void PlayerViewController::installControlOverlay() {
  auto view = this->view();
  auto overlay = XIBView::make<PlayerControlsView>(view->bounds());
  // Stored before the steps below, because refreshSettingsButton works through playerControl and
  // returns early without it.
  playerControl = overlay;
  reinstallItemObserversOnce();
  bool embedded = parent() != nullptr;
  overlay->setDelegate(std::static_pointer_cast<PlayerViewController>(shared_from_this()));
  overlay->updateCloseAndFullscreenButtons(embedded, std::nullopt);
  overlay->setupSeekSlider();
  auto asset = assetResource.lock();
  auto config = playerConfig();
  overlay->configure(config);
  overlay->setCollapseInSettings(config ? (*config)->collapseInSettings
                                        : std::vector<Meta_CollapseSettings>{});
  refreshSettingsButton();
  // "1x" is a starting text that a later rate update replaces; with fewer than two speeds there is
  // nothing to choose from.
  overlay->setPlaybackRateText("1x", availablePlaybackSpeeds.size() >= 2);
  if (asset && asset->isStreaming() && asset->tech() == Tech::fps && config &&
      (*config)->showQualityControl && asset->getVideoQualities().size() >= 2) {
    overlay->updateQualityButton(true);
  }
  // Must be off before the constraints are activated; otherwise UIKit derives constraints from the
  // frame as well, and the two sets can conflict.
  overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
  overlay->setCenter(platform::CGPoint{view->bounds().midX(), view->bounds().midY()});
  // The overlay has to be in the view before activation, since constraints between two views need
  // a common ancestor.
  view->addSubview(overlay);
  using Attribute = platform::NSLayoutConstraint::Attribute;
  std::vector<std::shared_ptr<platform::NSLayoutConstraint>> constraints;
  for (auto edge : {Attribute::top, Attribute::bottom, Attribute::left, Attribute::right}) {
    constraints.push_back(platform::NSLayoutConstraint::make(
        overlay, edge, platform::NSLayoutConstraint::Relation::equal, view, edge, 1.0, 0));
  }
  platform::NSLayoutConstraint::activate(constraints);
}

void PlayerViewController::refreshSettingsButton() {
  if (!playerControl) return;
  if (auto button = playerControl->settingsBtn.lock()) {
    button->setHidden(availableSettingsEntries().empty());
  }
}

std::vector<Meta_CollapseSettings> PlayerViewController::availableSettingsEntries() {
  auto config = playerConfig();
  if (!config) return {};
  std::vector<Meta_CollapseSettings> entries;
  for (auto entry : (*config)->collapseInSettings) {
    // Offline saving does not count as an entry here, so a configuration with nothing else leaves
    // the settings button hidden.
    if (entry == Meta_CollapseSettings::saveOffline ||
        entry == Meta_CollapseSettings::saveVideoOffline) {
      continue;
    }
    if (isSettingAvailable(entry)) entries.push_back(entry);
  }
  return entries;
}

bool PlayerViewController::isSettingAvailable(Meta_CollapseSettings entry) {
  auto asset = assetResource.lock();
  switch (entry) {
    case Meta_CollapseSettings::chapters:
      return chaptersViewModel && chaptersViewModel->isChaptersEnabled();
    case Meta_CollapseSettings::speed:
      return true;
    case Meta_CollapseSettings::quality:
      // One quality leaves nothing to choose, so at least two are needed.
      return asset && asset->getVideoQualities().size() >= 2;
    case Meta_CollapseSettings::captionSearch: {
      if (!subtitlesViewModel) return false;
      // A clipped window has its own list of searchable captions, and only the list that matches
      // the current mode decides.
      bool clipped = clipping_ && clipping_->clipped().value_or(false);
      return clipped ? hasEntries(subtitlesViewModel->currentSelectedClippedSearchableCaptions())
                     : hasEntries(subtitlesViewModel->currentSelectedSearchableCaptions());
    }
    case Meta_CollapseSettings::captions:
      return asset && hasEntries(asset->captions());
    default:
      return false;
  }
}

}  // namespace orvu
