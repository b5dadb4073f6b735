#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"

namespace orvu {

void AssetResourceLoaderDelegate::setActiveVideoQuality(
    const std::shared_ptr<OrvuAsset::VideoQuality>& quality) {
  calls_.record("setActiveVideoQuality(_:)");
  if (!quality) return;
  if (activeVideoQuality && activeVideoQuality->url() == quality->url()) return;
  debugLog("Active For Download quality url is " + quality->url());
  activeVideoQuality = quality;
}

platform::Data AssetResourceLoaderDelegate::requestLicense(const std::string&, const std::string&) {
  calls_.record("requestLicense(keyId:contentId:)");
  throw OrvuError(OrvuErrorDefined::licenseRequestFailed);
}

}  // namespace orvu
