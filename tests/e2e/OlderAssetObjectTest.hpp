#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/DownloadHostTest.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace e2e {

// What the host hears of a refused start of an older object, and nothing else.
inline const std::vector<std::string> kRefusal{
    "AssetDownloadFailedNotification fps-demo code=3513"};

// Two objects of the fps video: the fixture's first becomes the older one
// once a newer is built.
class OlderAssetObjectTest : public DownloadHostTest {
 protected:
  void SetUp() override {
    DownloadHostTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    observers.push_back(center->addObserver(orvu::AssetDownloadFailedNotification, nullptr, nullptr,
                                            [this](const platform::Notification&) {
                                              std::lock_guard lock(threadsMutex_);
                                              failureThreads_.push_back(std::this_thread::get_id());
                                            }));
  }

  // The fixture's asset becomes the older object; `asset` is the newer one
  // from here on, the object the fixture's readings go by.
  void buildANewerObject() {
    older = asset;
    asset = host->makeAsset(VideoService::kFpsVideo);
    ASSERT_TRUE(asset);
  }

  // The video's key is kept: downloaded once and deleted. What that download
  // asked the service for, but the certificate and the licence, is what a
  // download with the kept key asks for.
  void keepTheKey() {
    const auto mark = journalMark();
    start();
    expectEndedDownloaded();
    oneDownload = downloadRequests(mark);
    std::erase_if(oneDownload, [](const std::string& path) { return !path.starts_with("/v/"); });
    asset->deleteDownload();
    expectNotDownloaded();
    std::lock_guard lock(heardMutex);
    heard.clear();
  }

  std::size_t journalMark() const { return service.server().journal().size(); }
  // The requests of a download (the certificate, the licences, the fps
  // video's playlists, segments and caption files) since `mark`, sorted.
  std::vector<std::string> downloadRequests(std::size_t mark) const {
    std::vector<std::string> out;
    const std::string video = std::string("/v/") + VideoService::kFpsVideo + "/";
    for (const auto& request : service.server().journal(mark))
      if (request.path == "/cert" || request.path.starts_with("/licence") ||
          request.path.starts_with(video))
        out.push_back(request.path);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Every reading of the video's download, through the newer object.
  std::string readings() const {
    return "getDownloadState: " + std::string(asset->getDownloadState().rawValue()) +
           ", stored: " + std::string(asset->downloadState().rawValue()) +
           ", list: " + text(listed()) + ", packages: " + std::to_string(packages().size());
  }
  std::vector<std::string> statesHeard() {
    std::lock_guard lock(heardMutex);
    return heard;
  }
  std::vector<std::string> statesHeardSince(std::size_t mark) {
    auto states = statesHeard();
    return {states.begin() + static_cast<std::ptrdiff_t>(std::min(mark, states.size())),
            states.end()};
  }
  // The requests among `sorted` made more than once.
  static std::vector<std::string> repeated(const std::vector<std::string>& sorted) {
    std::vector<std::string> out;
    for (auto at = sorted.begin(); (at = std::adjacent_find(at, sorted.end())) != sorted.end();
         at = std::upper_bound(at, sorted.end(), *at))
      out.push_back(*at);
    return out;
  }

  // The older object's start: by its return the host heard the one refusal,
  // on this thread, and nothing else; no reading of the video's download
  // changed.
  void startTheOlderObject() {
    const auto notesBefore = host->notifications().size();
    const auto statesBefore = statesHeard();
    const auto readingsBefore = readings();
    journalAtOlderStart = journalMark();
    std::size_t threadsBefore = 0;
    {
      std::lock_guard lock(threadsMutex_);
      threadsBefore = failureThreads_.size();
    }
    older->startDownload(orvu::Token{kToken});
    const auto notes = host->notifications();
    EXPECT_EQ(std::vector<std::string>(notes.begin() + static_cast<std::ptrdiff_t>(notesBefore),
                                       notes.end()),
              kRefusal)
        << "what the host heard by the start's return";
    {
      std::lock_guard lock(threadsMutex_);
      EXPECT_EQ(std::vector<std::thread::id>(
                    failureThreads_.begin() + static_cast<std::ptrdiff_t>(threadsBefore),
                    failureThreads_.end()),
                std::vector<std::thread::id>{std::this_thread::get_id()})
          << "the failure was posted on the caller's thread";
    }
    EXPECT_EQ(statesHeard(), statesBefore);
    EXPECT_EQ(readings(), readingsBefore);
  }

  // The service has been quiet for a moment, and no task is left running.
  void waitUntilQuiet() {
    host->waitUntilServiceQuiet();
    EXPECT_TRUE(testsupport::pumpMainUntil([] { return !taskMade(); }));
    testsupport::pumpMain();
  }

  // Over the whole case: the one refusal, heard once; no other failure.
  void expectOneRefusalHeard() {
    std::size_t failureNotes = 0;
    for (const auto& note : host->notifications())
      failureNotes += note.starts_with("AssetDownloadFailedNotification");
    EXPECT_EQ(failureNotes, 1U);
    // Posted before the start returned: the main queue has long had it.
    EXPECT_EQ(failures, std::vector<std::int64_t>{3513});
  }

  std::shared_ptr<orvu::OrvuAsset> older;
  // The service's journal as the older object's last start began.
  std::size_t journalAtOlderStart = 0;
  // What a download with the kept key asks the service for, sorted.
  std::vector<std::string> oneDownload;

 private:
  std::mutex threadsMutex_;
  std::vector<std::thread::id> failureThreads_;  // guarded by threadsMutex_
};

}  // namespace e2e
