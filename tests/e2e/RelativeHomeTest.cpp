// A host that names its home relative to its working folder downloads,
// plays offline, lists and deletes as with an absolute one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "OrvuFramework/Core/DownloadInfoFilter.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using testsupport::VideoService;
using State = orvu::OrvuAsset::DownloadState;

class RelativeHomeRoadTest : public e2e::RoadTest {
 protected:
  void SetUp() override {
    relative.emplace(home, "relhome/home");
    RoadTest::SetUp();
  }
  void TearDown() override {
    RoadTest::TearDown();
    relative.reset();
  }
  std::optional<testsupport::RelativeHome> relative;
};

TEST_F(RelativeHomeRoadTest, DownloadsPlaysListsAndDeletesWithAbsolutePaths) {
  ASSERT_TRUE(walk("download-offline"));
  std::vector<orvu::DownloadInfo> list;
  // The poster is written in the background after the download's end.
  ASSERT_TRUE(testsupport::pumpMainUntil([&] {
    list = orvu::Lumeno::getListOfDownloads(
        orvu::DownloadInfoFilter(std::nullopt, {State::downloaded}));
    return list.size() == 1 && list[0].poster();
  }));
  const std::filesystem::path poster = *list[0].poster();
  EXPECT_TRUE(poster.is_absolute()) << poster;
  EXPECT_EQ(std::filesystem::canonical(poster.parent_path()),
            std::filesystem::canonical(relative->path() / "Documents" / "Posters"));

  // Its delete is heard and leaves no package.
  ASSERT_TRUE(walk("download-list"));
  auto notes = host->notifications();
  EXPECT_EQ(std::count(notes.begin(), notes.end(),
                       "AssetDownloadStateChangedNotification fps-demo state=\"not downloaded\""),
            1);
  EXPECT_TRUE(std::filesystem::is_empty(relative->path() / "Library" / "Downloads"));
}

}  // namespace
