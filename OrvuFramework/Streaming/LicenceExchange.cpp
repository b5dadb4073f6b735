/*
 * Turns an asynchronous HTTP transport into a licence exchange that blocks its caller. obtain has
 * LicenceRequest build the request, hands it to send, and gives what came back to
 * LicenceResponse::evaluate; an OrvuError from either end is thrown. send waits on a semaphore
 * that the transport's completion signals, and the two sides share a small block of state whose
 * mutex settles whether the answer or the time-out came first.
 */
#include "OrvuFramework/Streaming/LicenceExchange.hpp"

#include <memory>
#include <mutex>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Streaming/LicenceRequest.hpp"
#include "OrvuFramework/Streaming/StreamingLog.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchSemaphore.hpp"
#include "Platform/Foundation/URLSession.hpp"

namespace orvu {

namespace {

// Shared with the completion, which may outlive a wait that gave up.
struct Cells {
  std::mutex mutex;
  // Set once, under the mutex, by the completion or by the wait that gave up, whichever gets there
  // first.
  bool delivered = false;
  LicenceExchange::Received received;
  platform::DispatchSemaphore semaphore{0};
};

platform::Error timedOut() {
  return platform::Error(platform::NSURLErrorDomain, platform::NSURLErrorTimedOut,
                         "The request timed out.");
}

}  // namespace

LicenceExchange::Transport LicenceExchange::sharedSession() {
  return [](const platform::URLRequest& request, Completion completion) {
    auto task = platform::URLSession::shared()->dataTask(
        request, [completion = std::move(completion)](auto body, auto response, auto error) {
          Received received;
          received.body = std::move(body);
          if (response) received.httpStatus = response->statusCode;
          if (error) {
            received.transportError =
                platform::Error(error->domain, error->code, error->localizedDescription);
          }
          completion(std::move(received));
        });
    task->resume();
  };
}

LicenceExchange::Received LicenceExchange::send(const platform::URLRequest& request,
                                                const Transport& transport, double waitMargin) {
  // Calling an empty std::function would throw. The result with no part set is evaluated as an
  // unknown transport failure, code 3117.
  if (!transport) return Received{};
  auto cells = std::make_shared<Cells>();
  transport(request, [cells](Received received) {
    {
      std::lock_guard lock(cells->mutex);
      if (cells->delivered) return;
      cells->delivered = true;
      cells->received = std::move(received);
    }
    // Signalled after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    cells->semaphore.signal();
  });

  // With the request's 60 seconds and the default margin of 30 this waits up to 90 seconds. How
  // the wait ended is not looked at: the flag read under the lock decides, so an answer that lands
  // just after the time-out but before the lock is still used.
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

LicenceResponse LicenceExchange::obtain(const std::optional<std::string>& endpoint,
                                        const LicenceRequestContent& content,
                                        const Transport& transport) {
  auto made = LicenceRequest::make(endpoint, content, preferredLanguagesHeader());
  if (const auto* refused = std::get_if<OrvuError>(&made)) throw *refused;

  auto analytics = TallyoTrackingManager::shared();
  if (Lumeno::enableTallyo()) analytics->setLicenseRequestStartTime(platform::Clock::wallNow());
  auto received = send(std::get<platform::URLRequest>(made), transport);
  // Both calls come before the evaluation, because a failed answer leaves through the throw below
  // and would skip them.
  analytics->licenseDidLoad();
  analytics->trackEvent(TallyoPlayerEvent::licenseRequestCompleted);

  auto outcome = LicenceResponse::evaluate(content.tech, received.body, received.httpStatus,
                                           received.transportError);
  StreamingLog::write(outcome.logLines);
  if (const auto* failure = outcome.error()) throw *failure;
  return std::move(std::get<LicenceResponse>(outcome.result));
}

}  // namespace orvu
