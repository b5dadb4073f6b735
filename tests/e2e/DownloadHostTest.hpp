#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Home.hpp"
#include "tests/e2e/RoadTest.hpp"
#include "tests/support/FpsVideoExtras.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace e2e {

// A host downloading the fps video: what it heard, what the download list
// says, what lies on disk.
class DownloadHostTest : public RoadTest {
 protected:
  using State = orvu::OrvuAsset::DownloadState;
  using VideoService = testsupport::VideoService;
  static constexpr const char* kToken = "token-pause";

  void SetUp() override {
    RoadTest::SetUp();
    asset = host->makeAsset(VideoService::kFpsVideo);
    ASSERT_TRUE(asset);
    service.expectCredentials(
        {testsupport::LicenceProtocolExpectation::CredentialForm::token, kToken, std::nullopt});
    // A state is heard on the thread that announces it: the caller's for what
    // a host call announces, the main thread's for the download's own events.
    observers.push_back(center->addObserver(
        orvu::AssetDownloadStateChangedNotification, nullptr, nullptr,
        [this](const platform::Notification& notification) {
          auto state =
              platform::userInfoValue<std::string>(notification.userInfo, "AssetDownloadStateKey");
          const std::string heardState = state.value_or("?");
          {
            std::lock_guard lock(heardMutex);
            heard.push_back(heardState);
          }
          // Outside the lock: a host may call the library from here.
          if (onState) onState(heardState);
        }));
    observers.push_back(center->addObserver(
        orvu::AssetDownloadProgressNotification, nullptr, nullptr,
        [this](const platform::Notification& notification) {
          auto fraction =
              platform::userInfoValue<double>(notification.userInfo, "AssetPercentDownloadedKey");
          if (onProgress && fraction) onProgress(*fraction);
        }));
    observers.push_back(center->addObserver(orvu::AssetDownloadFailedNotification, nullptr, nullptr,
                                            [this](const platform::Notification& notification) {
                                              // Posted on a thread of the library for a failed
                                              // licence request.
                                              auto code = platform::userInfoValue<std::int64_t>(
                                                  notification.userInfo, "ErrorCode");
                                              platform::DispatchQueue::main()->async([this, code] {
                                                failures.push_back(code.value_or(0));
                                              });
                                            }));
  }
  void TearDown() override {
    for (const auto& observer : observers) center->removeObserver(observer);
    RoadTest::TearDown();
  }

  void start() { asset->startDownload(orvu::Token{kToken}); }

  // The video's entry in the list asked for all three states; none when it
  // is left out.
  std::optional<State> listed() const {
    auto list = orvu::Lumeno::getListOfDownloads(
        orvu::DownloadInfoFilter(std::vector<std::string>{VideoService::kFpsVideo},
                                 {State::downloaded, State::downloading, State::paused}));
    if (list.empty()) return std::nullopt;
    return list.front().status();
  }
  static std::string text(std::optional<State> state) {
    return state ? std::string(state->rawValue()) : "left out";
  }

  // What Library/Downloads holds.
  static std::vector<std::filesystem::path> packages() {
    std::vector<std::filesystem::path> out;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(
             platform::Home::directory() / "Library" / "Downloads", ignored))
      out.push_back(entry.path());
    return out;
  }

  // The host's signs of a download's end: the list shows the video as
  // downloaded, and the caption files are in its one package; the playback
  // delegate heard the errors with `errorCodes`, if any.
  void expectEndedDownloaded(const std::vector<std::int64_t>& errorCodes = {}) const {
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return listed() == State::downloaded; }))
        << "listed: " << text(listed());
    EXPECT_EQ(asset->getDownloadState(), State::downloaded);
    EXPECT_EQ(captionFilesOnDisk(), testsupport::FpsVideoExtras::kCaptionTracks.size());
    EXPECT_EQ(packages().size(), 1U);
    std::vector<std::int64_t> codes;
    for (const auto& error : host->errors()) codes.push_back(error.code);
    EXPECT_EQ(codes, errorCodes);
  }

  // Nothing of the download is left, and every reading says so.
  void expectNotDownloaded() const {
    EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
    EXPECT_EQ(text(listed()), "left out");
    EXPECT_EQ(packages(), std::vector<std::filesystem::path>{});
  }

  // How many of the caption files lie, whole, in the downloaded packages.
  static std::size_t captionFilesOnDisk() {
    std::vector<std::string> contents;
    std::error_code ignored;
    auto downloads = platform::Home::directory() / "Library" / "Downloads";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(downloads, ignored)) {
      if (!entry.is_regular_file(ignored)) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t found = 0;
    for (const auto& track : testsupport::FpsVideoExtras::kCaptionTracks)
      found += std::count(contents.begin(), contents.end(), track.webVtt) > 0;
    return found;
  }

  std::size_t captionRequests() const {
    std::size_t count = 0;
    for (const auto& track : testsupport::FpsVideoExtras::kCaptionTracks)
      count += service.server().requestCount(
          testsupport::FpsVideoExtras::captionPath(VideoService::kFpsVideo, track));
    return count;
  }

  // Whether the download's task has been made (it exists from the key's
  // arrival to its end).
  static bool taskMade() {
    return !orvu::AssetPersistenceManager::shared()->activeDownloadsMap().empty();
  }

  std::shared_ptr<platform::NotificationCenter> center =
      platform::NotificationCenter::defaultCenter();
  std::vector<platform::NotificationCenter::Token> observers;
  std::shared_ptr<orvu::OrvuAsset> asset;
  std::vector<std::string> heard;      // the states, in order
  std::vector<std::int64_t> failures;  // the failures' codes, in order (main queue)
  std::function<void(const std::string&)> onState;
  std::function<void(double)> onProgress;
  // Guards `heard` while states come on several threads; a test reads it
  // once they are quiet.
  std::mutex heardMutex;
};

}  // namespace e2e
