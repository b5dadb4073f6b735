/*
 * Keeps the automatic row in a heap-allocated per-launch holder that is never deleted, so no
 * static destructor touches it at exit.
 */
#include "OrvuFramework/UIPlayer/AdaptationOptionType.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {

std::shared_ptr<AdaptationOptionType> AdaptationOptionType::auto_() {
  static auto* instance = new platform::PerLaunch<std::shared_ptr<AdaptationOptionType>>(
      [] { return std::make_shared<AdaptationOptionType>(nullptr, "Auto", false); });
  return instance->get();
}

}  // namespace orvu
