#include "OrvuFramework/Streaming/ContentKeyDelegate.hpp"

#include "OrvuFramework/Core/OrvuError.hpp"

namespace orvu {

void ContentKeyDelegate::requestPersistableContentKeys(const std::shared_ptr<OrvuAsset>&) {
  calls_.record("requestPersistableContentKeys(forAsset:)");
}

platform::Data ContentKeyDelegate::requestContentKeyFromKeySecurityModule(
    const platform::Data&, const std::string&, const std::shared_ptr<OrvuAsset>&,
    const Credentials&) {
  calls_.record("requestContentKeyFromKeySecurityModule(spcData:keyId:asset:credentials:)");
  throw OrvuError(OrvuErrorDefined::licenseRequestFailed);
}

}  // namespace orvu
