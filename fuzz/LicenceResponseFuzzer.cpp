// Reads arbitrary bytes as the licence server's answer under each kind of
// exchange (both techs, 200 and an error status, no HTTP response), then the
// watermark list it carries the way the asset reads it. Traps when an answer
// is both or neither a licence and an error, a licence is empty, or the debug
// rendering still holds the licence or the session licence.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "FuzzSupport.hpp"
#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Streaming/LicenceResponse.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/JSONSerialization.hpp"

using orvu::LicenceResponse;
using orvu::Tech;

namespace {

struct Exchange {
  Tech tech;
  std::optional<long> status;
};

constexpr Exchange kExchanges[] = {
    {Tech::fps, 200}, {Tech::cbcsi, 200}, {Tech::fps, 401}, {Tech::cbcsi, 503}, {Tech::fps, {}},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvu::LogOutput::setSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const platform::Data body(data, data + size);
  for (const auto& exchange : kExchanges) {
    auto outcome = LicenceResponse::evaluate(exchange.tech, body, exchange.status, std::nullopt);
    require((outcome.response() == nullptr) != (outcome.error() == nullptr));
    if (const auto* error = outcome.error()) {
      (void)error->asPlatformError();
      continue;
    }
    require(exchange.status == 200);
    const auto& response = *outcome.response();
    require(!response.licence.empty());
    auto rendering = platform::JSONSerialization::jsonObject(response.renderingWithoutLicence);
    require(rendering && rendering->is_object());
    require(!rendering->contains("license") && !rendering->contains("sessionLicense"));

    // The asset decodes the watermark list from base64, then as JSON.
    if (response.annotationCode && !response.annotationCode->empty()) {
      if (auto bytes = platform::Base64::decode(*response.annotationCode)) {
        (void)orvu::WaterMarkInfo::decodeList(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      }
    }
  }
  // Without bytes, the transport error decides.
  auto none = LicenceResponse::evaluate(Tech::fps, std::nullopt, std::nullopt, std::nullopt);
  require(none.error());
  return 0;
}
