/*
 * Builds and starts analytics uploads in three steps: the document becomes text, the text is
 * wrapped in a request, and the request is started on its own session. The first two steps report
 * failure as none, so the caller has to check before going on. The last reports nothing back. No
 * state is kept between calls.
 */
#include "OrvuFramework/Telemetry/TallyoRequest.hpp"

#include <cmath>

#include "OrvuFramework/Core/AnswerLimits.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "Platform/Foundation/URLSession.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"

namespace orvu::TallyoRequest {
namespace {

// The first goes on the request in make(), the second on the session configuration in send().
constexpr double kRequestTimeout = 60;
constexpr double kResourceTimeout = 30;

bool hasNonFiniteNumber(const nlohmann::json& value) {
  if (value.is_number_float()) return !std::isfinite(value.get<double>());
  // Iterating a JSON object visits its values, so one loop covers objects and arrays at any depth.
  // The search stops at the first number that is not finite.
  if (value.is_structured()) {
    for (const auto& element : value) {
      if (hasNonFiniteNumber(element)) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> body(const nlohmann::json& document, std::string_view signature) {
  // JSON has no form for NaN or the infinities; refuse rather than write null.
  if (hasNonFiniteNumber(document)) {
    log("Function: " + std::string(signature) +
            ", file: TallyoTrackingManager, error Invalid number value (NaN or infinity) in "
            "JSON write",
        Lumeno::LogLevel::error);
    return std::nullopt;
  }
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<platform::URLRequest> make(std::string_view method, std::string_view path,
                                         std::optional<std::string> body) {
  // The two texts are joined as they are, so any slash needed between them must already be in one
  // of them.
  auto url = platform::URL::string(NetworkManager::analyticsBaseAddress() + std::string(path));
  if (!url) return std::nullopt;
  platform::URLRequest request(*url, platform::URLRequest::CachePolicy::useProtocolCachePolicy,
                               kRequestTimeout);
  request.httpMethod = std::string(method);
  request.addValue("application/json", "Content-Type");
  request.addValue("application/json", "Accept");
  request.maximumBodyLength = AnswerLimits::analyticsReply;
  // Without a body, httpBody is left untouched; an empty string still sets it, to empty data.
  if (body) request.httpBody = platform::Data(body->begin(), body->end());
  return request;
}

void send(platform::URLRequest request) {
  auto configuration = platform::URLSessionConfiguration::defaultConfiguration();
  configuration.timeoutIntervalForResource = kResourceTimeout;
  auto session = platform::URLSession::make(std::move(configuration));
  auto task =
      session->dataTask(std::move(request), [](std::optional<platform::Data>,
                                               std::optional<platform::HTTPURLResponse> response,
                                               std::optional<platform::Error> error) {
        // The status is read; nothing depends on it.
        if (response && !error) (void)response->statusCode;
      });
  // A data task is created suspended; nothing is sent until it is resumed.
  task->resume();
}

}  // namespace orvu::TallyoRequest
