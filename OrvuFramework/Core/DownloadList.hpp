#pragma once

// Internal to the library: the algorithm behind Lumeno::getListOfDownloads.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/DownloadInfo.hpp"
#include "OrvuFramework/Core/DownloadInfoFilter.hpp"
#include "OrvuFramework/Models/Meta.hpp"

namespace orvu {

// Builds the download list from the stored metadata, the running and
// suspended downloads and the packages on disk. Each stored video appears at
// most once: in its task's state when it has a running or suspended task and
// the filter asks for downloading or paused, else as downloaded when its
// package is on disk and the filter asks for that; never as notDownloaded.
//
// Threading: the live sources read the download manager, so call on the main
// queue.
class DownloadList {
 public:
  // Where the list looks for downloads.
  struct Sources {
    // For each running or suspended download task, the object whose state
    // and progress follow it.
    std::function<std::vector<std::shared_ptr<OrvuAsset>>()> activeDownloads;
    // The path of a video's downloaded package, when its location is kept.
    std::function<std::optional<std::string>(const std::string& videoId)> localPackagePath;

    // The download manager's.
    static Sources live();
  };

  static std::vector<DownloadInfo> make(const DownloadInfoFilter& filter,
                                        const std::map<std::string, Meta_MetadataTable>& metadata,
                                        const Sources& sources);
};

// The path of a video's poster, "Posters/<video id>.jpeg" in the documents
// directory, when that file exists. Runs the crash-reporting preamble. A
// video id that is not one safe file-name component (empty, a leading ".",
// or "/", "\", "%" or NUL in it) has no poster: it never becomes a path.
std::optional<std::string> posterPath(const std::string& forVideoId);

}  // namespace orvu
