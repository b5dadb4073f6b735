// What the download manager's start clears away after an earlier run ended
// abruptly, and what it never touches: paths of bookmarks and task records
// that do not lie inside the downloads folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "OrvuFramework/Streaming/DownloadLeftovers.hpp"
#include "tests/streaming/DownloadService.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempHome.hpp"

namespace {

using namespace downloadservice;

// A suffix as an atomic write gives its temporary file.
constexpr const char* kTemporary = ".Ab3xZ9";

// Puts a marker file into the folder, so a check on `keep` also notices a removal that empties the
// folder but leaves it standing.
fs::path withFile(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / "keep") << "keep";
  return folder;
}

void writeFile(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "bytes";
}

// A folder outside the home, with a file in it; removed at the end.
class OutsideFolder {
 public:
  OutsideFolder() {
    auto pattern = (fs::temp_directory_path() / "orvu-outside-XXXXXX").string();
    // mkdtemp writes the real name over the X characters in `pattern`, so the marker goes into the
    // folder just made. On failure `path_` stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data())) path_ = withFile(pattern);
  }
  ~OutsideFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string fileURL(const fs::path& path) {
  return platform::URL::fileURLWithPath(path.string(), true).absoluteString();
}

// Task records of an earlier run, as the session keeps them.
void writeTaskRecords(const std::vector<std::pair<std::string, fs::path>>& tasks) {
  const char* const states[] = {"running", "suspended", "canceling"};
  nlohmann::json list = nlohmann::json::array();
  std::uint64_t identifier = 0;
  for (const auto& [videoId, location] : tasks) {
    // Elements of a braced list are evaluated left to right, so the state already sees the raised
    // identifier: the first task gets 1 and "suspended", the second 2 and "canceling", the third 3
    // and "running".
    list.push_back({{"identifier", ++identifier},
                    {"state", states[identifier % 3]},
                    {"url", "lumenoMain://127.0.0.1/v/master.m3u8"},
                    {"title", videoId},
                    {"description", videoId},
                    {"location", fileURL(location)}});
  }
  auto path = platform::AVAssetDownloadURLSession::recordsPath(
      orvu::AssetPersistenceManager::kSessionIdentifier);
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the records are complete on disk
  // before a test starts the manager.
  std::ofstream(path) << list.dump();
}

// The video id itself is the defaults key, the same one `hasBookmark` reads. A failed ASSERT
// leaves only this helper, not the calling test.
void storeBookmark(const std::string& videoId, const fs::path& path) {
  auto bookmark = platform::URL::fileURLWithPath(path.string(), true).bookmarkData();
  ASSERT_TRUE(bookmark);
  ASSERT_TRUE(platform::UserDefaults::standard()->set(videoId, platform::PropertyValue(*bookmark)));
}

class DownloadLeftoversTest : public testsupport::TempHomeTest {
 protected:
  // Only names the folder; a test that needs it on disk has to create it.
  fs::path downloads() const { return home.path() / "Library" / "Downloads"; }
};

// Where a path leads decides, not how it is spelled. `Documents-link/keep` is written outside the
// folder but resolves into the package, so it counts as inside; `link.movpkg` is written inside
// but leads out, so it does not.
TEST_F(DownloadLeftoversTest, InsideTheDownloadsFolderIsDecidedOnTheResolvedPath) {
  OutsideFolder outside;
  auto package = withFile(downloads() / "vid_0000000a.movpkg");
  fs::create_directory_symlink(outside.path(), downloads() / "link.movpkg");
  fs::create_directory_symlink(package, home.path() / "Documents-link");
  struct Case {
    const char* name;
    fs::path path;
    bool inside;
  };
  // A path need not exist to be inside, but the folder itself is not, and relative or empty paths
  // are turned away. With `..`, `Downloads/../Preferences` resolves to a sibling and is outside,
  // while `Downloads/../Downloads/vid_0000000a.movpkg` comes back in.
  const std::vector<Case> cases = {
      {"a package", package, true},
      {"a file in a package", package / "keep", true},
      {"a package not yet made", downloads() / "vid_0000000b.movpkg", true},
      {"through a link into the folder", home.path() / "Documents-link" / "keep", true},
      {"the folder itself", downloads(), false},
      {"the home", home.path(), false},
      {"outside the home", outside.path(), false},
      {"the root", "/", false},
      {"up with ..", downloads() / ".." / "Preferences", false},
      {"up and back in", downloads() / ".." / "Downloads" / "vid_0000000a.movpkg", true},
      {"a link out of the folder", downloads() / "link.movpkg", false},
      {"through a link out of the folder", downloads() / "link.movpkg" / "keep", false},
      {"relative", "Library/Downloads/vid_0000000a.movpkg", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(orvu::DownloadLeftovers::isInsideDownloads(c.path), c.inside) << c.path;
  }
}

TEST_F(DownloadLeftoversTest, StartRemovesOnlyPackagesInsideTheDownloadsFolder) {
  OutsideFolder outside, linkTarget;
  auto dotsVictim = withFile(home.path() / "Library" / "Victim");
  // Must exist before the link is created in it, and before `..` can be followed through it to
  // `Victim`.
  fs::create_directories(downloads());
  fs::create_directory_symlink(linkTarget.path(), downloads() / "link.movpkg");
  struct Case {
    const char* name;
    fs::path recorded;  // as the record or the bookmark holds it
    fs::path victim;    // what must survive
  };
  const std::vector<Case> outsiders = {
      {"outside the home", outside.path(), outside.path() / "keep"},
      {"up with ..", downloads() / ".." / "Victim", dotsVictim / "keep"},
      {"a link out", downloads() / "link.movpkg", linkTarget.path() / "keep"},
  };
  // Three packages inside the folder: one with a task record only, one with neither record nor
  // bookmark, one with both. Only the bookmark saves a package, so the third alone survives the
  // start.
  auto recorded = withFile(downloads() / "vid-a_00000001.movpkg");
  auto unrecorded = withFile(downloads() / "vid-b_00000002.movpkg");
  auto bookmarked = withFile(downloads() / "vid-c_00000003.movpkg");
  storeBookmark("vid-c", bookmarked);
  std::vector<std::pair<std::string, fs::path>> records = {{"vid-a", recorded},
                                                           {"vid-c", bookmarked}};
  // Each outside path gets a task record and a bookmark under `vid-out0` to `vid-out2`, so both
  // the start and `deleteAsset` are handed it.
  for (std::size_t i = 0; i < outsiders.size(); ++i) {
    records.emplace_back("vid-out" + std::to_string(i), outsiders[i].recorded);
    storeBookmark("vid-out" + std::to_string(i), outsiders[i].recorded);
  }
  writeTaskRecords(records);

  // The start: the earlier run's tasks end, its unclaimed packages go.
  auto manager = orvu::AssetPersistenceManager::shared();
  ASSERT_TRUE(sessionEmpties(manager->assetDownloadURLSession()));
  EXPECT_EQ(recordedTaskCount(), 0u);
  EXPECT_FALSE(fs::exists(recorded));
  EXPECT_FALSE(fs::exists(unrecorded));
  EXPECT_TRUE(fs::exists(bookmarked / "keep"));
  EXPECT_TRUE(manager->localAsset("vid-c"));

  // Deleting a download whose bookmark points out of the folder removes
  // nothing there and says so.
  testsupport::LogCapture log;
  // The capture begins after the start, so the count at the end covers only the deletions: one
  // line for each of the three outside paths.
  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::error);
  for (std::size_t i = 0; i < outsiders.size(); ++i) {
    SCOPED_TRACE(outsiders[i].name);
    EXPECT_TRUE(fs::exists(outsiders[i].victim)) << "removed at the start";
    std::string videoId = "vid-out" + std::to_string(i);
    manager->deleteAsset(assettest::makeAsset(videoId, orvu::Meta_TechOptions::fps, {}));
    EXPECT_TRUE(fs::exists(outsiders[i].victim)) << "removed by deleteAsset";
    // The bookmark stays when its target was not removed.
    EXPECT_TRUE(hasBookmark(videoId));
  }
  EXPECT_TRUE(fs::is_symlink(downloads() / "link.movpkg"));
  auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& line) {
                            return line.find("An error occurred deleting the file: ") !=
                                   std::string::npos;
                          }),
            static_cast<std::ptrdiff_t>(outsiders.size()));
}

TEST_F(DownloadLeftoversTest, ARelativeHomeIsTidiedAndDeletedFromAsItsAbsolutePath) {
  testsupport::RelativeHome relative(home, "rel/home");
  auto folder = relative.path() / "Library" / "Downloads";
  auto unbookmarked = withFile(folder / "vid-b_00000002.movpkg");
  auto bookmarked = withFile(folder / "vid-c_00000003.movpkg");
  // Gives `.master.m3u8.Ab3xZ9` inside the bookmarked package, so the start has to remove this one
  // file and leave the package around it.
  auto interrupted = bookmarked / (".master.m3u8" + std::string(kTemporary));
  writeFile(interrupted);
  storeBookmark("vid-c", bookmarked);

  auto manager = orvu::AssetPersistenceManager::shared();
  // Checked right after `shared()` returns, with no pumping in between, so the clearing must be
  // finished by then.
  EXPECT_FALSE(fs::exists(unbookmarked));
  EXPECT_FALSE(fs::exists(interrupted));
  EXPECT_TRUE(fs::exists(bookmarked / "keep"));

  testsupport::LogCapture log;
  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::error);
  manager->deleteAsset(assettest::makeAsset("vid-c", orvu::Meta_TechOptions::fps, {}));
  EXPECT_FALSE(fs::exists(bookmarked));
  EXPECT_FALSE(hasBookmark("vid-c"));
  // The streamed text is evaluated only when the check fails, so `front()` is never called on an
  // empty list.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(DownloadLeftoversTest, StartRemovesTemporaryFilesOfInterruptedWrites) {
  auto documents = home.path() / "Documents";
  auto library = home.path() / "Library";
  auto package = withFile(downloads() / "vid-c_00000003.movpkg");
  // Without the bookmark the whole package would go at the start, and its `master.m3u8` in the
  // kept list with it.
  storeBookmark("vid-c", package);
  const std::vector<fs::path> leftovers = {
      library / "Preferences" / (".com.orvu.host.plist" + std::string(kTemporary)),
      library / "Preferences" / (".orvu.suite.plist" + std::string(kTemporary)),
      documents / ".keys" / (".k1-key" + std::string(kTemporary)),
      documents / (".metadata-store.plist" + std::string(kTemporary)),
      documents / "Posters" / (".vid-c.jpeg" + std::string(kTemporary)),
      library / "AssetDownloadSessions" / (".AAPL-Identifier.json" + std::string(kTemporary)),
      package / (".master.m3u8" + std::string(kTemporary)),
      package / "0" / (".index.m3u8" + std::string(kTemporary)),
  };
  // Near misses. `.hidden` has the leading dot but no suffix, and the `.corrupt` file lacks the
  // dot. The files in `Caches` and `.host-notes` have the full shape and still stay, so the place
  // counts too, and directly in `Documents` also the name: `.metadata-store.plist` with the same
  // suffix is removed there.
  const std::vector<fs::path> kept = {
      documents / (".host-notes" + std::string(kTemporary)),  // the host's, not the library's
      documents / "host.txt",
      documents / ".keys" / "k1-key",
      library / "Preferences" / "com.orvu.host.plist.corrupt",
      library / "Preferences" / ".hidden",
      library / "Caches" / (".cached" + std::string(kTemporary)),
      package / "master.m3u8",
  };
  // Both lists are written before `shared()` is called below, since the clearing happens as the
  // manager starts.
  for (const auto& path : leftovers) writeFile(path);
  for (const auto& path : kept) writeFile(path);

  ASSERT_TRUE(sessionEmpties(orvu::AssetPersistenceManager::shared()->assetDownloadURLSession()));
  for (const auto& path : leftovers) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

}  // namespace
