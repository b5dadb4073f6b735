/*
 * Turns a settings item into the title and image its row shows. Both accessors look the setting up
 * in one switch on every call, so a change to the item shows at the next read. Named images are
 * searched for in the library's bundle first and among the system symbols second.
 */
#include "OrvuFramework/UIPlayer/CollapseInSettingsRow.hpp"

#include <typeinfo>

#include "OrvuFramework/UIPlayer/CollapseInSettingsController.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/UIImage.hpp"

namespace orvu {
namespace {

enum class Icon { none, named, badge };

// imageName is null unless icon is named, and icon() reads it only in that case.
struct Look {
  const char* title;
  Icon icon;
  const char* imageName;
};

// The switch has no default, so compiler switch warnings can point out a setting added without a
// look. A number outside the enumerators reaches the last return.
Look lookOf(Meta_CollapseSettings option) {
  switch (option) {
    case Meta_CollapseSettings::chapters:
      return {"Chapters", Icon::named, "list.bullet"};
    case Meta_CollapseSettings::speed:
      return {"Playback Speed", Icon::named, "speedometer"};
    case Meta_CollapseSettings::quality:
      return {"Quality", Icon::badge, nullptr};
    case Meta_CollapseSettings::captionSearch:
      return {"Caption Search", Icon::named, "magnifyingglass.circle.fill"};
    case Meta_CollapseSettings::saveOffline:
    case Meta_CollapseSettings::saveVideoOffline:
      return {"Save Offline", Icon::none, nullptr};
    case Meta_CollapseSettings::captions:
      return {"Captions", Icon::named, "captions.bubble.fill"};
  }
  return {"", Icon::none, nullptr};
}

std::shared_ptr<platform::UIImage> namedImage(const char* name) {
  // The bundle is made on first use; the sheet's class is found in it then.
  libraryBundle();
  if (auto image = platform::UIImage::named(
          name, platform::Bundle::forClass(typeid(CollapseInSettingsController)))) {
    return image;
  }
  // System symbols exist from iOS 13 on; before that a missing bundle image leaves the row without
  // an icon.
  if (platform::ProcessInfo::isOperatingSystemAtLeast({13, 0, 0})) {
    return platform::UIImage::systemImage(name);
  }
  return nullptr;
}

}  // namespace

std::string CollapseInSettingsRow::title() const {
  return lookOf(item.option).title;
}

std::shared_ptr<platform::UIImage> CollapseInSettingsRow::icon() const {
  const auto look = lookOf(item.option);
  switch (look.icon) {
    case Icon::named:
      return namedImage(look.imageName);
    case Icon::badge:
      return PlayerControlsView::qualityBadgeImage();
    case Icon::none:
      break;
  }
  return nullptr;
}

}  // namespace orvu
