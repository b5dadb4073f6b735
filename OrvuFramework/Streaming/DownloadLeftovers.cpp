#include "OrvuFramework/Streaming/DownloadLeftovers.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "OrvuFramework/Core/MetadataStorageManager.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "Platform/AVFoundation/AVAggregateAssetDownloadTask.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/UUID.hpp"
#include "Platform/Foundation/UserDefaults.hpp"

namespace orvu {
namespace {

namespace fs = std::filesystem;

// Where the content key delegate keeps the key files, under Documents.
constexpr const char* kKeysFolder = ".keys";

// `path` with links and ".." resolved (a part that does not exist yet kept
// as written, without a trailing separator); empty for a relative path.
fs::path resolved(const fs::path& path) {
  if (path.empty() || !path.is_absolute()) return {};
  std::error_code ec;
  auto out = fs::weakly_canonical(path, ec);
  if (ec) return {};
  return out.has_filename() ? out : out.parent_path();
}

bool isStrictlyInside(const fs::path& path, const fs::path& folder) {
  if (path.empty() || folder.empty()) return false;
  auto part = path.begin();
  for (const auto& component : folder) {
    if (part == path.end() || *part != component) return false;
    ++part;
  }
  return part != path.end();
}

// The resolved paths every bookmark in the standard defaults names, stale
// ones included.
std::vector<fs::path> bookmarkedPaths() {
  std::vector<fs::path> paths;
  for (const auto& [key, value] : platform::UserDefaults::standard()->dictionaryRepresentation()) {
    const auto* data = value.data();
    if (!data) continue;
    bool isStale = false;
    if (auto url = platform::URL::resolvingBookmarkData(*data, isStale))
      paths.push_back(resolved(url->path()));
  }
  return paths;
}

// Fills `error` (EPERM) for a path outside the downloads folder.
bool refusedOutside(const fs::path& path, platform::FileError* error) {
  if (DownloadLeftovers::isInsideDownloads(path)) return false;
  if (error) *error = {EPERM, "not removed, not inside the downloads folder: " + path.string()};
  return true;
}

bool isBookmarked(const fs::path& path, const std::vector<fs::path>& bookmarked) {
  return std::find(bookmarked.begin(), bookmarked.end(), resolved(path)) != bookmarked.end();
}

// Temporary files of interrupted writes anywhere in a kept package.
void sweepPackage(const fs::path& package) {
  auto& files = platform::FileManager::defaultManager();
  files.removeInterruptedWrites(package);
  std::error_code ec;
  for (fs::recursive_directory_iterator it(package, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      files.removeInterruptedWrites(it->path());
  }
}

}  // namespace

fs::path DownloadLeftovers::downloadsDirectory() {
  auto home = platform::Home::directory();
  return home.empty() ? fs::path() : home / "Library" / "Downloads";
}

bool DownloadLeftovers::isInsideDownloads(const fs::path& path) {
  auto target = resolved(path);
  auto home = platform::Home::directory();
  if (target.empty() || home.empty()) return false;
  return isStrictlyInside(target, resolved(home)) &&
         isStrictlyInside(target, resolved(downloadsDirectory()));
}

bool DownloadLeftovers::removeDownloadedItem(const fs::path& path, platform::FileError* error) {
  if (refusedOutside(path, error)) return false;
  return platform::FileManager::defaultManager().removeItem(path, error);
}

bool DownloadLeftovers::removeBookmarkedItem(const std::string& key, const fs::path& path,
                                             platform::FileError* error) {
  if (refusedOutside(path, error)) return false;
  auto defaults = platform::UserDefaults::standard();
  auto bookmark = defaults->object(key);
  if (bookmark && !defaults->removeObject(key)) {
    if (error) *error = {EIO, "cannot remove the bookmark of " + path.string()};
    return false;
  }
  // The item itself (a link, not what it leads to), not the empty name after
  // a trailing separator.
  auto named = path.has_filename() ? path : path.parent_path();
  auto item = resolved(named.parent_path()) / named.filename();
  auto aside = resolved(downloadsDirectory()) /
               (item.filename().string() + ".removed-" + platform::UUID::random().uuidString());
  if (!platform::FileManager::defaultManager().moveItem(item, aside, error)) {
    // Only an item still there gets its bookmark back.
    std::error_code ignored;
    if (bookmark && fs::exists(fs::symlink_status(item, ignored)) &&
        !defaults->set(key, std::move(*bookmark)) && error)
      error->message += "; its bookmark could not be put back";
    return false;
  }
  // What a failure or a kill leaves of it goes at the next start.
  removeDownloadedItem(aside);
  return true;
}

void DownloadLeftovers::sweepFiles() {
  auto home = platform::Home::directory();
  if (home.empty()) return;
  auto& files = platform::FileManager::defaultManager();
  auto documents = platform::Home::documents();
  for (const auto& folder :
       {platform::Home::preferences(), documents / kKeysFolder,
        AssetPersistenceManager::postersDirectory(), home / "Library" / "AssetDownloadSessions"})
    files.removeInterruptedWrites(folder);
  files.removeInterruptedWrites(documents, MetadataStorageManager::kFileName);

  auto downloads = downloadsDirectory();
  auto packages = files.contentsOfDirectory(downloads);
  if (!packages) return;
  auto bookmarked = bookmarkedPaths();
  for (const auto& name : *packages) {
    auto package = downloads / name;
    if (!isInsideDownloads(package)) continue;  // a link out of the folder
    if (isBookmarked(package, bookmarked)) {
      sweepPackage(package);
    } else {
      removeDownloadedItem(package);
    }
  }
}

void DownloadLeftovers::endUnclaimedTasks(
    const std::vector<std::shared_ptr<Task>>& tasks,
    const std::function<bool(const std::shared_ptr<Task>&)>& isClaimed) {
  std::optional<std::vector<fs::path>> bookmarked;
  for (const auto& task : tasks) {
    if (task->state() == Task::State::completed || isClaimed(task)) continue;
    // The session's record of the task holds its package's place.
    auto location = task->record().location;
    task->cancel();
    auto url = location ? platform::URL::string(*location) : std::nullopt;
    if (!url || !url->isFileURL()) continue;
    fs::path package = url->path();
    if (!bookmarked) bookmarked = bookmarkedPaths();
    std::error_code ignored;
    if (isBookmarked(package, *bookmarked) || !fs::exists(fs::symlink_status(package, ignored)))
      continue;
    removeDownloadedItem(package);
  }
}

}  // namespace orvu
