// Playbacks of a video while its download runs: each fails on its own, to
// the playback delegate, and the download ends as if they had not been tried.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using e2e::RoadTest;
using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using State = orvu::OrvuAsset::DownloadState;
using testsupport::VideoService;

// The download's end as the host sees it, and what it left.
void expectTheDownloadEndedWhole(const host::Host& host) {
  auto notes = host.notifications();
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                          [](const std::string& note) {
                            return note.starts_with("AssetDownloadFailedNotification");
                          }),
            0);
  auto local = orvu::AssetPersistenceManager::shared()->localAsset(VideoService::kFpsVideo);
  ASSERT_TRUE(local);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(local->url().path()) / "master.m3u8"));
  // One package: no second download ran beside the first.
  std::size_t packages = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(platform::Home::directory() / "Library" / "Downloads"))
    ++packages;
  EXPECT_EQ(packages, 1U);
}

TEST_F(RoadTest, PlaybacksDuringADownloadFailAloneAndTheDownloadEnds) {
  ASSERT_TRUE(walk("playback-during-download"));
  expectTheDownloadEndedWhole(*host);
  // The download's persistable licence, then the refused online one.
  EXPECT_EQ(postsButAnalytics(), (std::vector<std::string>{VideoService::kLicencePaths[0],
                                                           VideoService::kLicencePaths[0]}));
}

// The host plays the video online through a second asset object of it.
TEST_F(RoadTest, ARefusedPlaybackOfAnotherAssetOfTheVideoLeavesTheDownloadAlone) {
  auto downloading = host->makeAsset(VideoService::kFpsVideo);
  ASSERT_TRUE(downloading);
  service.expectCredentials({Form::token, "token-download", std::nullopt});
  service.holdSegments();
  downloading->startDownload(orvu::Token{"token-download"});
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return service.segmentRequests() > 0; }));

  auto playing = host->makeAsset(VideoService::kFpsVideo);
  ASSERT_TRUE(playing);
  service.expectCredentials({Form::token, "token-refused", std::nullopt});
  service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2003);
  playing->playOnline(orvu::Token{"token-refused"});
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return !host->errors().empty(); }));
  EXPECT_EQ(host->errors().front().code, 2003);
  EXPECT_EQ(downloading->getDownloadState(), State::downloading);

  service.releaseSegments();
  auto manager = orvu::AssetPersistenceManager::shared();
  ASSERT_TRUE(testsupport::pumpMainUntil(
      [&] {
        return manager->activeDownloadsMap().empty() &&
               downloading->getDownloadState() == State::downloaded;
      },
      std::chrono::seconds(30)));
  expectTheDownloadEndedWhole(*host);
  EXPECT_EQ(host->errors().size(), 1U);
}

}  // namespace
