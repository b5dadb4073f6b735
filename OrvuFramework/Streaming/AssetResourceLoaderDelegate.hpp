#pragma once

#include <memory>
#include <optional>
#include <string>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/TokenType.hpp"
#include "Platform/Foundation/Data.hpp"

namespace orvu {

// The resource-loader delegate of one streaming load or one download, filled
// by its creator after the plain initializer. This stand-in keeps the fields
// and the choice of quality; playlist handling and the licence request come
// with the streaming subsystem.
// Threading: filled by its creator before use; then used on its own queue.
class AssetResourceLoaderDelegate {
 public:
  std::optional<std::string> token;
  std::optional<std::string> playbackInfo;
  std::optional<TokenType> tokenType;
  std::optional<std::string> licenseUrl;
  std::optional<std::string> contentKeyId;
  std::shared_ptr<OrvuAsset> asset;
  // None: automatic quality, every variant is kept.
  std::shared_ptr<OrvuAsset::VideoQuality> activeVideoQuality;

  // Keeps `quality` unless the kept one has the same url.
  void setActiveVideoQuality(const std::shared_ptr<OrvuAsset::VideoQuality>& quality);
  // The licence of a key URL for the cbcsi tech; throws an OrvuError.
  platform::Data requestLicense(const std::string& keyId, const std::string& contentId);

  const CallRecord& calls() const { return calls_; }

 private:
  CallRecord calls_;
};

}  // namespace orvu
