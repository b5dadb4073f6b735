// A key request is answered for the object whose play or download raised it,
// whatever other objects name the same key: two videos whose playlists name
// one content key (the service's fps video and its twin) each play online and
// from their own copy with an object of the other built, dropped or playing,
// in both id orders; a download's licence keeps its watermark definitions
// under its own video; and an older object of a video plays the whole copy
// the newer object downloaded.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "OrvuFramework/Core/MetadataStorageManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"
#include "tests/e2e/DownloadHostTest.hpp"
#include "tests/e2e/RoadTest.hpp"

namespace {

using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using testsupport::VideoService;

constexpr const char* kSharedKeyToken = "token-shared-key-play";
constexpr double kReadyBoundSeconds = 20;

// When the other video's object comes to be.
enum class Other {
  builtBefore,         // built by the host before anything plays
  builtAndDropped,     // built and let go at once: only the library holds it
  builtAfterDownload,  // built once the played video's copy is there
  playedBefore,        // built and played online before the played video
};
enum class Play { online, offline };

struct SharedKeyCase {
  std::string name;
  const char* played;
  const char* other;
  Other when;
  Play play;
};

void PrintTo(const SharedKeyCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<SharedKeyCase> sharedKeyCases() {
  struct Order {
    const char* name;
    const char* played;
    const char* other;
  };
  // The twin's id sorts after the fps video's, so the first order plays the
  // video that a lookup by key among the objects would find second.
  const Order orders[] = {{"Twin", VideoService::kFpsTwinVideo, VideoService::kFpsVideo},
                          {"Fps", VideoService::kFpsVideo, VideoService::kFpsTwinVideo}};
  const std::pair<const char*, Other> others[] = {
      {"OtherBuiltBefore", Other::builtBefore},
      {"OtherDropped", Other::builtAndDropped},
      {"OtherBuiltAfterDownload", Other::builtAfterDownload},
      {"OtherPlayedBefore", Other::playedBefore}};
  std::vector<SharedKeyCase> cases;
  for (const auto& order : orders)
    for (const auto& [otherName, when] : others)
      for (Play play : {Play::online, Play::offline}) {
        if (when == Other::builtAfterDownload && play == Play::online) continue;
        cases.push_back(
            {std::string(order.name) + (play == Play::online ? "Online" : "Offline") + otherName,
             order.played, order.other, when, play});
      }
  return cases;
}

class SharedKeyPlaybackTest : public e2e::RoadTest,
                              public testing::WithParamInterface<SharedKeyCase> {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    service.expectCredentials({Form::token, kSharedKeyToken, std::nullopt});
  }

  // The other video's object, kept by the host, or built and let go.
  void buildOther() {
    const auto& c = GetParam();
    if (c.when != Other::builtAndDropped) {
      other = host->makeAsset(c.other);
      ASSERT_TRUE(other);
      return;
    }
    auto stored = orvu::MetadataStorageManager::shared()->getAllStoredMetadata();
    auto found = stored.find(c.other);
    ASSERT_NE(found, stored.end());
    ASSERT_TRUE(orvu::OrvuAssetBuilder::build(c.other, found->second));
  }

  bool readyAfter(int before) {
    return host::Host::waitFor([&] { return host->readyCount() > before; }, kReadyBoundSeconds);
  }

  std::size_t licenceRequests() const {
    return service.licenceRequests(VideoService::kLicencePaths[0]);
  }

  // The video ids the watermark store keeps definitions for.
  static std::vector<std::string> watermarkStoreIds() {
    std::vector<std::string> ids;
    if (auto marks = orvu::WaterMarkStorageManager::shared()->load())
      for (const auto& [videoId, infos] : *marks) ids.push_back(videoId);
    return ids;
  }

  std::shared_ptr<orvu::OrvuAsset> other;
};

TEST_P(SharedKeyPlaybackTest, ThePlayedObjectsKeyRequestIsAnsweredForIt) {
  const auto& c = GetParam();
  auto played = host->makeAsset(c.played);
  ASSERT_TRUE(played);
  if (c.when != Other::builtAfterDownload) buildOther();
  ASSERT_FALSE(HasFatalFailure());

  if (c.play == Play::offline) {
    played->startDownload(orvu::Token{kSharedKeyToken});
    ASSERT_TRUE(host::waitUntilListedDownloaded()) << "the played video's download did not end";
    // The download's licence answered the played video's request: its
    // watermark definitions are kept under that video only.
    EXPECT_EQ(watermarkStoreIds(), std::vector<std::string>{c.played});
    if (c.when == Other::builtAfterDownload) buildOther();
    ASSERT_FALSE(HasFatalFailure());
  }
  if (c.when == Other::playedBefore) {
    const int before = host->readyCount();
    other->playOnline(orvu::Token{kSharedKeyToken});
    ASSERT_TRUE(readyAfter(before)) << "the other video's play was never ready";
  }

  host->waitUntilServiceQuiet();
  const auto licencesBefore = licenceRequests();
  const int readyBefore = host->readyCount();
  if (c.play == Play::online)
    played->playOnline(orvu::Token{kSharedKeyToken});
  else
    played->playOffline();
  EXPECT_TRUE(readyAfter(readyBefore)) << c.played << " was never heard ready";
  EXPECT_TRUE(host->errors().empty()) << "first error: " << host->errors().front().code;
  host->waitUntilServiceQuiet();
  // Online: one licence of its own; offline: the kept key, no licence.
  EXPECT_EQ(licenceRequests(), licencesBefore + (c.play == Play::online ? 1 : 0));
  // The played object has the definitions of its licence, or those kept for
  // its video.
  auto marks = played->waterMarks();
  EXPECT_TRUE(marks && !marks->empty()) << "no watermark definitions for the played object";
  if (c.play == Play::offline) {
    EXPECT_EQ(watermarkStoreIds(), std::vector<std::string>{c.played});
  }
  EXPECT_TRUE(everyKeyRequestAnswered());
}

INSTANTIATE_TEST_SUITE_P(, SharedKeyPlaybackTest, testing::ValuesIn(sharedKeyCases()),
                         [](const testing::TestParamInfo<SharedKeyCase>& info) {
                           return info.param.name;
                         });

// Two objects of one video: the older one plays the whole copy the newer one
// downloaded, once its first "downloaded" was heard (its caption files still
// coming, or all there).
enum class CopyMoment { inItsCaptionPhase, ended };

class OlderObjectWholeCopyTest : public e2e::DownloadHostTest,
                                 public testing::WithParamInterface<CopyMoment> {};

TEST_P(OlderObjectWholeCopyTest, TheOlderObjectPlaysTheCopy) {
  auto older = asset;
  asset = host->makeAsset(VideoService::kFpsVideo);
  ASSERT_TRUE(asset);
  const bool captionPhase = GetParam() == CopyMoment::inItsCaptionPhase;
  if (captionPhase) service.delayCaptions(3);
  start();
  if (captionPhase) {
    ASSERT_TRUE(testsupport::pumpMainUntil([&] {
      std::lock_guard lock(heardMutex);
      return std::find(heard.begin(), heard.end(), "downloaded") != heard.end();
    }));
    ASSERT_TRUE(taskMade()) << "the caption phase was over before the older object's play";
  } else {
    expectEndedDownloaded();
  }

  const int readyBefore = host->readyCount();
  older->playOffline();
  EXPECT_TRUE(host::Host::waitFor([&] { return host->readyCount() > readyBefore; }, 20))
      << "the older object's play of the copy was never ready";
  EXPECT_TRUE(host->errors().empty()) << "first error: " << host->errors().front().code;
  service.delayCaptions(0);
  expectEndedDownloaded();
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
  EXPECT_TRUE(everyKeyRequestAnswered());
}

INSTANTIATE_TEST_SUITE_P(, OlderObjectWholeCopyTest,
                         testing::Values(CopyMoment::inItsCaptionPhase, CopyMoment::ended),
                         [](const testing::TestParamInfo<CopyMoment>& info) {
                           return info.param == CopyMoment::ended ? "AfterTheEnd"
                                                                  : "InTheCaptionPhase";
                         });

}  // namespace
