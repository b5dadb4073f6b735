// What a play call sets up before any playlist arrives: the start quality,
// the stream's URL asset, the clip window the playback manager gets, and the
// analytics session opened after it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/PlayerOptions.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/TempHome.hpp"

namespace {

using orvu::AssetListManager;
using orvu::Clipping;
using orvu::OrvuAsset;
using orvu::PlayerOptions;
using Quality = OrvuAsset::VideoQuality;
namespace fs = std::filesystem;

std::shared_ptr<Quality> quality(const char* url, std::uint64_t bitrate) {
  return std::make_shared<Quality>("", bitrate, false, false, url, std::nullopt,
                                   Quality::Resolution{});
}

// The analytics session of the moment: every session start makes a new id.
std::optional<std::string> currentSession() {
  // Returns none while no session has been opened. Tests compare the value before and after a play
  // to see whether a new session began.
  return orvu::TallyoTrackingManager::shared()->fields().sessionId;
}

// A registered fps video whose stream goes nowhere (nothing listens there),
// with two qualities and a downloaded copy on disk.
class SessionStartTest : public testsupport::TempHomeTest {
 protected:
  // The manifest and the downloaded copy belong to the same asset, so each test can play it online
  // or offline without further setup.
  SessionStartTest() {
    asset->setManifestUrl("https://127.0.0.1:9/v/master.m3u8");
    asset->setVideoQualities({low, high});
    // A separate void function because the ASSERT macros return from the function they are in,
    // which a constructor does not allow.
    storeDownloadedCopy();
  }

  // A clear package of one variant, kept where the download manager finds it.
  void storeDownloadedCopy() {
    // Lies under the test's temporary home, so nothing is left in the real one.
    fs::path package = home.path() / "Library" / "Downloads" / "video-s_0a1b2c3d.movpkg";
    fs::create_directories(package / "0");
    // Each temporary stream is closed at the end of its statement, so the files are complete
    // before the bookmark is made.
    std::ofstream(package / "master.m3u8")
        << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\n0/index.m3u8\n";
    std::ofstream(package / "0" / "index.m3u8")
        << "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\n0.ts\n#EXT-X-ENDLIST\n";
    std::ofstream(package / "0" / "0.ts") << "SEG0";
    // Made after the package exists, since a bookmark refers to an item on disk; the flag true
    // says that the path is a directory.
    auto bookmark = platform::URL::fileURLWithPath(package.string(), true).bookmarkData();
    ASSERT_TRUE(bookmark);
    // The key is the asset's id, the same "video-s" that makeAsset gets below. Changing one
    // without the other would leave the copy unfound.
    platform::UserDefaults::standard()->set("video-s", platform::PropertyValue(*bookmark));
  }

  void conserve(bool on) {
    orvu::Meta_PlayerConfigOptions config;
    config.mut().conserveQualityAcrossSession = on;
    asset->setPlayerConfig(config);
  }
  // None removes the key, which differs from storing -1: the first means that no choice was kept,
  // the second that automatic quality was.
  void storeConservedIndex(std::optional<std::int64_t> index) {
    auto suite = AssetListManager::shared()->userDefaults();
    if (index) {
      ASSERT_TRUE(suite->set(AssetListManager::kConservedQualityKey, *index));
    } else {
      ASSERT_TRUE(suite->removeObject(AssetListManager::kConservedQualityKey));
    }
  }

  // Puts both ways of playing behind one signature, so a test can run the same cases online and
  // offline.
  struct Play {
    const char* name;
    std::function<void(const std::shared_ptr<PlayerOptions>&)> call;
  };
  // The functions capture this fixture and must not outlive it.
  std::vector<Play> plays() {
    return {
        {"online",
         [this](const auto& options) {
           asset->playOnline(orvu::Token{"token"}, nullptr, options);
         }},
        {"offline", [this](const auto& options) { asset->playOffline(options); }},
    };
  }

  // Shared by the whole process, so what one play leaves in it is still there for the next; tests
  // that depend on its state set it first.
  std::shared_ptr<orvu::AssetPlaybackManager> manager = orvu::AssetPlaybackManager::shared();
  std::shared_ptr<OrvuAsset> asset = assettest::makeAsset("video-s");
  std::shared_ptr<Quality> low = quality("v/360p.m3u8", 800000);
  std::shared_ptr<Quality> high = quality("v/720p.m3u8", 1600000);
};

// With two qualities the valid indexes are 0 and 1, so the cases try -1 and 2 as the nearest
// values outside. A given quality rules out the stored one even when it is not in the list:
// stranger leads to automatic quality, not to the stored index 0.
TEST_F(SessionStartTest, StartQualityIsTheGivenOneOrAConservedIndexInRange) {
  auto stranger = quality("v/1080p.m3u8", 4000000);
  struct Case {
    const char* name;
    std::optional<bool> conserveSwitch;  // none: no player configuration
    std::optional<std::int64_t> stored;
    std::shared_ptr<Quality> given;
    std::shared_ptr<Quality> expected;  // none: automatic quality
  } cases[] = {
      {"no configuration", std::nullopt, 0, nullptr, nullptr},
      {"switch off", false, 0, nullptr, nullptr},
      {"nothing stored", true, std::nullopt, nullptr, nullptr},
      {"automatic stored as -1", true, -1, nullptr, nullptr},
      {"index equal to the count", true, 2, nullptr, nullptr},
      {"index 0", true, 0, nullptr, low},
      {"index 1", true, 1, nullptr, high},
      {"the given quality wins", true, 0, high, high},
      {"a given quality not in the list", true, 0, stranger, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.conserveSwitch) {
      conserve(*c.conserveSwitch);
    } else {
      // Removes the configuration an earlier case may have set; "no configuration" is a case of
      // its own, apart from the switch being off.
      asset->setPlayerConfig(std::nullopt);
    }
    storeConservedIndex(c.stored);
    // Both start out active, so the play call has to clear the flag of each quality it does not
    // choose. Otherwise an inactive flag could simply be left over from the setup.
    for (const auto& q : {low, high}) q->setActive(true);

    asset->playOnline(orvu::Token{"token"}, c.given);

    // With automatic quality expected is null and equals neither, so both flags must be off.
    EXPECT_EQ(low->active(), c.expected == low);
    EXPECT_EQ(high->active(), c.expected == high);
    ASSERT_TRUE(asset->assetResourceLoaderDelegate());
    // Compares pointers, and null stands for automatic quality.
    EXPECT_EQ(asset->assetResourceLoaderDelegate()->activeVideoQuality(), c.expected);
  }
}

// 17.9.9 and 18.0.0 lie on either side of the limit, and 26 shows that later major versions are
// included.
TEST_F(SessionStartTest, StreamingLoadAsksForClientDataHeadersFromOs18On) {
  struct Case {
    platform::OperatingSystemVersion os;
    bool sends;
  } cases[] = {
      {{17, 9, 9}, false},
      {{18, 0, 0}, true},
      {{26, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.os.majorVersion << "." << c.os.minorVersion);
    // Set before the play call, because the choice is made while the stream's URL asset is being
    // prepared.
    platform::ProcessInfo::setOperatingSystemVersion(c.os);
    asset->playOnline(orvu::Token{"token"});
    ASSERT_TRUE(manager->urlAsset);
    EXPECT_EQ(manager->urlAsset->resourceLoader()->sendsCommonMediaClientDataAsHTTPHeaders(),
              c.sends);
  }
}

// A clip window belongs to the video it was given for: another video played
// without one, online or offline, plays whole instead of stopping where the
// earlier video's window ended. (The same video played again keeps it: see
// the "no options" cases below.)
TEST_F(SessionStartTest, AnotherVideoPlayedWithoutAClipWindowHasNone) {
  auto first = assettest::makeAsset("video-c");
  first->setManifestUrl("https://127.0.0.1:9/v/clipped.m3u8");
  first->setDuration(15.0);
  // The window from 2 to 6 lies inside the 15 seconds of the first video, so it is taken over and
  // really is there to be left behind.
  auto clipped = std::make_shared<PlayerOptions>(std::make_shared<Clipping>("#FF0000", 2, 6, true));
  for (const auto& play : plays()) {
    // No options at all and options without a clip are two ways of giving no window, and both must
    // drop the earlier one.
    for (const auto& options :
         {std::shared_ptr<PlayerOptions>(), std::make_shared<PlayerOptions>(nullptr)}) {
      SCOPED_TRACE(testing::Message() << play.name << (options ? ", options without a clip" : ""));
      // Played again in every round, since the round before has replaced both the resource and the
      // window.
      first->playOnline(orvu::Token{"token"}, nullptr, clipped);
      // Makes sure there is a window to lose; without this the null check below could pass for the
      // wrong reason.
      ASSERT_TRUE(manager->clippingsConfig && manager->clippingsConfig->clipEnd());

      play.call(options);

      EXPECT_EQ(manager->resource, asset);
      EXPECT_EQ(manager->clippingsConfig, nullptr);
    }
  }
}

TEST_F(SessionStartTest, ClipWindowIsFittedToTheDurationBeforeItReachesThePlaybackManager) {
  // asGiven passes on the host's own object, fitted replaces it with a new one, cleared leaves the
  // playback manager without a window, and unchanged keeps the earlier one. A fitted end is cut to
  // whole seconds: 10 to 20 in a video of 14.6 seconds becomes 10 to 14. A start at 15 of 15
  // leaves nothing, so the fitted window is empty, while a start at 20 clears it.
  enum class Outcome { asGiven, fitted, cleared, unchanged };
  struct Case {
    const char* name;
    std::optional<double> duration;
    bool withOptions;
    bool withClipping;
    std::uint64_t start, end;
    Outcome outcome;
    // The fitted window in whole seconds; none when it came out empty.
    std::optional<std::pair<std::int64_t, std::int64_t>> fitted;
  } cases[] = {
      {"inside the video", 15.0, true, true, 5, 10, Outcome::asGiven, {}},
      {"ending with the video", 15.0, true, true, 10, 15, Outcome::asGiven, {}},
      {"end past the duration", 15.0, true, true, 10, 20, Outcome::fitted, {{10, 15}}},
      {"end past a fractional duration", 14.6, true, true, 10, 20, Outcome::fitted, {{10, 14}}},
      {"start at the duration", 15.0, true, true, 15, 20, Outcome::fitted, std::nullopt},
      {"start after the duration", 15.0, true, true, 20, 30, Outcome::cleared, {}},
      {"a refused window", 15.0, true, true, 20, 10, Outcome::cleared, {}},
      {"no duration", std::nullopt, true, true, 0, 20, Outcome::fitted, std::nullopt},
      {"no options", 15.0, false, false, 0, 0, Outcome::unchanged, {}},
      {"options without a clip", 15.0, true, false, 0, 0, Outcome::unchanged, {}},
  };
  auto screen = orvu::sharedPlayerViewController();
  for (const auto& play : plays()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << play.name << ", " << c.name);
      asset->setDuration(c.duration);
      auto earlier = std::make_shared<Clipping>("#000000", 1, 2, true);
      // The manager and the screen get the same earlier window, so the checks can tell for each of
      // them whether the play call replaced it.
      manager->clippingsConfig = earlier;
      screen->setClipping(earlier);
      auto hostClip = std::make_shared<Clipping>("#FF0000", c.start, c.end, true);
      std::shared_ptr<PlayerOptions> options;
      if (c.withOptions)
        options = std::make_shared<PlayerOptions>(c.withClipping ? hostClip : nullptr);

      play.call(options);

      // The window is applied to the item that play call has just installed.
      ASSERT_TRUE(manager->player->currentItem());
      switch (c.outcome) {
        // The asset has already been played by the rows above, so this counts as the same video
        // played again and keeps its window. As the first row of the table it could follow another
        // video instead.
        case Outcome::unchanged:
          EXPECT_EQ(manager->clippingsConfig, earlier);
          EXPECT_EQ(screen->clipping(), earlier);
          break;
        // The two holders differ here: the manager drops its window, but the screen is not told
        // and still has the earlier one.
        case Outcome::cleared:
          EXPECT_EQ(manager->clippingsConfig, nullptr);
          EXPECT_EQ(screen->clipping(), earlier);
          break;
        case Outcome::asGiven:
          EXPECT_EQ(screen->clipping(), hostClip);
          ASSERT_TRUE(manager->clippingsConfig && manager->clippingsConfig->clipEnd());
          // Times are kept in tenths of a second, so an end of 10 seconds has the value 100.
          EXPECT_EQ(manager->clippingsConfig->clipEnd()->value,
                    static_cast<std::int64_t>(c.end) * 10);
          break;
        case Outcome::fitted: {
          auto applied = screen->clipping();
          ASSERT_TRUE(applied);
          // Fitting must not alter or reuse the host's object, so a third one is expected.
          EXPECT_NE(applied, hostClip);
          EXPECT_NE(applied, earlier);
          // The host's marker colour is not carried over to the fitted window.
          EXPECT_FALSE(applied->markerColor());
          if (c.fitted) {
            ASSERT_TRUE(applied->clipStart() && applied->clipEnd());
            // Start and end use a timescale of 10 as well: 14 seconds is 140 tenths.
            EXPECT_EQ(*applied->clipStart(), platform::CMTime(c.fitted->first * 10, 10));
            EXPECT_EQ(*applied->clipEnd(), platform::CMTime(c.fitted->second * 10, 10));
            EXPECT_EQ(applied->clipped(), true);
          } else {
            // An empty window has none of the three values, instead of a start and an end that are
            // equal.
            EXPECT_FALSE(applied->clipStart() || applied->clipEnd() || applied->clipped());
          }
          break;
        }
      }
    }
  }
}

TEST_F(SessionStartTest, ClipWindowIsHandedOverBeforeTheAnalyticsSessionOpens) {
  // An empty fitted window warns while it is handed over: the warning tells
  // how many sessions were open at that moment.
  asset->setDuration(std::nullopt);
  // Guards the list because log lines may be written from other threads than the test's.
  std::mutex mutex;
  std::vector<std::optional<std::string>> sessionsAtWarning;
  // Uses the moment of the warning as a probe: the session id read inside the sink shows whether
  // the new session was already open. Other log lines are passed over.
  orvu::LogOutput::setSink([&](std::string_view line) {
    if (line.find("Invalid clip time") == std::string_view::npos) return;
    std::lock_guard lock(mutex);
    sessionsAtWarning.push_back(currentSession());
  });
  for (const auto& play : plays()) {
    SCOPED_TRACE(play.name);
    {
      // Held in a block of its own so that it is released before the play call. The sink locks the
      // same mutex, which is not recursive, and would block if it were still held.
      std::lock_guard lock(mutex);
      sessionsAtWarning.clear();
    }
    // None if no session has been opened yet; in the offline round it is the id from the online
    // round.
    auto before = currentSession();
    play.call(
        std::make_shared<PlayerOptions>(std::make_shared<Clipping>(std::nullopt, 0, 20, true)));
    EXPECT_TRUE(currentSession().has_value());
    // Shows that the play call did open a session, without which the order checked below would
    // mean nothing.
    EXPECT_NE(currentSession(), before);
    std::lock_guard lock(mutex);
    // At least one warning must have come, or the loop below would check nothing.
    ASSERT_FALSE(sessionsAtWarning.empty());
    // The old id at each warning proves that the window was handed over first and the new session
    // opened after it.
    for (auto open : sessionsAtWarning) EXPECT_EQ(open, before);
  }
  // The sink refers to the mutex and the list of this test, so it has to be removed before they go
  // out of scope.
  orvu::LogOutput::setSink(nullptr);
}

}  // namespace
