// The item's buffer flags: they follow the loaded segments and the time,
// and a test can script them instead.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ReadyPlayer.hpp"

using namespace platform;
using mediatest::ReadyPlayer;
using testsupport::pumpMainUntil;

namespace {

struct Flags {
  bool empty, full, likely;
  std::vector<std::pair<double, double>> ranges;
  friend bool operator==(const Flags&, const Flags&) = default;
};

Flags flagsOf(const AVPlayerItem& item) {
  Flags flags{item.isPlaybackBufferEmpty(),
              item.isPlaybackBufferFull(),
              item.isPlaybackLikelyToKeepUp(),
              {}};
  for (const auto& range : item.loadedTimeRanges())
    flags.ranges.emplace_back(range.start.seconds(), range.end().seconds());
  return flags;
}

void PrintTo(const Flags& f, std::ostream* os) {
  *os << "{empty " << f.empty << ", full " << f.full << ", likely " << f.likely << ", ranges";
  for (auto [a, b] : f.ranges) *os << " [" << a << ", " << b << ")";
  *os << "}";
}

// Segments of 4, 4 and 2 s with a 3 s forward buffer; the second segment
// never arrives.
struct SecondSegmentMissing {
  std::shared_ptr<mediatest::MemoryLoader> loader = std::make_shared<mediatest::MemoryLoader>();
  std::shared_ptr<AVPlayerItem> item;

  SecondSegmentMissing() {
    loader->serve("lumenoMain://h/m.m3u8",
                  "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\na.ts\n#EXTINF:4,\nb.ts\n"
                  "#EXTINF:2,\nc.ts\n");
    loader->serve("lumenoMain://h/a.ts", "segment a");
    loader->hang.push_back("lumenoMain://h/b.ts");
    auto asset = AVURLAsset::make(*URL::string("lumenoMain://h/m.m3u8"));
    asset->resourceLoader()->setDelegate(loader, DispatchQueue::make("loader"));
    item = AVPlayerItem::make(asset);
    item->setPreferredForwardBufferDuration(3);
  }
};

}  // namespace

TEST(AVPlayerItemBuffer, FlagsFollowTheBufferAsTimeReachesASegmentStillLoading) {
  testsupport::ManualClock clock;
  SecondSegmentMissing stream;
  const auto& item = stream.item;
  EXPECT_EQ(flagsOf(*item), (Flags{true, false, false, {}}));  // not ready

  std::vector<bool> emptyChanges;
  auto token = item->observeIsPlaybackBufferEmpty(
      {.newValue = true}, [&](const auto& change) { emptyChanges.push_back(*change.newValue); });
  auto player = AVPlayer::make(item);
  ASSERT_TRUE(pumpMainUntil([&] { return item->status() == AVPlayerItem::Status::readyToPlay; }));
  // The first segment may still be on its way when the item turns ready.
  ASSERT_TRUE(pumpMainUntil([&] { return flagsOf(*item) == Flags{false, true, true, {{0, 4}}}; }));

  player->play();
  clock.advance(4.5);
  testsupport::pumpMain();
  EXPECT_EQ(player->timeControlStatus(), AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate);
  EXPECT_EQ(flagsOf(*item), (Flags{true, false, false, {{0, 4}}}));
  EXPECT_EQ(emptyChanges, (std::vector<bool>{false, true}));

  player->seek(CMTime(1, 1));                                       // back into the loaded run
  EXPECT_EQ(flagsOf(*item), (Flags{false, true, true, {{0, 4}}}));  // holds [1, 4)
}

TEST(AVPlayerItemBuffer, AStallEmptiesTheBufferUntilItEnds) {
  ReadyPlayer p;
  // The second segment may still be on its way when the item turns ready.
  ASSERT_TRUE(pumpMainUntil([&] {
    return flagsOf(*p.item) == Flags{false, true, true, {{0, 10}}};
  }));
  p.item->setStalledForTesting(true);
  EXPECT_EQ(flagsOf(*p.item), (Flags{true, false, false, {{0, 10}}}));
  p.item->setStalledForTesting(false);
  EXPECT_EQ(flagsOf(*p.item), (Flags{false, true, true, {{0, 10}}}));
}

TEST(AVPlayerItemBuffer, ScriptedFlagsAreObservedAndStayAsSet) {
  ReadyPlayer p;
  // Settled first: a segment arriving later would change the flags itself.
  ASSERT_TRUE(pumpMainUntil([&] {
    return flagsOf(*p.item) == Flags{false, true, true, {{0, 10}}};
  }));
  std::vector<std::string> changes;
  auto record = [&](const char* name) {
    return [&changes, name](const ObservedChange<bool>& change) {
      changes.push_back(std::string(name) + (*change.newValue ? " true" : " false"));
    };
  };
  auto empty = p.item->observeIsPlaybackBufferEmpty({.newValue = true}, record("empty"));
  auto full = p.item->observeIsPlaybackBufferFull({.newValue = true}, record("full"));
  auto likely = p.item->observeIsPlaybackLikelyToKeepUp({.newValue = true}, record("likely"));
  std::vector<std::vector<CMTimeRange>> rangeChanges;
  auto ranges = p.item->observeLoadedTimeRanges(
      {.newValue = true}, [&](const auto& change) { rangeChanges.push_back(*change.newValue); });

  p.item->setPlaybackBufferEmptyForTesting(true);
  p.item->setPlaybackBufferFullForTesting(false);
  p.item->setPlaybackLikelyToKeepUpForTesting(false);
  p.item->setLoadedTimeRangesForTesting({CMTimeRange(CMTime(1, 1), CMTime(2, 1))});
  EXPECT_EQ(changes, (std::vector<std::string>{"empty true", "full false", "likely false"}));
  ASSERT_EQ(rangeChanges.size(), 1u);

  // Playing, seeking and stalling no longer touch the scripted flags.
  changes.clear();
  p.player->play();
  p.player->seek(CMTime(5, 1));
  p.item->setStalledForTesting(true);
  p.clock.advance(1);
  testsupport::pumpMain();
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(flagsOf(*p.item), (Flags{true, false, false, {{1, 3}}}));
}

// A test that scripts the flags from an observer, while the item publishes
// newly computed ones, keeps what it scripted.
TEST(AVPlayerItemBuffer, FlagsScriptedWhileNewOnesArePublishedStayAsScripted) {
  testsupport::ManualClock clock;
  SecondSegmentMissing stream;
  const auto& item = stream.item;
  auto player = AVPlayer::make(item);
  ASSERT_TRUE(pumpMainUntil([&] { return flagsOf(*item) == Flags{false, true, true, {{0, 4}}}; }));

  // Time reaching the missing segment empties the buffer; the first change
  // that announces it scripts all four flags.
  bool scripted = false;
  auto token = item->observeIsPlaybackBufferEmpty({.newValue = true}, [&](const auto& change) {
    if (!*change.newValue || std::exchange(scripted, true)) return;
    item->setPlaybackBufferEmptyForTesting(true);
    item->setPlaybackBufferFullForTesting(true);
    item->setPlaybackLikelyToKeepUpForTesting(true);
    item->setLoadedTimeRangesForTesting({CMTimeRange(CMTime(1, 1), CMTime(2, 1))});
  });
  player->play();
  clock.advance(4.5);
  testsupport::pumpMain();
  EXPECT_EQ(flagsOf(*item), (Flags{true, true, true, {{1, 3}}}));
}
