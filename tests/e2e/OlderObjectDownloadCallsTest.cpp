// Every object of a video acts on the video's one download by the same
// rules: the object that started it and became the older one when a newer
// object was built, the newer (registered) one, and an older object that
// never downloaded. A pause and a resume go by the state last announced for
// the video; from the first "downloaded" on both are refused with a warning
// line. Whatever the call, getDownloadState(), the download list and the
// state last heard agree from the main queue's next turn, and the video has
// at most one package.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/OlderAssetObjectTest.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace older_object_calls {

using testsupport::pumpMain;
using testsupport::pumpMainUntil;
using State = orvu::OrvuAsset::DownloadState;
using e2e::OlderAssetObjectTest;

constexpr const char* kNotDownloading = "[orvu] this asset is not in downloading state";
constexpr const char* kNotPaused = "[orvu] this asset is not in paused state";
constexpr const char* kNoCopy = "[orvu] this asset has no downloaded copy to delete";
// The offline play's refusal while the video's download has no copy yet.
constexpr std::int64_t kNoCopyYet = 3512;

// Where the video's one download is when the calls come.
enum class Moment { running, paused, captionPhase, ended };
// Which object of the video is called.
enum class Caller { starter, newer, idle };
// The call that ends the case.
enum class Ending { cancel, remove };

struct Cell {
  Moment moment;
  Caller caller;
  Ending ending;
};

std::string nameOf(const Cell& cell) {
  const char* moments[] = {"Running", "Paused", "InTheCaptionPhase", "Ended"};
  const char* callers[] = {"TheStarterNowOlder", "TheNewer", "AnIdleOlder"};
  const char* endings[] = {"Cancel", "Delete"};
  return std::string(callers[static_cast<int>(cell.caller)]) + "_" +
         moments[static_cast<int>(cell.moment)] + "_" + endings[static_cast<int>(cell.ending)];
}

void PrintTo(const Cell& cell, std::ostream* out) {
  *out << nameOf(cell);
}

class OlderObjectDownloadCallsTest : public e2e::OlderAssetObjectTest,
                                     public testing::WithParamInterface<Cell> {
 protected:
  // How long the caption files keep the download in its caption phase: far
  // longer than the calls take, which the case checks.
  static constexpr double kCaptionDelaySeconds = 8;

  // Three objects of the video: an idle one, then the one that starts, then,
  // once its download's task runs, the newer one (`asset` from then on).
  void startAndBuildANewerObject() {
    idle = asset;
    asset = host->makeAsset(VideoService::kFpsVideo);
    ASSERT_TRUE(asset);
    starter = asset;
    start();
    ASSERT_TRUE(pumpMainUntil([] { return taskMade(); }));
    buildANewerObject();
  }

  std::shared_ptr<orvu::OrvuAsset> caller() const {
    switch (GetParam().caller) {
      case Caller::starter:
        return starter;
      case Caller::newer:
        return asset;
      case Caller::idle:
        return idle;
    }
    return nullptr;
  }

  // Every reading of the video's download: getDownloadState() through each
  // object (one text when they agree), the newer object's stored state, the
  // list and the packages.
  std::string allReadings() const {
    const auto idleReads = idle->getDownloadState();
    const auto starterReads = starter->getDownloadState();
    const auto newerReads = asset->getDownloadState();
    std::string through = std::string(newerReads.rawValue());
    if (idleReads != newerReads || starterReads != newerReads)
      through += " (idle: " + std::string(idleReads.rawValue()) +
                 ", starter: " + std::string(starterReads.rawValue()) + ")";
    return "getDownloadState: " + through +
           ", stored: " + std::string(asset->downloadState().rawValue()) +
           ", list: " + text(listed()) + ", packages: " + std::to_string(packages().size());
  }
  static std::string readingsOf(State state, std::optional<State> list, std::size_t packages) {
    return "getDownloadState: " + std::string(state.rawValue()) +
           ", stored: " + std::string(state.rawValue()) + ", list: " + text(list) +
           ", packages: " + std::to_string(packages);
  }

  std::vector<std::int64_t> errorCodes() const {
    std::vector<std::int64_t> codes;
    for (const auto& error : host->errors()) codes.push_back(error.code);
    return codes;
  }

  // One call through the caller. By the main queue's next turn the host
  // heard `states`, the warning line `warning` or none, and the readings
  // are `readings`.
  void expectCall(const std::string& what, const std::function<void()>& call,
                  const std::vector<std::string>& states, const char* warning,
                  const std::string& readings) {
    SCOPED_TRACE(what);
    const auto mark = statesHeard().size();
    log.clear();
    call();
    pumpMain();
    EXPECT_EQ(statesHeardSince(mark), states);
    std::vector<std::string> warnings;
    for (const auto& line : log.lines())
      if (line == kNotDownloading || line == kNotPaused || line == kNoCopy)
        warnings.push_back(line);
    EXPECT_EQ(warnings, warning ? std::vector<std::string>{warning} : std::vector<std::string>{});
    EXPECT_EQ(allReadings(), readings);
  }

  std::shared_ptr<orvu::OrvuAsset> idle;
  std::shared_ptr<orvu::OrvuAsset> starter;
  testsupport::LogCapture log;
};

TEST_P(OlderObjectDownloadCallsTest, ActOnTheVideosDownloadByTheRegisteredObjectsRules) {
  const Cell cell = GetParam();
  std::vector<std::int64_t> expectedErrors;

  // To the moment.
  switch (cell.moment) {
    case Moment::running:
    case Moment::paused:
      service.holdSegments();
      startAndBuildANewerObject();
      ASSERT_TRUE(pumpMainUntil(
          [&] { return taskMade() && service.segmentRequests() > 0 && packages().size() == 1; }));
      if (cell.moment == Moment::paused) {
        asset->pauseDownload();
        ASSERT_TRUE(pumpMainUntil([&] { return asset->getDownloadState() == State::paused; }));
      }
      break;
    case Moment::captionPhase:
      service.delayCaptions(kCaptionDelaySeconds);
      startAndBuildANewerObject();
      ASSERT_TRUE(pumpMainUntil([&] {
        auto states = statesHeard();
        return std::find(states.begin(), states.end(), "downloaded") != states.end();
      }));
      ASSERT_TRUE(taskMade()) << "the caption phase was over before the calls";
      break;
    case Moment::ended:
      startAndBuildANewerObject();
      expectEndedDownloaded();
      waitUntilQuiet();
      break;
  }
  pumpMain();
  const auto object = caller();

  const State running = State::downloading;
  const std::string atRunning = readingsOf(running, running, 1);
  const std::string atPaused = readingsOf(State::paused, State::paused, 1);
  // In the caption phase the list leaves the video out until the task ends.
  const std::string atCaptions = readingsOf(State::downloaded, std::nullopt, 1);
  const std::string atEnd = readingsOf(State::downloaded, State::downloaded, 1);
  const std::string atMoment = cell.moment == Moment::running  ? atRunning
                               : cell.moment == Moment::paused ? atPaused
                               : cell.moment == Moment::ended  ? atEnd
                                                               : atCaptions;
  ASSERT_EQ(allReadings(), atMoment) << "at the moment, before any call";
  const auto statesAtMoment = statesHeard();

  switch (cell.moment) {
    case Moment::running:
      expectCall(
          "pause", [&] { object->pauseDownload(); }, {"paused"}, nullptr, atPaused);
      expectCall(
          "resume", [&] { object->resumeDownload(); }, {"downloading"}, nullptr, atRunning);
      break;
    case Moment::paused:
      expectCall(
          "pause", [&] { object->pauseDownload(); }, {}, kNotDownloading, atPaused);
      expectCall(
          "resume", [&] { object->resumeDownload(); }, {"downloading"}, nullptr, atRunning);
      // Back to the moment, through the same object.
      expectCall(
          "pause again", [&] { object->pauseDownload(); }, {"paused"}, nullptr, atPaused);
      break;
    case Moment::captionPhase:
    case Moment::ended:
      expectCall(
          "pause", [&] { object->pauseDownload(); }, {}, kNotDownloading, atMoment);
      expectCall(
          "resume", [&] { object->resumeDownload(); }, {}, kNotPaused, atMoment);
      break;
  }

  // The offline play: refused while there is no copy yet, the download left
  // alone; with a copy, it is not refused and changes nothing of the
  // download either.
  const bool copyThere = cell.moment == Moment::captionPhase || cell.moment == Moment::ended;
  if (!copyThere) expectedErrors.push_back(kNoCopyYet);
  expectCall(
      "playOffline", [&] { object->playOffline(); }, {}, nullptr, atMoment);
  pumpMain();
  EXPECT_EQ(errorCodes(), expectedErrors);
  EXPECT_EQ(object->getDownloadState(), copyThere              ? State::downloaded
                                        : atMoment == atPaused ? State::paused
                                                               : State::downloading);
  if (cell.moment == Moment::captionPhase) {
    ASSERT_TRUE(taskMade()) << "the caption phase was over before the ending call";
  }

  const std::string nothing = readingsOf(State::notDownloaded, std::nullopt, 0);
  if (cell.ending == Ending::cancel) {
    // The registered object's own cancel is not heard (its state changes
    // first); another object's is heard as "not downloaded".
    const std::vector<std::string> heardOfCancel = cell.caller == Caller::newer
                                                       ? std::vector<std::string>{}
                                                       : std::vector<std::string>{"not downloaded"};
    const auto mark = statesHeard().size();
    object->cancelDownload();
    service.releaseSegments();
    EXPECT_TRUE(pumpMainUntil([&] { return !taskMade() && packages().empty(); }));
    pumpMain();
    EXPECT_EQ(statesHeardSince(mark), heardOfCancel);
    EXPECT_EQ(allReadings(), nothing);
  } else if (!copyThere) {
    // Nothing to delete, and the host is told so: the download goes on to its
    // end.
    expectCall(
        "delete", [&] { object->deleteDownload(); }, {}, kNoCopy, atMoment);
    if (cell.moment == Moment::paused) asset->resumeDownload();
    service.releaseSegments();
    expectEndedDownloaded(expectedErrors);
    waitUntilQuiet();
    EXPECT_EQ(allReadings(), atEnd);
  } else {
    // The copy goes, with the task that still writes into it.
    const auto mark = statesHeard().size();
    object->deleteDownload();
    EXPECT_TRUE(pumpMainUntil([&] { return !taskMade() && packages().empty(); }));
    pumpMain();
    EXPECT_EQ(statesHeardSince(mark), std::vector<std::string>{"not downloaded"});
    EXPECT_EQ(allReadings(), nothing);
  }
  waitUntilQuiet();
  // No download failed; the states the host heard up to the moment were the
  // download's own.
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
  std::vector<std::string> upToTheMoment{"downloading"};
  if (cell.moment == Moment::paused) upToTheMoment.push_back("paused");
  if (copyThere) upToTheMoment.push_back("downloaded");
  EXPECT_EQ(statesAtMoment, upToTheMoment);
}

// A newer object built while the download's key is still on its way (no
// task yet) reads the state last announced, "downloading", and its pause
// holds for the task as the starter's would; the host hears each state once.
TEST_F(OlderAssetObjectTest, ANewerObjectBuiltBeforeTheTaskFollowsTheDownload) {
  start();
  buildANewerObject();
  EXPECT_EQ(asset->downloadState(), State::downloading);
  testsupport::LogCapture log;
  asset->pauseDownload();
  for (const auto& line : log.lines()) EXPECT_NE(line, kNotDownloading);
  EXPECT_EQ(asset->downloadState(), State::paused);
  ASSERT_TRUE(pumpMainUntil([] { return taskMade(); }));
  pumpMain();
  EXPECT_EQ(asset->getDownloadState(), State::paused);
  EXPECT_EQ(text(listed()), "paused");
  older->resumeDownload();
  expectEndedDownloaded();
  waitUntilQuiet();
  EXPECT_EQ(statesHeard(),
            (std::vector<std::string>{"downloading", "paused", "downloading", "downloaded"}));
}

std::vector<Cell> allCells() {
  std::vector<Cell> cells;
  for (auto moment : {Moment::running, Moment::paused, Moment::captionPhase, Moment::ended})
    for (auto caller : {Caller::starter, Caller::newer, Caller::idle})
      for (auto ending : {Ending::cancel, Ending::remove})
        cells.push_back({moment, caller, ending});
  return cells;
}

INSTANTIATE_TEST_SUITE_P(, OlderObjectDownloadCallsTest, testing::ValuesIn(allCells()),
                         [](const testing::TestParamInfo<Cell>& info) {
                           return nameOf(info.param);
                         });

}  // namespace older_object_calls
