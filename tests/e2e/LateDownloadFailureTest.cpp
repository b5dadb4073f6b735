// A download the host cancelled, or replaced by a new start, whose answer the
// service lets go only after the host's next step: a failure in it belongs to
// the attempt that is over. The host hears nothing of it, and the attempt
// that runs, or a playback, goes on as if it had not come.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "tests/e2e/DownloadHostTest.hpp"
#include "tests/e2e/LateFailureLog.hpp"
#include "tests/support/MainQueuePump.hpp"

namespace {

using testsupport::pumpMain;
using testsupport::pumpMainUntil;

// The first attempt's answer that the service holds.
enum class LateDownloadAnswer {
  refusedLicence,     // 403 with the server's code 2001
  failedCertificate,  // 500: the certificate request fails (3307)
  grantedLicence,     // a licence: nothing fails
};

// The host's steps after the cancel, before the answer goes.
enum class AfterTheCancel {
  nothing,                // the cancel alone
  playOnline,             // an online playback of the video, ready
  startWhileItWaits,      // a new start, waiting for the first attempt's answer
  startWhileItDownloads,  // a new start, its download fetching (segments held)
  startUntilItEnds,       // a new start, ended "downloaded"
};

struct LateDownloadCase {
  const char* name;
  LateDownloadAnswer late;
  AfterTheCancel then;
  // The new start is made on another asset object of the video, made after
  // the cancel.
  bool newAssetObject = false;
};

void PrintTo(const LateDownloadCase& c, std::ostream* out) {
  *out << c.name;
}

class LateDownloadFailureTest : public e2e::DownloadHostTest,
                                public testing::WithParamInterface<LateDownloadCase> {
 protected:
  static std::optional<std::int64_t> lateCode(LateDownloadAnswer late) {
    switch (late) {
      case LateDownloadAnswer::refusedLicence:
        return 2001;
      case LateDownloadAnswer::failedCertificate:
        return 3307;
      case LateDownloadAnswer::grantedLicence:
        return std::nullopt;
    }
    return std::nullopt;
  }

  void holdTheFirstAnswer(LateDownloadAnswer late) {
    switch (late) {
      case LateDownloadAnswer::refusedLicence:
        service.failLicences(VideoService::kLicencePaths[0], 1, 403, 2001);
        service.holdNextLicence();
        break;
      case LateDownloadAnswer::failedCertificate:
        service.failCertificates(1, 500);
        service.holdNextCertificate();
        break;
      case LateDownloadAnswer::grantedLicence:
        service.holdNextLicence();
        break;
    }
  }
  bool firstAnswerHeld(LateDownloadAnswer late) const {
    return late == LateDownloadAnswer::failedCertificate ? service.certificateHeld()
                                                         : service.licenceHeld();
  }
  void releaseTheFirstAnswer(LateDownloadAnswer late) {
    if (late == LateDownloadAnswer::failedCertificate) {
      service.releaseCertificate();
    } else {
      service.releaseLicence();
    }
  }

  // Pumps until the released answer has been dealt with: a failure heard by
  // the host, or written as a debug line; a licence, once answered.
  void awaitTheFirstAnswer(LateDownloadAnswer late) {
    if (auto code = lateCode(late)) {
      EXPECT_TRUE(pumpMainUntil([&] {
        return !failures.empty() || log.names(VideoService::kFpsVideo, *code);
      })) << "the first attempt's failure was neither heard nor written";
    } else {
      EXPECT_TRUE(pumpMainUntil([&] {
        auto held = service.server().requests(VideoService::kLicencePaths[0]);
        return !held.empty() && held.front().answeredAt.has_value();
      }));
    }
    pumpMain();
  }

  // The new start's download has ended "downloaded", by every reading; not
  // waited for, so that an undone copy fails at once.
  void expectDownloadedNow() const {
    EXPECT_EQ(text(listed()), "downloaded");
    if (listed() == State::downloaded) return expectEndedDownloaded();
    EXPECT_EQ(asset->getDownloadState(), State::downloaded);
    EXPECT_EQ(packages().size(), 1U);
  }

  // The host's notifications of the download's failure.
  std::size_t failureNotifications() const {
    std::size_t count = 0;
    for (const auto& note : host->notifications())
      count += note.starts_with("AssetDownloadFailedNotification");
    return count;
  }

  e2e::LateFailureLog log;
};

TEST_P(LateDownloadFailureTest, TheEndedAttemptsAnswerChangesNothing) {
  const auto& c = GetParam();
  holdTheFirstAnswer(c.late);
  start();
  ASSERT_TRUE(pumpMainUntil([&] { return firstAnswerHeld(c.late); }));
  asset->cancelDownload();
  EXPECT_EQ(asset->getDownloadState(), State::notDownloaded);
  heard.clear();
  if (c.newAssetObject) {
    asset = host->makeAsset(VideoService::kFpsVideo);
    ASSERT_TRUE(asset);
  }

  switch (c.then) {
    case AfterTheCancel::nothing:
      releaseTheFirstAnswer(c.late);
      awaitTheFirstAnswer(c.late);
      expectNotDownloaded();
      EXPECT_EQ(heard, std::vector<std::string>{});
      break;
    case AfterTheCancel::playOnline:
      asset->playOnline(orvu::Token{kToken});
      ASSERT_TRUE(pumpMainUntil([&] { return host->readyCount() == 1; }));
      releaseTheFirstAnswer(c.late);
      awaitTheFirstAnswer(c.late);
      expectNotDownloaded();
      EXPECT_EQ(heard, std::vector<std::string>{});
      EXPECT_EQ(host->readyCount(), 1);
      EXPECT_TRUE(host->errors().empty()) << host->errors().front().code;
      break;
    case AfterTheCancel::startWhileItWaits:
      start();
      releaseTheFirstAnswer(c.late);
      awaitTheFirstAnswer(c.late);
      ASSERT_TRUE(pumpMainUntil([&] {
        return listed() == State::downloaded || !failures.empty() || !host->errors().empty();
      }));
      expectDownloadedNow();
      break;
    case AfterTheCancel::startWhileItDownloads:
      service.holdSegments();
      start();
      ASSERT_TRUE(pumpMainUntil([&] { return service.segmentRequests() > 0; }));
      releaseTheFirstAnswer(c.late);
      awaitTheFirstAnswer(c.late);
      service.releaseSegments();
      // Its end, whichever it is.
      ASSERT_TRUE(pumpMainUntil([&] { return !taskMade(); }));
      pumpMain();
      expectDownloadedNow();
      break;
    case AfterTheCancel::startUntilItEnds:
      start();
      expectEndedDownloaded();
      releaseTheFirstAnswer(c.late);
      awaitTheFirstAnswer(c.late);
      expectDownloadedNow();
      break;
  }
  if (c.then != AfterTheCancel::nothing && c.then != AfterTheCancel::playOnline) {
    EXPECT_EQ(heard, (std::vector<std::string>{"downloading", "downloaded"}));
  }
  EXPECT_EQ(failures, std::vector<std::int64_t>{});
  EXPECT_EQ(failureNotifications(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    , LateDownloadFailureTest,
    testing::ValuesIn(std::vector<LateDownloadCase>{
        {"RefusedLicenceAfterTheCancel", LateDownloadAnswer::refusedLicence,
         AfterTheCancel::nothing},
        {"RefusedLicenceDuringAnOnlinePlayback", LateDownloadAnswer::refusedLicence,
         AfterTheCancel::playOnline},
        {"RefusedLicenceWhileTheNewStartDownloads", LateDownloadAnswer::refusedLicence,
         AfterTheCancel::startWhileItDownloads},
        {"RefusedLicenceAfterTheNewStartEnded", LateDownloadAnswer::refusedLicence,
         AfterTheCancel::startUntilItEnds},
        {"RefusedLicenceOfAnOlderAssetObjectWhileTheNewStartDownloads",
         LateDownloadAnswer::refusedLicence, AfterTheCancel::startWhileItDownloads, true},
        {"RefusedLicenceOfAnOlderAssetObjectAfterTheNewStartEnded",
         LateDownloadAnswer::refusedLicence, AfterTheCancel::startUntilItEnds, true},
        {"FailedCertificateWhileTheNewStartWaits", LateDownloadAnswer::failedCertificate,
         AfterTheCancel::startWhileItWaits},
        {"FailedCertificateOfAnOlderAssetObjectWhileTheNewStartWaits",
         LateDownloadAnswer::failedCertificate, AfterTheCancel::startWhileItWaits, true},
        {"GrantedLicenceAfterTheNewStartEnded", LateDownloadAnswer::grantedLicence,
         AfterTheCancel::startUntilItEnds},
    }),
    [](const testing::TestParamInfo<LateDownloadCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
