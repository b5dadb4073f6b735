#pragma once

#include <memory>

#include "Platform/Foundation/Bundle.hpp"

namespace orvu {

// Registers the nib "PlayerControlsView" in `bundle`: the overlay's layout
// built in code, connecting the overlay's outlets in their order and wiring
// its controls' actions. Only the close button of full screen
// (closePlayerBtn) carries tag 1.
void registerPlayerControlsViewNib(const std::shared_ptr<platform::Bundle>& bundle);

}  // namespace orvu
