/*
 * Builds one URL session per launch by copying the shared session's configuration and changing
 * only the copy's resource timeout, so other users of the shared session keep theirs.
 */
#include "OrvuFramework/Core/LoadSession.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {

std::shared_ptr<platform::URLSession> LoadSession::shared() {
  static auto* session = new platform::PerLaunch<std::shared_ptr<platform::URLSession>>([] {
    auto configuration = platform::URLSession::shared()->configuration();
    configuration.timeoutIntervalForResource = totalSeconds;
    return platform::URLSession::make(std::move(configuration));
  });
  return session->get();
}

}  // namespace orvu
