#pragma once

#include <functional>
#include <optional>
#include <string>

#include "OrvuFramework/Core/Tech.hpp"
#include "OrvuFramework/Streaming/LicenceRequestContent.hpp"
#include "OrvuFramework/Streaming/LicenceResponse.hpp"

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/URLRequest.hpp"

namespace orvu {

// Sends one licence request and blocks the calling queue until its answer is
// in, as the key callbacks need their licence before they return.
// Threading: call it from a queue that may block (a key-request completion
// queue or a resource loader's queue), never from the main queue. The
// transport completes on a queue of its own (the shared URL session's
// delegate queue); nothing here waits for the main queue.
struct LicenceExchange {
  // What the transport delivered; any part may be missing. A completed HTTP
  // exchange always has a body, possibly empty.
  struct Received {
    std::optional<platform::Data> body;
    // None when there was no HTTP response.
    std::optional<long> httpStatus;
    std::optional<platform::Error> transportError;
  };

  using Completion = std::function<void(Received)>;
  // Starts the request and calls the completion once, on another thread.
  using Transport = std::function<void(const platform::URLRequest&, Completion)>;

  // Extra real time granted past the request's own time-out before the wait
  // gives up on a transport that never completes.
  static constexpr double kWaitMargin = 30;

  // A data task on the platform's shared URL session.
  static Transport sharedSession();

  // The request's time-out bounds the exchange; a transport silent past it
  // and the margin yields the time-out error (-1001), and its late answer is
  // dropped.
  static Received send(const platform::URLRequest& request,
                       const Transport& transport = sharedSession(),
                       double waitMargin = kWaitMargin);

  // One whole licence exchange of either tech: builds the request for
  // `endpoint`, sends it (blocking the calling queue), records the licence
  // timing and the completion event for analytics whatever the outcome,
  // writes the outcome's log lines and returns the usable answer. Throws the
  // OrvuError of a request that cannot be built or of a failed answer.
  static LicenceResponse obtain(const std::optional<std::string>& endpoint,
                                const LicenceRequestContent& content,
                                const Transport& transport = sharedSession());
};

}  // namespace orvu
