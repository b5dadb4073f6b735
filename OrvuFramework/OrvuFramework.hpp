#pragma once

// The public surface of the library: all that a host includes. Beside the
// library's own types, the way this build makes an asset from stored
// metadata, the analytics address, and the platform stand-ins a host calls
// itself: it pumps the main queue, trusts its service's CA file, plays the
// player it is handed and observes the download notifications.
#include "OrvuFramework/Core/Chapter.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/Core/DownloadInfo.hpp"
#include "OrvuFramework/Core/DownloadInfoFilter.hpp"
#include "OrvuFramework/Core/LibraryInfo.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/MediaInfo.hpp"
#include "OrvuFramework/Core/MetadataStorageManager.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/OrvuViewManager.hpp"
#include "OrvuFramework/Core/PlayerOptions.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackDelegate.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewControllerDelegate.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
