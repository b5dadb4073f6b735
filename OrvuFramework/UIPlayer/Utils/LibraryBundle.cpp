/*
 * Builds the library's resource bundle in memory: images that are only PNG headers, plus the nibs
 * that the view classes register. The first libraryBundle() call in a launch runs
 * makeLibraryBundle(), and later calls get the same bundle back.
 */
#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/AutoCompleterViewController.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsView.hpp"
#include "OrvuFramework/UIPlayer/PlayerControlsViewNib.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionCell.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ClassName.hpp"

namespace orvu {
namespace {

// The signature and header chunk of a PNG of `width` × `height`: all an
// image needs here, where nothing holds pixels.
std::vector<std::uint8_t> pngHeader(std::uint32_t width, std::uint32_t height) {
  // The eight signature bytes, then the chunk's length (13) as four big-endian bytes, then its
  // type.
  std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                  0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  // Width then height, each with its highest byte first as PNG requires: 24 is pushed as 0, 0, 0,
  // 24.
  for (std::uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((value >> shift) & 0xFF);
  }
  return bytes;
}

std::shared_ptr<platform::Bundle> makeLibraryBundle() {
  auto bundle = std::make_shared<platform::Bundle>(std::map<std::string, std::string>{
      {platform::Bundle::kIdentifierKey, kLibraryBundleIdentifier}});
  bundle->setResource("airplayvideo.circle.fill", pngHeader(24, 24));
  bundle->setResource("chevron.forward", pngHeader(10, 16));
  // The settings sheet's row icons.
  for (const char* name :
       {"list.bullet", "speedometer", "magnifyingglass.circle.fill", "captions.bubble.fill"}) {
    bundle->setResource(name, pngHeader(24, 24));
  }
  platform::Bundle::registerBundle(bundle);
  // One class stands for its whole module here, so the mapping covers the library's other classes
  // in that module too.
  platform::Bundle::setBundleForModule(platform::moduleOfClass(typeid(PlayerControlsView)), bundle);
  // The nib functions take the bundle as an argument because libraryBundle() cannot return it
  // until this function has finished.
  registerPlayerControlsViewNib(bundle);
  registerSelectableOptionsControllerNib(bundle);
  registerSelectableOptionCellNib(bundle);
  registerAutoCompleterViewControllerNib(bundle);
  return bundle;
}

}  // namespace

std::shared_ptr<platform::Bundle> libraryBundle() {
  static auto* bundle =
      new platform::PerLaunch<std::shared_ptr<platform::Bundle>>(makeLibraryBundle);
  return bundle->get();
}

}  // namespace orvu
