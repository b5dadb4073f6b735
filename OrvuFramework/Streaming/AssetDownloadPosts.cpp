/*
 * Turns a download's state change or failure into a userInfo dictionary of plain values and posts
 * it, touching no asset itself.
 */
#include "OrvuFramework/Streaming/AssetDownloadPosts.hpp"

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

namespace orvu {

// AssetPersistenceManager calls this inside its event gate, so announcements keep the order of the
// state checks behind them.
void postDownloadStateChanged(const std::string& videoId, OrvuAsset::DownloadState state,
                              std::optional<std::string> displayNames) {
  platform::UserInfo info{
      {AssetIdKey, videoId},
      {std::string(OrvuAsset::Keys::videoId), videoId},
      {std::string(OrvuAsset::Keys::downloadState), std::string(state.rawValue())}};
  // An empty string still adds the key, as when a finished task posts "downloaded" with ""; only
  // nullopt leaves it out.
  if (displayNames) info[AssetDownloadSelectionDisplayNameKey] = std::move(*displayNames);
  sdkNotificationCenter()->post(AssetDownloadStateChangedNotification, nullptr, std::move(info));
}

// Observers get the error's message and code as separate entries, with no download state among
// them.
void postDownloadFailed(const OrvuError& error, const std::string& videoId) {
  sdkNotificationCenter()->post(AssetDownloadFailedNotification, nullptr,
                                {{std::string(OrvuAsset::Keys::message), error.message},
                                 {std::string(OrvuAsset::Keys::code), error.code},
                                 {std::string(OrvuAsset::Keys::videoId), videoId}});
}

}  // namespace orvu
