#include "OrvuFramework/Streaming/LicenceExchange.hpp"

#include <memory>
#include <mutex>

#include "Platform/Dispatch/DispatchSemaphore.hpp"

namespace orvu {

namespace {

// Shared with the completion, which may outlive a wait that gave up.
struct Cells {
  std::mutex mutex;
  bool delivered = false;
  LicenceExchange::Received received;
  platform::DispatchSemaphore semaphore{0};
};

platform::Error timedOut() {
  return platform::Error(platform::NSURLErrorDomain, platform::NSURLErrorTimedOut,
                         "The request timed out.");
}

}  // namespace

LicenceExchange::Received LicenceExchange::send(const LicenceRequest& request,
                                                const Transport& transport, double waitMargin) {
  if (!transport) return Received{};
  auto cells = std::make_shared<Cells>();
  transport(request, [cells](Received received) {
    {
      std::lock_guard lock(cells->mutex);
      if (cells->delivered) return;
      cells->delivered = true;
      cells->received = std::move(received);
    }
    cells->semaphore.signal();
  });

  cells->semaphore.wait(request.timeoutInterval + waitMargin);
  std::lock_guard lock(cells->mutex);
  if (!cells->delivered) {
    // Closes the cells: an answer arriving later is dropped.
    cells->delivered = true;
    Received received;
    received.transportError = timedOut();
    return received;
  }
  return std::move(cells->received);
}

}  // namespace orvu
