/*
 * Checks a holder of optional playing information: a set replaces the whole dictionary, nullopt
 * clears it, and each set adds an entry to the centre's history. Keeping that history is switched
 * by a static function, not per centre, so a test that turns it off must turn it on again. The
 * last test covers artwork, which gets its image by calling a handler with the wanted size.
 */
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

TEST(MPNowPlayingInfoCenter, ReplacesAndClearsKeepingAHistory) {
  MPNowPlayingInfoCenter centre;
  EXPECT_FALSE(centre.nowPlayingInfo());
  centre.setNowPlayingInfo(MPNowPlayingInfo{{MPMediaItemPropertyTitle, std::string("a")}});
  centre.setNowPlayingInfo(MPNowPlayingInfo{{MPNowPlayingInfoPropertyPlaybackRate, 1.5f}});
  ASSERT_TRUE(centre.nowPlayingInfo());
  // The title from the first set is gone: nothing is merged.
  EXPECT_EQ(*centre.nowPlayingInfo(),
            (MPNowPlayingInfo{{MPNowPlayingInfoPropertyPlaybackRate, 1.5f}}));
  centre.setNowPlayingInfo(std::nullopt);
  EXPECT_FALSE(centre.nowPlayingInfo());
  auto history = centre.historyForTesting();
  ASSERT_EQ(history.size(), 3u);
  // Entries stand in the order they were set, and clearing counts as one: title, rate, then the
  // empty value at index 2.
  EXPECT_EQ(history[0]->count(MPMediaItemPropertyTitle), 1u);
  EXPECT_FALSE(history[2]);
}

// Off, the history keeps nothing, however often the information changes:
// a long playback sets it on every tick.
TEST(MPNowPlayingInfoCenter, KeepsNoHistoryWhenOff) {
  MPNowPlayingInfoCenter::setKeepsHistoryForTesting(false);
  MPNowPlayingInfoCenter centre;
  for (int tick = 0; tick < 100; ++tick)
    centre.setNowPlayingInfo(
        MPNowPlayingInfo{{MPNowPlayingInfoPropertyElapsedPlaybackTime, static_cast<double>(tick)}});
  // Turned on again before the checks, for the tests that follow in this process; the sets made
  // while it was off are not added afterwards.
  MPNowPlayingInfoCenter::setKeepsHistoryForTesting(true);
  EXPECT_TRUE(centre.historyForTesting().empty());
  EXPECT_EQ(*centre.nowPlayingInfo(),
            (MPNowPlayingInfo{{MPNowPlayingInfoPropertyElapsedPlaybackTime, 99.0}}));
}

// Writers on several threads and a reader: each value read is one that was
// written whole (the thread sanitizer checks the rest).
TEST(MPNowPlayingInfoCenter, WritersOnSeveralThreadsReplaceWholeValues) {
  MPNowPlayingInfoCenter centre;
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w) {
    writers.emplace_back([&centre, w] {
      for (int i = 0; i < 200; ++i) {
        // Reading, changing and setting are separate steps, so another writer may set in between.
        // The pair still matches, because both keys are overwritten with this writer's w before
        // the set.
        auto info = centre.nowPlayingInfo().value_or(MPNowPlayingInfo{});
        info[MPMediaItemPropertyTitle] = std::to_string(w);
        info[MPNowPlayingInfoPropertyElapsedPlaybackTime] = static_cast<double>(w);
        centre.setNowPlayingInfo(info);
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    // There is nothing to read until a writer has made its first set, so early rounds may check
    // nothing.
    if (auto info = centre.nowPlayingInfo()) {
      auto title = std::get<std::string>(info->at(MPMediaItemPropertyTitle));
      // Goes through int because to_string of the double 1 gives "1.000000", while the title is
      // "1".
      EXPECT_EQ(std::to_string(static_cast<int>(
                    std::get<double>(info->at(MPNowPlayingInfoPropertyElapsedPlaybackTime)))),
                title);
    }
  }
  for (auto& writer : writers) writer.join();
  // 3 writers times 200 sets: a value soon replaced by another thread still has its entry.
  EXPECT_EQ(centre.historyForTesting().size(), 600u);
}

TEST(MPMediaItemArtwork, BoundsAndTheImageOfTheHandler) {
  auto image = std::make_shared<UIImage>(UIImage::Origin::decoded, "", CGSize{64, 48});
  std::vector<CGSize> asked;
  MPMediaItemArtwork artwork({64, 48}, [&](CGSize size) {
    asked.push_back(size);
    return image;
  });
  EXPECT_EQ(artwork.bounds(), (CGRect{{0, 0}, {64, 48}}));
  EXPECT_EQ(artwork.image({10, 10}), image);
  EXPECT_EQ(asked, (std::vector<CGSize>{{10, 10}}));
  // With no handler to call, the image is null.
  EXPECT_EQ(MPMediaItemArtwork({1, 1}, nullptr).image({1, 1}), nullptr);
}

}  // namespace
}  // namespace platform
