#pragma once

#include <optional>
#include <string>

#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"

namespace orvu {

// The download notifications as posted on the library's private centre, with
// no object, on the calling thread.

// "AssetDownloadStateChangedNotification" with "AssetId", "AssetVideoId",
// "AssetDownloadStateKey" and, when given, the selection's display names.
void postDownloadStateChanged(const std::string& videoId, OrvuAsset::DownloadState state,
                              std::optional<std::string> displayNames = std::nullopt);
// "AssetDownloadFailedNotification" with "ErrorMessage", "ErrorCode" and
// "AssetVideoId".
void postDownloadFailed(const OrvuError& error, const std::string& videoId);

}  // namespace orvu
