/*
 * Drives one download to its end on the main queue and acts from inside the notification observer,
 * so that playback and a repeated download request both land before the download's task has left
 * the manager's map. The observer stores what it saw, and the test body checks that after pumping
 * the queue. Three different tokens go to the download calls, so the credentials kept at the end
 * show which call took effect.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using e2e::RoadTest;
using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using State = orvu::OrvuAsset::DownloadState;
using testsupport::VideoService;

// A host that plays the copy as soon as it reads "downloaded", while the task
// still fetches the caption's selection, and asks for the download again.
TEST_F(RoadTest, AHostThatPlaysOnTheDownloadedNoticePlaysTheCopy) {
  auto asset = host->makeAsset(VideoService::kFpsVideo);
  ASSERT_TRUE(asset);
  service.expectCredentials({Form::token, "token-download", std::nullopt});
  auto manager = orvu::AssetPersistenceManager::shared();
  // Each stream download the manager starts has a loader of its own.
  auto loader = [&] { return asset->assetResourceLoaderDelegateForDownload(); };

  // The defaults differ from the values expected below, so a field that was never filled in fails
  // its check.
  struct OnNotice {
    bool taskRunning = false;
    State stored = State::notDownloaded;
    State reported = State::notDownloaded;
  };
  std::optional<OnNotice> onNotice;
  auto center = platform::NotificationCenter::defaultCenter();
  auto token = center->addObserver("AssetDownloadStateChangedNotification", nullptr, nullptr,
                                   [&](const platform::Notification& notification) {
                                     auto state = platform::userInfoValue<std::string>(
                                         notification.userInfo, "AssetDownloadStateKey");
                                     // The filled optional doubles as a once-only guard: a later
                                     // "downloaded" notice starts neither playback nor another
                                     // download.
                                     if (onNotice || state != "downloaded") return;
                                     OnNotice seen;
                                     // Sampled before playback starts, so it tells whether the
                                     // task was still listed when the notice arrived.
                                     seen.taskRunning = !manager->activeDownloadsMap().empty();
                                     asset->playOffline();
                                     seen.stored = asset->downloadState();
                                     seen.reported = asset->getDownloadState();
                                     asset->startDownload(orvu::Token{"token-again"});
                                     // Set last, because the wait below ends as soon as this holds
                                     // a value.
                                     onNotice = seen;
                                   });

  asset->startDownload(orvu::Token{"token-download"});
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return loader() != nullptr; }));
  // Kept for the comparison at the end, where a different loader would mean that another stream
  // download had started.
  const auto first = loader();
  asset->startDownload(orvu::Token{"token-while-running"});  // refused: it is downloading

  ASSERT_TRUE(
      testsupport::pumpMainUntil([&] { return onNotice.has_value(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(onNotice->taskRunning);
  EXPECT_EQ(onNotice->stored, State::downloaded);
  EXPECT_EQ(onNotice->reported, State::downloaded);
  // Readiness comes from the offline playback and the empty map from the task's end; the final
  // checks need both.
  ASSERT_TRUE(testsupport::pumpMainUntil(
      [&] { return host->readyCount() > 0 && manager->activeDownloadsMap().empty(); },
      std::chrono::seconds(30)));
  center->removeObserver(token);

  EXPECT_TRUE(host->errors().empty());
  EXPECT_EQ(loader(), first);  // no second download beside the first
  EXPECT_EQ(asset->offlineCredentials()->token, "token-download");
  EXPECT_EQ(asset->downloadState(), State::downloaded);
  auto local = manager->localAsset(VideoService::kFpsVideo);
  ASSERT_TRUE(local);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(local->url().path()) / "master.m3u8"));
  // One persistable licence; the offline copy needed none.
  EXPECT_EQ(postsButAnalytics(), std::vector<std::string>{VideoService::kLicencePaths[0]});
}

}  // namespace
