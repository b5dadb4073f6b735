/*
 * Runs the home lookup and the file manager against real files in a temporary home. The home tests
 * change environment variables and the working folder, which belong to the whole process, and
 * check which setting wins and how its path is cleaned up. The file tests work as sequences in
 * which a step relies on what the steps before it left on disk. Failures are checked through the
 * result and through a FileError with an errno code and a message.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "tests/support/TempHome.hpp"

using platform::FileError;
using platform::FileManager;
using platform::Home;

namespace {
std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}
}  // namespace

class FileManagerTest : public testsupport::TempHomeTest {
 protected:
  FileManager& files = FileManager::defaultManager();
};

// Settings are taken away one at a time, strongest first. An empty ORVU_HOME counts as not set,
// and without any usable setting the result is an empty path.
TEST_F(FileManagerTest, HomeFollowsOrvuHomeThenXdgThenHome) {
  EXPECT_EQ(Home::directory(), home.path());
  EXPECT_EQ(Home::documents(), home.path() / "Documents");
  EXPECT_EQ(Home::caches(), home.path() / "Library/Caches");
  EXPECT_EQ(Home::preferences(), home.path() / "Library/Preferences");

  ::setenv("ORVU_HOME", "", 1);
  ::setenv("XDG_DATA_HOME", "/data/x", 1);
  EXPECT_EQ(Home::directory(), "/data/x/orvu-home");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::setenv("HOME", "/home/u", 1);
  // XDG_DATA_HOME is still set here, but a relative value is passed over and HOME decides.
  EXPECT_EQ(Home::directory(), "/home/u/.local/share/orvu-home");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  EXPECT_TRUE(Home::directory().empty());
  // The subfolder has to be empty too; a bare "Library/Preferences" would point into the working
  // folder.
  EXPECT_TRUE(Home::preferences().empty());
}

TEST_F(FileManagerTest, ARelativeOrvuHomeIsMadeAbsoluteOnceAgainstTheWorkingFolder) {
  testsupport::RelativeHome relative(home, "rel/home");
  // Canonical form resolves symbolic links, so the comparison also holds where the temporary
  // folder is reached through one.
  const auto expected = std::filesystem::canonical(relative.path());
  // This call has to come before the working folder changes, because the first lookup is what
  // fixes the absolute path.
  EXPECT_EQ(Home::directory(), expected);
  EXPECT_EQ(Home::documents(), expected / "Documents");
  // The working folder moves later: the home stays where it was first found.
  std::filesystem::create_directories(home.path() / "elsewhere");
  std::filesystem::current_path(home.path() / "elsewhere");
  EXPECT_EQ(Home::directory(), expected);
  EXPECT_EQ(Home::preferences(), expected / "Library/Preferences");
}

// The home is the plain absolute path a host would write for it, so paths
// built on it compare equal to the host's own.
TEST_F(FileManagerTest, AnOrvuHomeIsMadeLexicallyNormal) {
  const auto folder = std::filesystem::canonical(home.path());
  const struct {
    const char* value;
    std::filesystem::path expected;
  } cases[] = {
      // Relative: against the working folder, the fixture's home.
      {"./h", folder / "h"},
      {"a/../b", folder / "b"},
      {"h/", folder / "h"},
      {"c//d/./", folder / "c" / "d"},
      // Absolute: named only, never made.
      {"/x/a/../h", "/x/h"},
      {"/x/./h/", "/x/h"},
      {"/x//h", "/x/h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The fixture puts ORVU_HOME back afterwards.
    std::optional<testsupport::RelativeHome> relative;
    // Only relative values need the helper. The optional ends with each pass, so one case's helper
    // is gone before the next is made.
    if (std::filesystem::path(c.value).is_absolute())
      platform::ProcessInfo::setEnvironment("ORVU_HOME", std::string(c.value));
    else
      relative.emplace(home, c.value);
    // Strings are compared because path equality works by element and would take "/x//h" and
    // "/x/h" as equal.
    EXPECT_EQ(Home::directory().string(), c.expected.string());
    EXPECT_EQ(Home::documents().string(), (c.expected / "Documents").string());
  }
}

TEST_F(FileManagerTest, DirectoriesFilesListingMoveAndRemove) {
  auto dir = home.path() / "Library/Caches/a/b";
  FileError error;
  // Without the flag for intermediate folders, the missing parents make the call fail.
  EXPECT_FALSE(files.createDirectory(dir, false, &error));
  EXPECT_EQ(error.code, ENOENT);
  ASSERT_TRUE(files.createDirectory(dir, true));
  EXPECT_TRUE(files.createDirectory(dir, true));  // already there
  bool isDirectory = false;
  EXPECT_TRUE(files.fileExists(dir, isDirectory));
  EXPECT_TRUE(isDirectory);

  ASSERT_TRUE(files.write(dir / "one", bytes("1")));
  ASSERT_TRUE(files.writeAtomically(dir / "two", bytes("22")));
  EXPECT_FALSE(files.createDirectory(dir / "one", true, &error));  // a file is in the way
  EXPECT_TRUE(files.fileExists(dir / "one", isDirectory));
  EXPECT_FALSE(isDirectory);
  EXPECT_EQ(files.attributesOfItem(dir / "two")->size, 2u);
  // The listing holds bare names, and the comparison is sensitive to their order.
  EXPECT_EQ(files.contentsOfDirectory(dir), (std::vector<std::string>{"one", "two"}));

  // A refused move must also leave its source in place: the next move takes "one" from there.
  EXPECT_FALSE(files.moveItem(dir / "one", dir / "two", &error));  // no silent overwrite
  EXPECT_EQ(error.code, EEXIST);
  ASSERT_TRUE(files.moveItem(dir / "one", dir / "three"));
  EXPECT_EQ(files.contents(dir / "three"), bytes("1"));
  EXPECT_FALSE(files.fileExists(dir / "one"));

  // Removing the top folder takes its contents along, so the calls below all meet paths that no
  // longer exist.
  ASSERT_TRUE(files.removeItem(home.path() / "Library"));
  EXPECT_FALSE(files.fileExists(dir));
  EXPECT_FALSE(files.removeItem(dir, &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(files.contentsOfDirectory(dir, &error));
  EXPECT_FALSE(files.contents(dir / "three", &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_NE(error.message.find("three"), std::string::npos);
  EXPECT_FALSE(files.attributesOfItem(dir));
}

TEST_F(FileManagerTest, AtomicWriteAndReplaceLeaveNoTemporaryFiles) {
  auto target = home.path() / "store.plist";
  ASSERT_TRUE(files.writeAtomically(target, bytes("old")));
  ASSERT_TRUE(files.writeAtomically(target, bytes("new contents")));
  EXPECT_EQ(files.contents(target), bytes("new contents"));
  ASSERT_TRUE(files.write(home.path() / "next", bytes("replacement")));
  ASSERT_TRUE(files.replaceItem(target, home.path() / "next"));
  EXPECT_EQ(files.contents(target), bytes("replacement"));
  // A leftover temporary file would show up here as an extra name. "next" must be gone as well,
  // since replacing moves it over the target.
  EXPECT_EQ(files.contentsOfDirectory(home.path()), (std::vector<std::string>{"store.plist"}));

  FileError error;
  // A directory where the file should go: the write fails and cleans up.
  ASSERT_TRUE(files.createDirectory(home.path() / "dir", false));
  EXPECT_FALSE(files.writeAtomically(home.path() / "dir", bytes("x"), &error));
  EXPECT_NE(error.code, 0);
  // An atomic write does not create a missing parent folder.
  EXPECT_FALSE(files.writeAtomically(home.path() / "missing/file", bytes("x"), &error));
  EXPECT_EQ(error.code, ENOENT);
  EXPECT_FALSE(files.contents(home.path() / "dir", &error));
  EXPECT_EQ(error.code, EISDIR);
  // The same listing again, now after the failed writes: only the folder made above has been
  // added.
  EXPECT_EQ(files.contentsOfDirectory(home.path()),
            (std::vector<std::string>{"dir", "store.plist"}));
}
