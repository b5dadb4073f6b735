/*
 * Feeds chosen rows straight into the screen's quality and speed handlers while a sheet is
 * presented, and checks the effects on the players, the stored preference, the host and the
 * tracked events. SheetScreen does the common setup and owns the check of the closing time. A row
 * of the wrong kind must change nothing, yet the sheet closes all the same. The playback, asset
 * list and tracking managers are shared between cases, so a case seeds or measures their state
 * before it acts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/uiplayer/ObservedScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using Quality = OrvuAsset::VideoQuality;

// The screen playing, with a sheet it presents; the host records.
struct SheetScreen : ObservedScreen {
  std::shared_ptr<RecordingHost> recording = std::make_shared<RecordingHost>();
  std::shared_ptr<SelectableOptionsController> sheet =
      std::make_shared<SelectableOptionsController>();

  // The sheet is presented without animation and awaited, because closing can only be observed on
  // a sheet that has fully appeared.
  SheetScreen() {
    attach(makeItem());
    waitReady();
    screen->delegate = recording;
    screen->present(sheet, false);
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return sheet->isAppeared(); }));
  }
  // The sheet is still shown 0.19 s after the choice and gone at 0.2 s.
  void expectSheetGoesAfterAFifthOfASecond() {
    // 0.19 s and then 0.01 s make up the 0.2 s delay; the transition time is added because the
    // sheet counts as presented until its animation ends. Callers must not advance the clock
    // between the choice and this call.
    clock.advance(0.19);
    drainTwoTurns();
    EXPECT_EQ(screen->presentedViewController(), sheet);
    clock.advance(0.01 + platform::UIViewController::kTransitionDuration);
    EXPECT_TRUE(
        testsupport::pumpMainUntil([&] { return screen->presentedViewController() == nullptr; }));
  }
  std::vector<nlohmann::json> events(const std::string& name) const {
    std::vector<nlohmann::json> found;
    for (const auto& event : TallyoTrackingManager::shared()->fields().pendingEvents) {
      // The default keeps an event without a name from throwing; it is skipped, as long as the
      // name asked for is not empty.
      if (event.value("name", "") == name) found.push_back(event);
    }
    return found;
  }
};

TEST(PlayerViewControllerSheetChoice, QualityRowsSwitchAdaptation) {
  auto low = std::make_shared<Quality>("", 800000, false, false, "v/360p.m3u8", std::nullopt,
                                       Quality::Resolution{});
  auto high = std::make_shared<Quality>("", 1600000, false, false, "v/720p.m3u8", std::nullopt,
                                        Quality::Resolution{});
  struct Case {
    const char* what;
    std::shared_ptr<SelectableOptionObject> row;
    std::int64_t conserved;  // what the asset stored; 7 stands for nothing
    std::vector<std::string> host;
  };
  const Case cases[] = {
      {"Auto", AdaptationOptionType::auto_(), -1, {"didSetAdaptationFor video-1 none"}},
      {"a quality",
       std::make_shared<AdaptationOptionType>(low, "360p", false),
       0,
       {"didSetAdaptationFor video-1 v/360p.m3u8"}},
      {"another kind of row", std::make_shared<PlaybackSpeedOptionType>(false, "2x", 2.0f), 7, {}},
  };
  // The checks after the handler run without pumping, so the stored value and the host call have
  // to be in place when it returns.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetScreen f;
    // The asset is the one streaming, pinned to the high quality; its new
    // stream fails unseen.
    f.asset->setManifestUrl("https://127.0.0.1:9/v/master.m3u8");
    f.asset->setVideoQualities({low, high});
    f.asset->setOnlineCredentials(
        Credentials{"token", std::nullopt, std::nullopt, TokenType::token});
    auto loader = std::make_shared<AssetResourceLoaderDelegate>();
    loader->setActiveVideoQuality(high);
    f.asset->setAssetResourceLoaderDelegate(loader);
    AssetPlaybackManager::shared()->resource = f.asset;
    // Seeds a value that neither Auto (-1) nor the low quality (0) would store, so an untouched
    // setting can be told from a written one.
    AssetListManager::shared()->userDefaults()->set(AssetListManager::kConservedQualityKey,
                                                    platform::PropertyValue(std::int64_t{7}));
    float rate = f.player->rate();
    // With a stopped player the later comparison would hold without proving that playback went on.
    ASSERT_NE(rate, 0.0f);

    f.screen->handleQualitySelection(c.row, f.sheet);
    EXPECT_EQ(AssetListManager::shared()->getConservedQuality(), c.conserved);
    EXPECT_EQ(f.recording->calls, c.host);
    EXPECT_EQ(f.player->rate(), rate);
    f.expectSheetGoesAfterAFifthOfASecond();
  }
}

// One choice has to reach both players, the play button, the stored speed, the label, the host and
// the tracker. The player is paused first, so each case also shows that choosing a speed starts
// playback.
TEST(PlayerViewControllerSheetChoice, SpeedRowsSetTheRateEverywhere) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, float>> rows;
    int chosen;
    const char* label;
    // False for a single row, where there is no other speed to change to.
    bool labelEnabled;
  };
  // The second row is spelled "NORMAL" and must still be labelled "1x"; the other labels repeat
  // the text of the row.
  const Case cases[] = {
      {"a speed", {{"0.5x", 0.5f}, {"Normal", 1.0f}, {"1.5x", 1.5f}}, 2, "1.5x", true},
      {"Normal", {{"0.5x", 0.5f}, {"NORMAL", 1.0f}, {"1.5x", 1.5f}}, 1, "1x", true},
      {"the only row", {{"1.5x", 1.5f}}, 0, "1.5x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SheetScreen f;
    f.screen->availablePlaybackSpeeds.clear();
    for (const auto& [text, rate] : c.rows) {
      f.screen->availablePlaybackSpeeds.push_back(
          std::make_shared<PlaybackSpeedOptionType>(false, text, rate));
    }
    // The handler gets the very object in the screen's list, as a tap on the sheet would pass it.
    auto row = f.screen->availablePlaybackSpeeds[c.chosen];
    float rate = row->rate();
    // Chosen while paused: the choice starts playback, and the play button
    // shows it.
    f.player->pause();
    auto playButton = f.screen->playerControl->playBtn.lock();
    playButton->setSelected(false);
    // Drops what the host heard from starting and pausing, so the exact list below covers the
    // choice alone.
    f.recording->calls.clear();
    // Pending events collect in the shared tracker, so the new one is counted against this number.
    auto rateChangesBefore = f.events("rateChange").size();

    f.screen->handleSpeedSelection(row, f.screen->playerControl, f.sheet);
    EXPECT_EQ(f.player->rate(), rate);
    EXPECT_EQ(f.screen->scrubbingPlayer()->rate(), rate);
    EXPECT_TRUE(playButton->isSelected());
    auto saved = AssetListManager::shared()->getConservedSpeed();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->rate(), rate);
    auto label = f.screen->playerControl->playbackRateLabel.lock();
    EXPECT_EQ(label->text(), c.label);
    EXPECT_EQ(label->isEnabled(), c.labelEnabled);
    // The rate observation is back and ran once at once: the host hears the
    // rate from it and from the choice.
    ASSERT_TRUE(f.screen->playerRateObserver && f.screen->playerRateObserver->isValid());
    // The stream prints 1.5 as "1.5" and 1 as "1"; std::to_string would add trailing zeros and
    // break the match.
    std::ostringstream reported;
    reported << "didChangePlayerRateFor video-1 " << rate;
    EXPECT_EQ(f.recording->named("didChangePlayerRateFor"),
              (std::vector<std::string>{reported.str(), reported.str()}));
    auto rateChanges = f.events("rateChange");
    // The host hears the rate twice, but the tracker must get only one event for the choice.
    ASSERT_EQ(rateChanges.size(), rateChangesBefore + 1);
    EXPECT_EQ(rateChanges.back().at("payload"), (nlohmann::json{{"rate", rate}}));
    f.expectSheetGoesAfterAFifthOfASecond();
    // Closing the sheet must not put the old rate back or pause the player.
    EXPECT_EQ(f.player->rate(), rate);
  }
}

// A quality row in the speed handler is ignored: rate, host and tracker stay as they were. Only
// the closing of the sheet goes ahead.
TEST(PlayerViewControllerSheetChoice, AnotherKindOfRowLeavesTheSpeed) {
  SheetScreen f;
  float rate = f.player->rate();
  f.screen->handleSpeedSelection(AdaptationOptionType::auto_(), f.screen->playerControl, f.sheet);
  EXPECT_EQ(f.player->rate(), rate);
  EXPECT_TRUE(f.recording->calls.empty());
  EXPECT_TRUE(f.events("rateChange").empty());
  f.expectSheetGoesAfterAFifthOfASecond();
}

}  // namespace
}  // namespace orvu::screentest
