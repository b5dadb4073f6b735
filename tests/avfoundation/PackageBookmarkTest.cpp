/*
 * Checks how file bookmarks resolve while their target stands, after it was replaced and after it
 * was removed, and how package and segment file names are formed. The fixture creates the package
 * folder before each test. A bookmark can only be made while its target exists, so tests take it
 * first and change the disk afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/AVFoundation/DownloadPackage.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/URL.hpp"
#include "tests/support/TempHome.hpp"

using namespace platform;
namespace fs = std::filesystem;

class PackageBookmark : public testsupport::TempHomeTest {
 protected:
  fs::path package = home.path() / "vid_0a1b2c3d.movpkg";
  void SetUp() override { fs::create_directories(package / "0"); }
  Data bookmark() {
    auto data = URL::fileURLWithPath(package.string(), true).bookmarkData();
    // A failure is recorded but does not stop the test; the caller then goes on with empty data,
    // which does not resolve.
    EXPECT_TRUE(data);
    return data.value_or(Data{});
  }
};

TEST_F(PackageBookmark, ResolvesToTheFolderWhileItStands) {
  Data data = bookmark();
  // Starts with the opposite of the expected value, so the check also proves that the call writes
  // it.
  bool stale = true;
  auto url = URL::resolvingBookmarkData(data, stale);
  ASSERT_TRUE(url);
  EXPECT_FALSE(stale);
  EXPECT_TRUE(url->hasDirectoryPath());
  // An empty component is joined on both sides, so a trailing slash on either makes no difference.
  EXPECT_EQ(fs::path(url->path()) / "", package / "");

  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is bookmarked.
  std::ofstream(home.path() / "file.bin") << "x";
  auto file = URL::fileURLWithPath((home.path() / "file.bin").string()).bookmarkData();
  ASSERT_TRUE(file);
  url = URL::resolvingBookmarkData(*file, stale);
  ASSERT_TRUE(url);
  EXPECT_FALSE(url->hasDirectoryPath());
}

TEST_F(PackageBookmark, AnotherFolderAtThePathIsStale) {
  Data data = bookmark();
  // The replacement exists before the original goes, so it cannot reuse its inode.
  fs::path replacement = home.path() / "replacement";
  fs::create_directory(replacement);
  // The old folder has to go first: it holds the folder "0", and a rename onto a directory that is
  // not empty fails.
  fs::remove_all(package);
  fs::rename(replacement, package);
  bool stale = false;
  auto url = URL::resolvingBookmarkData(data, stale);
  // Stale is not a failure: the URL still comes back, and the flag tells the caller that another
  // item now stands at the path.
  ASSERT_TRUE(url);
  EXPECT_TRUE(stale);
}

TEST_F(PackageBookmark, FailsWhenNothingIsThereOrTheDataIsNoBookmark) {
  Data data = bookmark();
  fs::remove_all(package);
  struct Case {
    const char* name;
    Data data;
    long code;
  };
  const Case cases[] = {
      {"removed package", data, NSFileNoSuchFileError},
      {"not JSON", dataFromString("\x01garbage"), 259},
      {"no inode", dataFromString(R"({"path":"/tmp","device":1})"), 259},
      {"empty", Data{}, 259},
      // Such paths name another item than the one a path check would see.
      {"relative path", dataFromString(R"({"path":".","device":1,"inode":2})"), 259},
      {"path holding NUL", dataFromString(R"({"path":"/tmp\u0000/x","device":1,"inode":2})"), 259},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set to true so that a failed call must reset it; a caller never sees a stale flag without a
    // URL.
    bool stale = true;
    Error error;
    EXPECT_FALSE(URL::resolvingBookmarkData(c.data, stale, &error));
    EXPECT_FALSE(stale);
    EXPECT_EQ(error.domain, NSCocoaErrorDomain);
    EXPECT_EQ(error.code, c.code);
  }
  Error error;
  EXPECT_FALSE(URL::fileURLWithPath(package.string(), true).bookmarkData(&error));
  // Making a bookmark of a missing item gives a read error, a different code from resolving one
  // whose target was removed.
  EXPECT_EQ(error.code, NSFileReadNoSuchFileError);
  EXPECT_FALSE(URL::string("https://h/x.movpkg")->bookmarkData());
}

TEST(DownloadPackageNames, TitlesBecomeOneSafeFileNameComponent) {
  struct Case {
    const char* title;
    const char* stem;
  };
  // A leading dot and each slash, backslash, percent sign or newline become an underscore; later
  // dots stay. So "../../etc" turns into "_._.._etc", and an empty title gets a default.
  const Case cases[] = {
      {"vid-1", "vid-1"},     {"../../etc", "_._.._etc"}, {"a\\b%2Fc", "a_b_2Fc"},
      {".hidden", "_hidden"}, {"", "download"},           {"line\nbreak", "line_break"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    auto path = avinternal::newPackagePath("/downloads", c.title);
    EXPECT_EQ(path.parent_path(), "/downloads");
    std::string name = path.filename().string();
    // The last 16 characters are the part added to the title: 9 that tell packages apart and the 7
    // of ".movpkg".
    EXPECT_EQ(name.substr(0, name.size() - 16), c.stem);
    EXPECT_EQ(name.substr(name.size() - 7), ".movpkg");
  }
  // The same title twice must give two paths, so a second download cannot land in the first one's
  // folder.
  EXPECT_NE(avinternal::newPackagePath("/d", "t"), avinternal::newPackagePath("/d", "t"));
  // The extension comes from the URL's path without its query. With none, or with one that holds
  // an escaped slash, it falls back to .bin, so the name stays a single component.
  EXPECT_EQ(avinternal::localFileName(*URL::string("https://h/seg.ts?x=1"), "3"), "3.ts");
  EXPECT_EQ(avinternal::localFileName(*URL::string("https://h/seg"), "3"), "3.bin");
  EXPECT_EQ(avinternal::localFileName(*URL::string("https://h/seg.a%2Fb"), "3"), "3.bin");
}
