#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Foundation/URL.hpp"

// Names and playlist texts of a downloaded package folder: master.m3u8 at
// its root, one numbered folder per media playlist holding index.m3u8, the
// map and one file per segment (byte ranges become whole files).
namespace platform::avinternal {

// `text` as one file name component: "/", "\\", "%" and control characters
// become "_", as does a leading "."; empty text gives `fallback`.
std::string safeFileComponent(std::string_view text, std::string_view fallback);

// <downloads>/<title>_<8 hex digits>.movpkg; the title becomes one safe file
// name component whatever it holds.
std::filesystem::path newPackagePath(const std::filesystem::path& downloads,
                                     std::string_view title);

// "<stem>.<extension of url>" with a safe extension ("bin" when it has none).
std::string localFileName(const URL& url, std::string_view stem);

// The media playlist with local URIs: segment lines become `segmentNames` in
// order, every EXT-X-MAP points at `mapName`, byte-range tags go. Key tags
// stay as they were; a relative key URI is made absolute against
// `playlistURL` so that it keeps naming the same key.
std::string localMediaPlaylist(std::string_view text, const URL& playlistURL,
                               const std::vector<std::string>& segmentNames,
                               const std::optional<std::string>& mapName);

// The master playlist of the package: the first variant only, pointing at
// `variantPath`; renditions whose URI (as written) was downloaded point at
// their local path, those not downloaded are left out; renditions without a
// URI and other tags stay. A media playlist as master gives a one-variant
// master.
std::string localMasterPlaylist(std::string_view masterText,
                                const std::map<std::string, std::string>& renditionPaths,
                                const std::string& variantPath);

// `line` with the value of its URI="..." attribute replaced.
std::string replacingURIAttribute(std::string_view line, std::string_view uri);

}  // namespace platform::avinternal
