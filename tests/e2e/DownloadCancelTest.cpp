// A host's cancel after its download has ended: the video is no longer
// downloaded, by every reading, and nothing of its copy is left.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"
#include "tests/e2e/DownloadHostTest.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::pumpMainUntil;

class DownloadCancelTest : public e2e::DownloadHostTest {
 protected:
  // What a download leaves beside its copy, which a cancel keeps.
  static fs::path keysFolder() { return platform::Home::documents() / ".keys"; }
  static fs::path poster() {
    return platform::Home::documents() / "Posters" /
           (std::string(VideoService::kFpsVideo) + ".jpeg");
  }
};

TEST_F(DownloadCancelTest, ACancelAfterTheEndTakesTheCopyAwayAndANewStartDownloadsOnce) {
  start();
  expectEndedDownloaded();
  ASSERT_TRUE(pumpMainUntil([] { return fs::exists(poster()); }));
  ASSERT_FALSE(fs::is_empty(keysFolder()));
  heard.clear();

  asset->cancelDownload();
  // Nothing to hear, as for every cancel; every reading agrees at once and
  // from the main queue's next turn on.
  EXPECT_EQ(heard, std::vector<std::string>{});
  expectNotDownloaded();
  testsupport::pumpMain();
  expectNotDownloaded();
  EXPECT_EQ(heard, std::vector<std::string>{});
  EXPECT_EQ(asset->downloadState(), State::notDownloaded);
  EXPECT_FALSE(orvu::AssetPersistenceManager::shared()->localAsset(VideoService::kFpsVideo));
  // The key, the poster and the watermark definitions stay.
  EXPECT_FALSE(fs::is_empty(keysFolder()));
  EXPECT_TRUE(fs::exists(poster()));
  auto marks = orvu::WaterMarkStorageManager::shared()->load();
  EXPECT_TRUE(marks && marks->count(VideoService::kFpsVideo));

  // A new start downloads once, with the kept key; a delete then leaves nothing.
  const auto licences = service.licenceRequests(VideoService::kLicencePaths[0]);
  start();
  expectEndedDownloaded();
  EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "downloaded"}));
  EXPECT_EQ(service.licenceRequests(VideoService::kLicencePaths[0]), licences);
  asset->deleteDownload();
  expectNotDownloaded();
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
}

}  // namespace
