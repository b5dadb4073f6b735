/*
 * Base versions of the player operations: each passes its signature to one shared counting helper
 * and changes nothing on the screen.
 */
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"

#include "OrvuFramework/Core/RuntimeTypeName.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"

namespace orvu {

void OrvuPlayerViewController::enterFullscreen() {
  countApiUsage("enterFullscreen()");
}

void OrvuPlayerViewController::exitFullscreen() {
  countApiUsage("exitFullscreen()");
}

void OrvuPlayerViewController::setBackgroundMode(bool) {
  countApiUsage("setBackgroundMode(_:)");
}

void OrvuPlayerViewController::countApiUsage(const char* signature) const {
  // The dereferenced object gives its dynamic type, so a subclass's calls count under the
  // subclass's name.
  TallyoTrackingManager::shared()->recordApiUsage(unqualifiedTypeName(typeid(*this)) + "." +
                                                  signature);
}

}  // namespace orvu
