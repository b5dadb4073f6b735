// Caption selection of OrvuAsset: the host's choice of caption track.

#include <memory>
#include <optional>
#include <string>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVMediaCharacteristic.hpp"
#include "Platform/AVFoundation/AVMediaSelectionGroup.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"

namespace orvu {
namespace {

// Null covers a missing item and an item without an asset; setCaption answers false whenever it
// gets no group.
std::shared_ptr<platform::AVMediaSelectionGroup> legibleGroup(
    const std::shared_ptr<platform::AVPlayerItem>& item) {
  if (!item || !item->asset()) return nullptr;
  return item->asset()->mediaSelectionGroup(platform::AVMediaCharacteristic::legible);
}

// The option's title equals the caption's name. (Its tagged characteristics
// are a list, never a text, so they match nothing.)
bool matches(const platform::AVMediaSelectionOption& option, const ClosedCaption& caption) {
  auto title = option.title();
  return title && caption.captionName() && *title == *caption.captionName();
}

}  // namespace

// Updates the caption flags first, then offers the choice to the player screen. Only when the
// screen has not applied it does this method select on the returned item itself and send the
// tracking event. False does not mean nothing changed: without a legible group, the flags set
// before stay set.
bool OrvuAsset::setCaption(const std::shared_ptr<ClosedCaption>& caption) {
  auto list = captions();
  auto tracking = TallyoTrackingManager::shared();
  auto screen = sharedPlayerViewController();
  auto self = shared_from_this();

  // Null switches captions off. Clearing the flags as well keeps an old choice from coming back
  // through getCurrentEnabledCaption when captions are enabled later.
  if (!caption) {
    setIsCaptionEnabled(false);
    if (list) {
      for (const auto& each : *list) each->setIsSelected(false);
    }
    auto [applied, item] = screen->applyCaptionSelection(nullptr, self);
    if (applied) return true;
    auto group = legibleGroup(item);
    if (!group) return false;
    item->select(nullptr, group);
    tracking->trackEvent(TallyoPlayerEvent::captionVisibilityFalse);
    return true;
  }

  bool known = false;
  if (list) {
    // Compared by value, so the host may pass an equal caption that is not the list's own object.
    for (const auto& each : *list) known = known || (each && *each == *caption);
  }
  // An unknown caption leaves before any flag changes. Past this point the list is known to exist,
  // since only an entry in it can set `known`.
  if (!known) return false;
  for (const auto& each : *list) each->setIsSelected(*each == *caption);
  auto [applied, item] = screen->applyCaptionSelection(caption, self);
  setIsCaptionEnabled(true);
  if (applied) return true;
  auto group = legibleGroup(item);
  if (!group) return false;
  // The first option with a matching title wins. A caption without a name matches none and ends in
  // the deselection below.
  for (const auto& option : group->options()) {
    if (!option || !matches(*option, *caption)) continue;
    item->select(option, group);
    tracking->trackEvent(
        TallyoPlayerEvent::captionLanguageChange,
        nlohmann::json{{"caption", caption->captionName().value_or(caption->lang().value_or(""))}});
    return true;
  }
  // Nothing to show for it: the player shows no captions rather than others.
  item->select(nullptr, group);
  tracking->trackEvent(TallyoPlayerEvent::captionVisibilityFalse);
  return false;
}

// An explicit choice beats the default. With two captions, none selected and the second marked
// default, the second is returned; once the first is selected, the first is. Null when captions
// are off or neither search finds one.
std::shared_ptr<ClosedCaption> OrvuAsset::getCurrentEnabledCaption() const {
  if (!isCaptionEnabled()) return nullptr;
  auto list = captions();
  if (!list) return nullptr;
  for (const auto& each : *list) {
    if (each && each->isSelected()) return each;
  }
  for (const auto& each : *list) {
    if (each && each->isDefault().value_or(false)) return each;
  }
  return nullptr;
}

}  // namespace orvu
