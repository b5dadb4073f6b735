// A second asset object built for a video takes the older one's place: the
// older object's download start is refused at once, on the caller's thread,
// with 3513 and nothing else, whatever the newer object's download is doing
// and whatever is kept of the video; its online play fails with 3513 to the
// playback delegate, without a licence request; its offline play while the
// newer object's download runs or is paused fails with 3512 and leaves that
// download alone. One video never has more than one package.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/OlderAssetObjectTest.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using testsupport::pumpMain;
using testsupport::pumpMainUntil;

using e2e::kRefusal;
using e2e::OlderAssetObjectTest;

// The moment of the newer object's download at which the older one starts.
enum class Moment {
  whileItFetches,     // its segments held
  inItsCaptionPhase,  // after its first "downloaded", its caption files answered late
  afterItsEnd,        // ended "downloaded"
  afterItsCancel,     // cancelled while it fetched
};

struct MomentCase {
  const char* name;
  Moment moment;
};

void PrintTo(const MomentCase& c, std::ostream* out) {
  *out << c.name;
}

class OlderObjectStartWithAKeptKeyTest : public OlderAssetObjectTest,
                                         public testing::WithParamInterface<MomentCase> {};

TEST_P(OlderObjectStartWithAKeptKeyTest, IsRefusedWith3513AndTheNewerDownloadGoesOn) {
  const auto moment = GetParam().moment;
  keepTheKey();
  buildANewerObject();
  const auto mark = journalMark();
  // The kept key's download fetched segments too: only later ones are this
  // download's.
  const auto segmentsBefore = service.segmentRequests();
  // How long the caption files keep the download in its caption phase.
  constexpr double kCaptionDelaySeconds = 3;

  switch (moment) {
    case Moment::whileItFetches:
      service.holdSegments();
      start();
      ASSERT_TRUE(pumpMainUntil([&] {
        return taskMade() && service.segmentRequests() > segmentsBefore && packages().size() == 1;
      }));
      startTheOlderObject();
      service.releaseSegments();
      break;
    case Moment::inItsCaptionPhase:
      service.delayCaptions(kCaptionDelaySeconds);
      start();
      ASSERT_TRUE(pumpMainUntil([&] {
        auto states = statesHeard();
        return std::find(states.begin(), states.end(), "downloaded") != states.end();
      }));
      ASSERT_TRUE(taskMade()) << "the caption phase was over before the older object's start";
      startTheOlderObject();
      break;
    case Moment::afterItsEnd:
      start();
      expectEndedDownloaded();
      startTheOlderObject();
      break;
    case Moment::afterItsCancel: {
      // The download asks for its segments side by side: every one of them
      // reaches the service before the cancel, or one could land after the
      // older object's start and be taken for its request.
      const auto segments = static_cast<std::size_t>(
          std::count_if(oneDownload.begin(), oneDownload.end(),
                        [](const std::string& path) { return path.find("/seg") != path.npos; }));
      service.holdSegments();
      start();
      ASSERT_TRUE(pumpMainUntil(
          [&] { return taskMade() && service.segmentRequests() == segmentsBefore + segments; }));
      asset->cancelDownload();
      service.releaseSegments();
      ASSERT_TRUE(pumpMainUntil([] { return !taskMade(); }));
      pumpMain();
      expectNotDownloaded();
      startTheOlderObject();
      break;
    }
  }
  waitUntilQuiet();

  if (moment == Moment::afterItsCancel) {
    expectNotDownloaded();
    EXPECT_EQ(statesHeard(), std::vector<std::string>{"downloading"});
    EXPECT_EQ(downloadRequests(journalAtOlderStart), std::vector<std::string>{})
        << "the older object's start asked the service";
  } else {
    expectEndedDownloaded();
    EXPECT_EQ(statesHeard(), (std::vector<std::string>{"downloading", "downloaded"}));
    // The newer object's download, once, with the kept key; nothing for the
    // older object.
    EXPECT_EQ(downloadRequests(mark), oneDownload);
  }
  expectOneRefusalHeard();
}

INSTANTIATE_TEST_SUITE_P(, OlderObjectStartWithAKeptKeyTest,
                         testing::ValuesIn(std::vector<MomentCase>{
                             {"WhileTheNewerDownloadFetches", Moment::whileItFetches},
                             {"InTheNewerDownloadsCaptionPhase", Moment::inItsCaptionPhase},
                             {"AfterTheNewerDownloadEnded", Moment::afterItsEnd},
                             {"AfterTheNewerDownloadWasCancelled", Moment::afterItsCancel},
                         }),
                         [](const testing::TestParamInfo<MomentCase>& info) {
                           return std::string(info.param.name);
                         });

struct TwoStartsCase {
  const char* name;
  bool olderFirst;
  bool keyKept;
};

void PrintTo(const TwoStartsCase& c, std::ostream* out) {
  *out << c.name;
}

class TwoObjectsStartTest : public OlderAssetObjectTest,
                            public testing::WithParamInterface<TwoStartsCase> {};

// Both objects start, one right after the other on the same turn of the main
// queue: the older hears its refusal only, the newer downloads once.
TEST_P(TwoObjectsStartTest, TheOlderIsRefusedAndTheNewerDownloadsOnce) {
  const auto& c = GetParam();
  if (c.keyKept) keepTheKey();
  buildANewerObject();
  const auto mark = journalMark();

  if (c.olderFirst) {
    startTheOlderObject();
    const auto statesBefore = statesHeard().size();
    start();
    // Not refused: its start announced itself.
    EXPECT_EQ(statesHeardSince(statesBefore), std::vector<std::string>{"downloading"});
  } else {
    start();
    startTheOlderObject();
  }
  expectEndedDownloaded();
  waitUntilQuiet();
  EXPECT_EQ(readings(),
            "getDownloadState: downloaded, stored: downloaded, list: downloaded, "
            "packages: 1");
  EXPECT_EQ(statesHeard(), (std::vector<std::string>{"downloading", "downloaded"}));
  expectOneRefusalHeard();

  // One download's requests: the certificate and the licence only when no
  // key was kept, each playlist, segment and caption file once.
  auto requests = downloadRequests(mark);
  if (c.keyKept) {
    EXPECT_EQ(requests, oneDownload);
  } else {
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/cert"), 1);
    EXPECT_EQ(service.licenceRequests(VideoService::kLicencePaths[0]), 1U);
    EXPECT_EQ(repeated(requests), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(, TwoObjectsStartTest,
                         testing::ValuesIn(std::vector<TwoStartsCase>{
                             {"OlderFirstWithAKeptKey", true, true},
                             {"NewerFirstWithAKeptKey", false, true},
                             {"OlderFirstInAFreshHome", true, false},
                             {"NewerFirstInAFreshHome", false, false},
                         }),
                         [](const testing::TestParamInfo<TwoStartsCase>& info) {
                           return std::string(info.param.name);
                         });

// Nothing is kept of the video, and the newer object stays idle: the older
// object's start asks nothing of the service and leaves nothing.
TEST_F(OlderAssetObjectTest, AnOlderObjectsStartInAFreshHomeAsksForNoKey) {
  buildANewerObject();
  const auto mark = journalMark();
  startTheOlderObject();
  waitUntilQuiet();
  EXPECT_EQ(downloadRequests(mark), std::vector<std::string>{});
  expectNotDownloaded();
  EXPECT_EQ(statesHeard(), std::vector<std::string>{});
  expectOneRefusalHeard();
}

// The moment of the newer object's download at which the older object plays
// its copy, which is not there yet.
enum class PlayMoment { whileItFetches, atItsFirstProgress, whileItIsPaused };

struct PlayMomentCase {
  const char* name;
  PlayMoment moment;
};

void PrintTo(const PlayMomentCase& c, std::ostream* out) {
  *out << c.name;
}

class OlderObjectOfflinePlayTest : public OlderAssetObjectTest,
                                   public testing::WithParamInterface<PlayMomentCase> {
 protected:
  // The older object's offline play: by its return the host heard no state,
  // and every reading of the video's download is as it was. Returns the
  // readings from before.
  std::string playTheOlderObjectsCopy() {
    const auto statesBefore = statesHeard();
    const auto readingsBefore = readings();
    older->playOffline();
    EXPECT_EQ(statesHeard(), statesBefore) << "a state was announced";
    EXPECT_EQ(readings(), readingsBefore);
    return readingsBefore;
  }
};

// The play fails with 3512, and the newer object's download goes on to one
// whole copy, its state, list entry and task untouched.
TEST_P(OlderObjectOfflinePlayTest, FailsWith3512AndTheDownloadEndsInOneCopy) {
  const auto moment = GetParam().moment;
  buildANewerObject();
  std::vector<std::string> expectedStates{"downloading", "downloaded"};

  switch (moment) {
    case PlayMoment::whileItFetches: {
      service.holdSegments();
      start();
      ASSERT_TRUE(pumpMainUntil(
          [&] { return taskMade() && service.segmentRequests() > 0 && packages().size() == 1; }));
      const auto before = playTheOlderObjectsCopy();
      pumpMain();
      EXPECT_EQ(readings(), before) << "at the main queue's next turn";
      service.releaseSegments();
      break;
    }
    case PlayMoment::atItsFirstProgress: {
      std::optional<std::string> before;
      onProgress = [&](double) {
        if (before) return;
        before = playTheOlderObjectsCopy();
      };
      start();
      ASSERT_TRUE(pumpMainUntil([&] { return before.has_value(); }));
      onProgress = nullptr;
      break;
    }
    case PlayMoment::whileItIsPaused: {
      service.holdSegments();
      start();
      ASSERT_TRUE(pumpMainUntil([&] { return taskMade() && service.segmentRequests() > 0; }));
      asset->pauseDownload();
      ASSERT_TRUE(pumpMainUntil([&] { return asset->getDownloadState() == State::paused; }));
      const auto before = playTheOlderObjectsCopy();
      pumpMain();
      EXPECT_EQ(readings(), before) << "at the main queue's next turn";
      asset->resumeDownload();
      EXPECT_EQ(asset->getDownloadState(), State::downloading) << "the resume was refused";
      service.releaseSegments();
      expectedStates = {"downloading", "paused", "downloading", "downloaded"};
      break;
    }
  }
  expectEndedDownloaded({3512});
  waitUntilQuiet();
  EXPECT_EQ(readings(),
            "getDownloadState: downloaded, stored: downloaded, list: downloaded, "
            "packages: 1");
  EXPECT_EQ(statesHeard(), expectedStates);
  // Refused now: the copy is there, the start is not taken again.
  const auto statesBefore = statesHeard();
  asset->startDownload(orvu::Token{kToken});
  waitUntilQuiet();
  EXPECT_EQ(statesHeard(), statesBefore);
  EXPECT_EQ(packages().size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(, OlderObjectOfflinePlayTest,
                         testing::ValuesIn(std::vector<PlayMomentCase>{
                             {"WhileTheNewerDownloadFetches", PlayMoment::whileItFetches},
                             {"AtItsFirstProgress", PlayMoment::atItsFirstProgress},
                             {"WhileItIsPaused", PlayMoment::whileItIsPaused},
                         }),
                         [](const testing::TestParamInfo<PlayMomentCase>& info) {
                           return std::string(info.param.name);
                         });

// The older object's online play: the playback delegate hears 3513 at once,
// before the clock has moved; no licence server is asked, then or later.
TEST_F(OlderAssetObjectTest, AnOlderObjectsPlayFailsWith3513WithoutALicenceRequest) {
  buildANewerObject();
  const auto licences = [&] {
    std::size_t count = 0;
    for (const auto* path : VideoService::kLicencePaths) count += service.licenceRequests(path);
    return count;
  };
  const int readyBefore = host->readyCount();
  older->playOnline(orvu::Token{kToken});
  EXPECT_TRUE(pumpMainUntil([&] { return !host->errors().empty(); }, std::chrono::seconds(10)))
      << "no error heard before the clock moved";
  // Past the time every retry on the fallback servers would wait.
  for (int step = 0; step < 20; ++step) {
    clock.advance(1);
    pumpMain();
  }
  host->waitUntilServiceQuiet();
  std::vector<std::int64_t> codes;
  for (const auto& error : host->errors()) codes.push_back(error.code);
  EXPECT_EQ(codes, std::vector<std::int64_t>{3513});
  EXPECT_EQ(licences(), 0U);
  EXPECT_EQ(older->retryAttempt(), 0);
  EXPECT_EQ(host->readyCount(), readyBefore);
}

}  // namespace
