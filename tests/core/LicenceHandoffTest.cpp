/*
 * Checks two things handed to an asset: a watermark payload and a resume position. A payload is
 * decoded in the background and changes the asset's marks; if the credentials are the asset's
 * offline ones, the stored map and its file change as well. Because that work is asynchronous, the
 * tests wait until it has released the asset before they compare. The resume tests run on a manual
 * clock and weigh a given position against the age of a locally saved one.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/Data.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"

namespace {

using orvu::Credentials;
using orvu::TokenType;
using orvu::WaterMarkInfo;

std::string base64(const std::string& text) {
  return platform::Base64::encode(platform::dataFromString(text));
}

// A well-formed list with one mark. The tests look for its text and colour again after decoding
// and storing.
const char* const kOneMark = R"([{"type":"text","text":"viewer 42","color":"#00FF00","x":5}])";

class LicenceHandoffTest : public testsupport::TempHomeTest {
 protected:
  // Hands `payload` over and waits until the background work has run and
  // let go of the asset.
  void handOver(std::optional<std::string> payload, const Credentials& credentials) {
    // The background work holds a share of the asset while it runs, so the count returning to its
    // starting value means it is done. It must be read before the call, which may already add a
    // holder. Nothing else may take or drop a share meanwhile.
    auto holders = asset.use_count();
    asset->handleWaterMarkPayload(std::move(payload), credentials);
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return asset.use_count() == holders; }));
  }
  static std::vector<WaterMarkInfo> marks(const std::string& text) {
    WaterMarkInfo mark;
    mark.text = text;
    mark.color = orvu::CodableColor::fromText("#123");
    return {mark};
  }

  std::shared_ptr<orvu::OrvuAsset> asset = assettest::makeAsset("wm");
  Credentials online{"T-online", std::nullopt, std::nullopt, TokenType::token};
  // Set on the asset through setOfflineCredentials, and then handed over with a payload to make it
  // count as an offline licence.
  Credentials offline{"T-offline", "PI", std::nullopt, TokenType::otp};
  std::shared_ptr<orvu::WaterMarkStorageManager> store = orvu::WaterMarkStorageManager::shared();
};

// An absent, empty or undecodable payload clears the asset's marks, while valid base64 with
// unusable content leaves the old ones. One unreadable mark rejects the list. With the offline
// credentials the store follows the asset: a list replaces the entry, no payload removes it, and
// an unusable list touches neither memory nor file.
TEST_F(LicenceHandoffTest, WatermarkPayloadsChangeThePlaybackAndOnlyTheOfflineCopyIsStored) {
  struct Case {
    const char* name;
    std::optional<std::string> payload;
    bool offlineLicence;
    // Expected afterwards; the asset and the store start with "old".
    std::optional<std::string> assetMark;
    std::optional<std::string> storedMark;
    bool saved;
  } cases[] = {
      {"online, no payload", std::nullopt, false, std::nullopt, "old", false},
      {"online, empty payload", "", false, std::nullopt, "old", false},
      {"online, not base64", "not base64!", false, std::nullopt, "old", false},
      {"online, base64 but no list", base64(R"({"type":"text"})"), false, "old", "old", false},
      {"online, one unreadable mark", base64(R"([{"type":"blink","text":"x","color":"#fff"}])"),
       false, "old", "old", false},
      {"online, a list", base64(kOneMark), false, "viewer 42", "old", false},
      {"offline, a list", base64(kOneMark), true, "viewer 42", "viewer 42", true},
      {"offline, no payload", std::nullopt, true, std::nullopt, std::nullopt, true},
      {"offline, not a list", base64("[1]"), true, "old", "old", false},
  };
  asset->setOfflineCredentials(offline);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asset->setWaterMarks(marks("old"));
    // The file lacks an entry of the map, which only a save writes.
    store->setAnnoationsList({{"wm", marks("old")}, {"other", marks("kept")}});
    store->save();
    store->setAnnoationsList(
        {{"wm", marks("old")}, {"other", marks("kept")}, {"unsaved", marks("x")}});

    handOver(c.payload, c.offlineLicence ? offline : online);

    auto now = asset->waterMarks();
    EXPECT_EQ(now ? std::optional(now->front().text) : std::nullopt, c.assetMark);
    auto inFile = store->load();
    ASSERT_TRUE(inFile);
    // Memory and file must agree. The maps are copied because operator[] is not available on a
    // const map.
    for (auto stored : {store->annoationsList(), *inFile}) {
      EXPECT_EQ(stored.count("wm") ? std::optional(stored["wm"].front().text) : std::nullopt,
                c.storedMark);
      EXPECT_EQ(stored["other"].front().text, "kept");
      // The colour comes back as the licence gave it.
      if (c.storedMark == "viewer 42") {
        EXPECT_EQ(stored["wm"].front().color.text(), "#00FF00");
      }
    }
    // The extra entry exists only in memory until something saves, so finding it in the file
    // proves that this hand-off wrote the file.
    EXPECT_EQ(inFile->count("unsaved"), c.saved ? 1u : 0u);
  }
}

TEST_F(LicenceHandoffTest, HandOffsOfSeveralVideosAtOnceKeepEveryEntry) {
  // Many at once, round after round, so that a store update that is not one
  // step would lose entries.
  constexpr int kVideos = 24;
  constexpr int kRounds = 20;
  std::vector<std::shared_ptr<orvu::OrvuAsset>> videos;
  for (int i = 0; i < kVideos; ++i) {
    videos.push_back(assettest::makeAsset("wm-" + std::to_string(i)));
    videos.back()->setOfflineCredentials(offline);
  }
  std::vector<long> holders;
  // Counted once before the first round. Every round waits for these same values, so no work of
  // one round can run on into the next.
  for (const auto& video : videos) holders.push_back(video.use_count());

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // Drops the videos' entries from the round before; otherwise a lost update would be hidden by
    // an old entry.
    store->setAnnoationsList({{"other", marks("kept")}});
    for (const auto& video : videos) video->handleWaterMarkPayload(base64(kOneMark), offline);
    ASSERT_TRUE(testsupport::pumpMainUntil([&] {
      for (std::size_t i = 0; i < videos.size(); ++i)
        if (videos[i].use_count() != holders[i]) return false;
      return true;
    }));

    auto stored = store->annoationsList();
    // 24 videos and the untouched "other" make 25 entries. Two updates that read the same old map
    // would leave fewer.
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kVideos) + 1);
    // The last save wrote the whole map, not a copy older than another's.
    EXPECT_EQ(store->load(), stored);
    for (const auto& video : videos) EXPECT_EQ(stored.count(video->videoId()), 1u);
    EXPECT_EQ(stored["other"].front().text, "kept");
  }
}

class ResumeTimeTest : public testsupport::TempHomeTest {
 protected:
  // Time stands still unless moved, so a record's age is exactly the number in the table.
  testsupport::ManualClock clock;  // wall time 1'800'000'000
  std::shared_ptr<orvu::OrvuAsset> asset = assettest::makeAsset("rv");
};

// A local record is fresh if its age is from zero up to and including the threshold: 3 s against
// 5000 ms keeps the asset's 7 s, 6 s does not, and neither does a time in the future. A negative
// position is ignored, as is 10'000'000'000 s, which is 10^19 ns and beyond a signed 64-bit
// integer.
TEST_F(ResumeTimeTest, TheServerPositionWinsUnlessALocalOneIsFresh) {
  struct Case {
    const char* name;
    std::optional<double> savedSecondsAgo;  // none: no local record
    std::int64_t thresholdMilliseconds;
    std::int64_t seconds;
    double expected;  // the asset starts at 7 s
  } cases[] = {
      // Cases without a record come first: a record stays once saved.
      {"no local record", std::nullopt, 5000, 120, 120},
      {"no record, huge threshold", std::nullopt, 1'000'000'000, 120, 120},
      {"saved 3 s ago", 3, 5000, 120, 7},
      {"saved 6 s ago", 6, 5000, 120, 120},
      {"saved 6 s in the future", -6, 5000, 120, 120},
      {"threshold 0, saved now", 0, 0, 120, 7},
      {"threshold 0, saved 1 s ago", 1, 0, 120, 120},
      {"negative position", std::nullopt, 5000, -5, 7},
      {"position past a nanosecond time", std::nullopt, 5000, 10'000'000'000, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto registry = orvu::AssetListManager::shared();
    // The saved position of 30 s never becomes the result. Only the record's age matters, and a
    // fresh one leaves the asset's own time alone.
    if (c.savedSecondsAgo)
      registry->saveLastPlaybackTime("rv", 30, platform::Clock::wallNow() - *c.savedSecondsAgo);
    asset->setPlaybackResumeTime(platform::CMTime(7, 1));

    asset->applyResumeTime(c.seconds, c.thresholdMilliseconds);

    EXPECT_DOUBLE_EQ(asset->playbackResumeTime().seconds(), c.expected);
    // The asset starts with timescale 1, so a nanosecond timescale shows that the given position
    // was really written.
    if (c.expected == 120) {
      EXPECT_EQ(asset->playbackResumeTime().timescale, 1'000'000'000);
    }
  }
}

}  // namespace
