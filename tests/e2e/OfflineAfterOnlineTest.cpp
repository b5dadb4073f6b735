// One asset object first plays its video online, then downloads it and plays
// the copy: whatever the online session did (a quality switch, a switch back
// to automatic, a retry on a fallback licence server), the offline play is an
// ordinary load: the playback delegate hears "ready to play" and the item
// change, not a quality change.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "tests/e2e/RoadTest.hpp"

namespace {

using Form = testsupport::LicenceProtocolExpectation::CredentialForm;
using State = orvu::OrvuAsset::DownloadState;
using testsupport::VideoService;

constexpr const char* kOnlineThenOfflineToken = "token-online-then-offline";

// What the online session does before the download. manualThenAutomatic includes the whole of
// manualSwitch, so it is the one session in which the host hears two quality changes.
enum class OnlineSession { plain, manualSwitch, manualThenAutomatic, fallbackRetry };

struct OnlineSessionCase {
  const char* name;
  OnlineSession session;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the struct's raw bytes.
void PrintTo(const OnlineSessionCase& c, std::ostream* out) {
  *out << c.name;
}

class OfflineAfterOnlineTest : public e2e::RoadTest,
                               public testing::WithParamInterface<OnlineSessionCase> {
 protected:
  // Waits for the quality change the host hears after a switch.
  void switched(int changesBefore) {
    // The count must pass the one given, so the caller states how many changes the host has heard
    // before the switch.
    ASSERT_TRUE(host::Host::waitFor([&] { return host->qualityChanges() > changesBefore; }))
        << "no quality change heard";
  }
};

TEST_P(OfflineAfterOnlineTest, TheCopyPlaysAsAnOrdinaryLoad) {
  const auto session = GetParam().session;
  auto asset = host->makeAsset(VideoService::kFpsVideo);
  ASSERT_TRUE(asset);
  service.expectCredentials({Form::token, kOnlineThenOfflineToken, std::nullopt});
  // Set before the play, so that the session's first licence request meets the 503.
  if (session == OnlineSession::fallbackRetry)
    service.failLicences(VideoService::kLicencePaths[0], 1, 503);

  asset->playOnline(orvu::Token{kOnlineThenOfflineToken});
  if (session == OnlineSession::fallbackRetry) {
    // The retry has to be under way before its wait is played through.
    ASSERT_TRUE(host::Host::waitFor([&] { return asset->retryAttempt() > 0; }));
    host::Host::play(5.0);  // the retry's wait
  }
  ASSERT_TRUE(host::Host::waitFor([&] { return host->readyCount() > 0; }));
  auto qualities = asset->getVideoQualities();
  // Fatal, because qualities[1] is read below.
  ASSERT_EQ(qualities.size(), 2U);
  if (session == OnlineSession::manualSwitch || session == OnlineSession::manualThenAutomatic) {
    asset->enableManualAdaptation(qualities[1]);
    switched(0);
  }
  if (session == OnlineSession::manualThenAutomatic) {
    asset->enableAutoAdaptation();
    // The manual switch has already counted one change: only a second one ends this wait.
    switched(1);
  }

  asset->startDownload(orvu::Token{kOnlineThenOfflineToken});
  ASSERT_TRUE(host::waitUntilListedDownloaded());
  // The list can say "downloaded" while the download is still active, so the offline play waits
  // for both.
  ASSERT_TRUE(host::Host::waitFor(
      [] { return orvu::AssetPersistenceManager::shared()->activeDownloadsMap().empty(); }));
  auto local = orvu::AssetPersistenceManager::shared()->localAsset(VideoService::kFpsVideo);
  ASSERT_TRUE(local);

  // The host's counts run on from the online session, so the offline play is judged by the
  // difference. After the switch back to automatic, for example, at least two quality changes are
  // already counted.
  const int readyBefore = host->readyCount();
  const int qualityChangesBefore = host->qualityChanges();
  const int itemChangesBefore = host->currentItemChanges();
  asset->playOffline();
  EXPECT_TRUE(host::Host::waitFor([&] { return host->readyCount() > readyBefore; }, 10))
      << "the offline copy was never heard ready";
  EXPECT_GT(host->currentItemChanges(), itemChangesBefore) << "the item change was not heard";
  // Read after the wait for "ready to play", so a quality change announced in place of it would be
  // counted by now.
  EXPECT_EQ(host->qualityChanges(), qualityChangesBefore) << "taken for a quality switch";
  auto item = host->player() ? host->player()->currentItem() : nullptr;
  ASSERT_TRUE(item);
  // The item's path tells the downloaded copy from the online stream, which would become ready
  // too.
  EXPECT_EQ(item->asset()->url().path(), local->url().path()) << "not the copy that plays";
  // Covers the online session as well: a licence failure that the fallback retry made good must
  // not reach the host.
  EXPECT_TRUE(host->errors().empty());

  // A later online session of the same object starts as usual.
  const int readyBeforeOnline = host->readyCount();
  asset->playOnline(orvu::Token{kOnlineThenOfflineToken});
  EXPECT_TRUE(host::Host::waitFor([&] { return host->readyCount() > readyBeforeOnline; }));
  // Still measured from before the offline play, so neither load may count as a switch.
  EXPECT_EQ(host->qualityChanges(), qualityChangesBefore);
  EXPECT_TRUE(host->errors().empty());
}

INSTANTIATE_TEST_SUITE_P(, OfflineAfterOnlineTest,
                         testing::ValuesIn(std::vector<OnlineSessionCase>{
                             {"AfterAPlainSession", OnlineSession::plain},
                             {"AfterAQualitySwitch", OnlineSession::manualSwitch},
                             {"AfterASwitchBackToAutomatic", OnlineSession::manualThenAutomatic},
                             {"AfterAFallbackRetry", OnlineSession::fallbackRetry},
                         }),
                         [](const testing::TestParamInfo<OnlineSessionCase>& info) {
                           // The name becomes the last part of the test's name, so it must be
                           // unique and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
