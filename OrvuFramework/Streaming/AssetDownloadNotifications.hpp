#pragma once

namespace orvu {

// The download notifications: posted on the library's private centre and
// relayed to the host on the default centre.
inline constexpr const char* AssetDownloadStateChangedNotification =
    "AssetDownloadStateChangedNotification";
inline constexpr const char* AssetDownloadProgressNotification =
    "AssetDownloadProgressNotification";
inline constexpr const char* AssetDownloadFailedNotification = "AssetDownloadFailedNotification";
// Declared for hosts; never posted.
inline constexpr const char* AssetPersistenceManagerDidRestoreStateNotification =
    "AssetPersistenceManagerDidRestoreStateNotification";

// userInfo keys besides those of OrvuAsset::Keys.
inline constexpr const char* AssetIdKey = "AssetId";
inline constexpr const char* AssetDownloadSelectionDisplayNameKey =
    "AssetDownloadSelectionDisplayNameKey";

}  // namespace orvu
