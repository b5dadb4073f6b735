#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "OrvuFramework/Streaming/AssetDownloadNotifications.hpp"
#include "Platform/Foundation/Home.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using State = orvu::OrvuAsset::DownloadState;
using testsupport::pumpMainUntil;
using testsupport::VideoService;
constexpr const char* kToken = "token-shared-key";

// Two videos whose playlists name one content key, downloaded by a host that
// starts them back to back, with no key kept yet. The parameter says which
// starts first.
class SharedKeyDownloadTest
    : public e2e::RoadTest,
      public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
 protected:
  struct Heard {
    std::string name;  // "state", "progress" or "failed"
    std::string videoId;
    std::string value;  // the state, or the failure's code
  };

  void SetUp() override {
    RoadTest::SetUp();
    service.expectCredentials(
        {testsupport::LicenceProtocolExpectation::CredentialForm::token, kToken, std::nullopt});
    first = host->makeAsset(GetParam().first);
    second = host->makeAsset(GetParam().second);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->keyIds(), second->keyIds());
    listen(orvu::AssetDownloadStateChangedNotification, "state", "AssetId",
           "AssetDownloadStateKey");
    listen(orvu::AssetDownloadProgressNotification, "progress", "AssetId", nullptr);
    listen(orvu::AssetDownloadFailedNotification, "failed", "AssetVideoId", "ErrorCode");
  }
  void TearDown() override {
    for (const auto& observer : observers) center->removeObserver(observer);
    RoadTest::TearDown();
  }

  void listen(const char* notification, const char* name, const char* idKey, const char* valueKey) {
    observers.push_back(center->addObserver(
        notification, nullptr, nullptr,
        [this, name, idKey, valueKey](const platform::Notification& note) {
          Heard entry{name,
                      platform::userInfoValue<std::string>(note.userInfo, idKey).value_or("?"), ""};
          if (valueKey) {
            if (auto text = platform::userInfoValue<std::string>(note.userInfo, valueKey))
              entry.value = *text;
            else if (auto code = platform::userInfoValue<std::int64_t>(note.userInfo, valueKey))
              entry.value = std::to_string(*code);
          }
          std::lock_guard lock(heardMutex);
          heard.push_back(std::move(entry));
        }));
  }

  // What the host heard of `videoId` under `name`, in order.
  std::vector<std::string> heardOf(const std::string& videoId, const std::string& name) {
    std::lock_guard lock(heardMutex);
    std::vector<std::string> out;
    for (const auto& entry : heard)
      if (entry.videoId == videoId && entry.name == name) out.push_back(entry.value);
    return out;
  }
  std::string heardText() {
    std::lock_guard lock(heardMutex);
    std::string out;
    for (const auto& entry : heard)
      if (entry.name != "progress")
        out += entry.videoId + " " + entry.name + " " + entry.value + "; ";
    return out;
  }

  // Each video's status in the download list; "left out" when not listed.
  std::vector<std::string> listed() const {
    auto list = orvu::Lumeno::getListOfDownloads(
        orvu::DownloadInfoFilter(std::vector<std::string>{first->videoId(), second->videoId()},
                                 {State::downloaded, State::downloading, State::paused}));
    std::vector<std::string> out;
    for (const auto& asset : {first, second}) {
      auto found = std::find_if(list.begin(), list.end(), [&](const orvu::DownloadInfo& entry) {
        return entry.mediaInfo().videoId() == asset->videoId();
      });
      out.push_back(found == list.end() ? "left out"
                                        : std::string(State(found->status()).rawValue()));
    }
    return out;
  }

  // The packages in Library/Downloads, by the video their name begins with.
  static std::vector<std::string> packageOwners() {
    std::vector<std::string> owners;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(
             platform::Home::directory() / "Library" / "Downloads", ignored)) {
      auto name = entry.path().filename().string();
      owners.push_back(name.substr(0, name.rfind('_')));
    }
    std::sort(owners.begin(), owners.end());
    return owners;
  }

  void startBoth() {
    first->startDownload(orvu::Token{kToken});
    second->startDownload(orvu::Token{kToken});
  }

  // Both downloads end as downloaded, each with a package of its own, and
  // each heard so.
  void expectBothDownloaded() {
    const std::vector<std::string> downloaded{"downloaded", "downloaded"};
    EXPECT_TRUE(pumpMainUntil([&] { return listed() == downloaded; }, std::chrono::seconds(30)))
        << "listed: " << listed()[0] << ", " << listed()[1] << "; heard: " << heardText();
    for (const auto& asset : {first, second}) {
      SCOPED_TRACE(asset->videoId());
      EXPECT_EQ(asset->getDownloadState(), State::downloaded);
      auto states = heardOf(asset->videoId(), "state");
      ASSERT_FALSE(states.empty());
      EXPECT_EQ(states.front(), "downloading");
      EXPECT_EQ(states.back(), "downloaded");
      EXPECT_FALSE(heardOf(asset->videoId(), "progress").empty());
      EXPECT_EQ(heardOf(asset->videoId(), "failed"), std::vector<std::string>{});
    }
    auto owners = std::vector<std::string>{first->videoId(), second->videoId()};
    std::sort(owners.begin(), owners.end());
    EXPECT_EQ(packageOwners(), owners);
  }

  // How the service keeps the key from the next two attempts, and how it
  // takes back what they left unused; the code each download then fails with,
  // and how many licence requests may reach the service meanwhile.
  struct KeyRefusal {
    std::function<void()> refuse;
    std::function<void()> takeBack;
    const char* code;
    std::size_t fewestLicenceRequests;
    std::size_t mostLicenceRequests;
  };

  // The key cannot be had: each download fails with the same code, heard
  // with its own id, and reads "not downloaded", with no package left.
  void expectBothFail(const KeyRefusal& refusal) {
    refusal.refuse();
    startBoth();
    for (const auto& asset : {first, second}) {
      SCOPED_TRACE(asset->videoId());
      EXPECT_TRUE(pumpMainUntil([&] { return !heardOf(asset->videoId(), "failed").empty(); },
                                std::chrono::seconds(30)))
          << "heard: " << heardText();
      EXPECT_EQ(heardOf(asset->videoId(), "failed"), std::vector<std::string>{refusal.code});
      EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
    }
    // A refused request fails both; the other start's own request goes out
    // too when it came before that failure, and is dropped with its ended
    // attempt when it came after.
    host->waitUntilServiceQuiet();
    EXPECT_GE(licenceRequests(), refusal.fewestLicenceRequests);
    EXPECT_LE(licenceRequests(), refusal.mostLicenceRequests);
    EXPECT_EQ(packageOwners(), std::vector<std::string>{});
  }

  // Once the key can be had, new starts of both are taken and end.
  void expectNewStartsEnd(const KeyRefusal& refusal) {
    refusal.takeBack();
    {
      std::lock_guard lock(heardMutex);
      heard.clear();
    }
    startBoth();
    expectBothDownloaded();
    EXPECT_LE(licenceRequests(), refusal.mostLicenceRequests + 2);
  }

  std::size_t licenceRequests() const {
    return service.licenceRequests(VideoService::kLicencePaths[0]);
  }

  std::shared_ptr<platform::NotificationCenter> center =
      platform::NotificationCenter::defaultCenter();
  std::vector<platform::NotificationCenter::Token> observers;
  std::shared_ptr<orvu::OrvuAsset> first;
  std::shared_ptr<orvu::OrvuAsset> second;
  std::mutex heardMutex;
  std::vector<Heard> heard;  // guarded by heardMutex
};

TEST_P(SharedKeyDownloadTest, BothDownloadsEndEachWithItsOwnPackage) {
  startBoth();
  expectBothDownloaded();
  // The key was asked for once per start at most; the kept key serves both.
  EXPECT_GE(licenceRequests(), 1U);
  EXPECT_LE(licenceRequests(), 2U);
  EXPECT_TRUE(host->errors().empty());
}

TEST_P(SharedKeyDownloadTest, ARefusedKeyFailsBothDownloadsAndNewStartsEnd) {
  const KeyRefusal refusal{
      [&] { service.failLicences(VideoService::kLicencePaths[0], 2, 403, 2003); },
      [&] { service.clearLicenceFailures(); }, "2003", 1, 2};
  expectBothFail(refusal);
  expectNewStartsEnd(refusal);
}

// The certificate the key's request needs cannot be had.
TEST_P(SharedKeyDownloadTest, AFailingCertificateFailsBothDownloadsAndNewStartsEnd) {
  const KeyRefusal refusal{[&] { service.failCertificates(2, 500); },
                           [&] { service.failCertificates(0, 500); }, "3307", 0, 0};
  expectBothFail(refusal);
  expectNewStartsEnd(refusal);
}

// The licence does not allow the key to be kept, so the platform refuses to
// make a persistable key of it.
TEST_P(SharedKeyDownloadTest, ALicenceThatCannotBeKeptFailsBothDownloadsAndNewStartsEnd) {
  const KeyRefusal refusal{[&] { service.allowPersistence(false); },
                           [&] { service.allowPersistence(true); }, "3515", 1, 2};
  expectBothFail(refusal);
  expectNewStartsEnd(refusal);
}

// The certificate comes empty, so the platform cannot make the key's request.
// (An answered certificate is kept, so no new start is tried here.)
TEST_P(SharedKeyDownloadTest, AnEmptyCertificateFailsBothDownloads) {
  expectBothFail({[&] { service.failCertificates(2, 200); }, [] {}, "3130", 0, 0});
}

// Only the second video downloads; the first one's object is registered and
// idle, and may be the one its key request is matched to: the download still
// asks with its own credentials and ends.
TEST_P(SharedKeyDownloadTest, ADownloadBesideAnIdleVideoOfTheSameKeyEnds) {
  second->startDownload(orvu::Token{kToken});
  EXPECT_TRUE(pumpMainUntil(
      [&] {
        return listed() == std::vector<std::string>{"left out", "downloaded"};
      },
      std::chrono::seconds(30)))
      << "heard: " << heardText();
  EXPECT_EQ(heardOf(second->videoId(), "failed"), std::vector<std::string>{});
  EXPECT_EQ(packageOwners(), std::vector<std::string>{second->videoId()});
  EXPECT_EQ(first->getDownloadState(), State::notDownloaded);
  EXPECT_EQ(licenceRequests(), 1U);
  EXPECT_TRUE(host->errors().empty());
}

// Its key refused, that download alone fails, once; the idle video hears
// nothing.
TEST_P(SharedKeyDownloadTest, ARefusedKeyBesideAnIdleVideoFailsThatDownloadAlone) {
  service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2003);
  second->startDownload(orvu::Token{kToken});
  EXPECT_TRUE(pumpMainUntil([&] { return !heardOf(second->videoId(), "failed").empty(); },
                            std::chrono::seconds(30)))
      << "heard: " << heardText();
  host->waitUntilServiceQuiet();
  testsupport::pumpMain();
  EXPECT_EQ(heardOf(second->videoId(), "failed"), std::vector<std::string>{"2003"});
  EXPECT_EQ(heardOf(first->videoId(), "failed"), std::vector<std::string>{});
  EXPECT_EQ(heardOf(first->videoId(), "state"), std::vector<std::string>{});
  EXPECT_EQ(listed(), (std::vector<std::string>{"left out", "left out"}));
  EXPECT_EQ(second->getDownloadState(), State::notDownloaded);
  EXPECT_EQ(packageOwners(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SharedKeyDownloadTest,
    ::testing::Values(std::pair{VideoService::kFpsVideo, VideoService::kFpsTwinVideo},
                      std::pair{VideoService::kFpsTwinVideo, VideoService::kFpsVideo}),
    [](const auto& info) {
      return std::string(info.param.first == std::string(VideoService::kFpsVideo) ? "DemoFirst"
                                                                                  : "TwinFirst");
    });

}  // namespace
