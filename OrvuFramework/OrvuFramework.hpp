#pragma once

// The public surface of the library.
#include "OrvuFramework/Core/Chapter.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/Core/DownloadInfo.hpp"
#include "OrvuFramework/Core/DownloadInfoFilter.hpp"
#include "OrvuFramework/Core/LibraryInfo.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/MediaInfo.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/OrvuViewManager.hpp"
#include "OrvuFramework/Core/PlayerOptions.hpp"
#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackDelegate.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewController.hpp"
#include "OrvuFramework/UIPlayer/OrvuPlayerViewControllerDelegate.hpp"
