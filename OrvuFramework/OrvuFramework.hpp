#pragma once

// The public surface of the library.
#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/Core/DownloadInfo.hpp"
#include "OrvuFramework/Core/DownloadInfoFilter.hpp"
#include "OrvuFramework/Core/LibraryInfo.hpp"
#include "OrvuFramework/Core/MediaInfo.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/OrvuViewManager.hpp"
#include "OrvuFramework/Core/PlayerOptions.hpp"
