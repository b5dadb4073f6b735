#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/FileError.hpp"

namespace platform {
class AVAggregateAssetDownloadTask;
}

namespace orvu {

// What a process that ended in the middle of downloads and file writes leaves
// behind, cleared at the download manager's start; and the one way a
// download's files are removed.
//
// A path read from a bookmark or a task record is removed only when, with
// symbolic links and ".." resolved, it lies inside the downloads folder
// (<home>/Library/Downloads) and inside the home.
class DownloadLeftovers {
 public:
  using Task = platform::AVAggregateAssetDownloadTask;

  static std::filesystem::path downloadsDirectory();
  // Strictly inside: the folder itself is not.
  static bool isInsideDownloads(const std::filesystem::path& path);
  // Removes a package or file inside the downloads folder; refuses anything
  // else (EPERM).
  static bool removeDownloadedItem(const std::filesystem::path& path,
                                   platform::FileError* error = nullptr);
  // Removes a package or file inside the downloads folder that the bookmark
  // under `key` (in the standard defaults) leads to, with that bookmark, so
  // that a kill at any moment leaves either both as they were or a leftover
  // that no bookmark refers to, which the next start removes: the bookmark
  // goes first, then the item leaves its place in one rename, then its files
  // go. False when the item cannot be moved or the bookmark cannot be
  // removed; the bookmark is then put back and the item stays as it was.
  static bool removeBookmarkedItem(const std::string& key, const std::filesystem::path& path,
                                   platform::FileError* error = nullptr);

  // Before any download of this run: removes temporary files of interrupted
  // atomic writes in the library's folders, and packages in the downloads
  // folder that no bookmark refers to.
  static void sweepFiles();
  // Tasks of an earlier run that no asset claims: each is cancelled and its
  // package removed, unless a bookmark refers to it.
  static void endUnclaimedTasks(const std::vector<std::shared_ptr<Task>>& tasks,
                                const std::function<bool(const std::shared_ptr<Task>&)>& isClaimed);
};

}  // namespace orvu
