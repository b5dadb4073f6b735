#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "MediaFixtures.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"

namespace mediatest {

// A ready 10 s item on a player, with the clock in manual mode. Its forward
// buffer holds the whole item: time never waits for a segment.
struct ReadyPlayer {
  testsupport::ManualClock clock;
  std::shared_ptr<MemoryLoader> loader = std::make_shared<MemoryLoader>();
  std::shared_ptr<platform::AVPlayerItem> item;
  std::shared_ptr<platform::AVPlayer> player = platform::AVPlayer::make();

  ReadyPlayer() {
    loader->serve("lumenoMain://h/m.m3u8",
                  "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:6,\na.ts\n#EXTINF:4,\nb.ts\n");
    loader->serve("lumenoMain://h/a.ts", "segment a");
    loader->serve("lumenoMain://h/b.ts", "segment b");
    auto asset = platform::AVURLAsset::make(*platform::URL::string("lumenoMain://h/m.m3u8"));
    asset->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("loader"));
    item = platform::AVPlayerItem::make(asset);
    player->replaceCurrentItem(item);
    EXPECT_TRUE(testsupport::pumpMainUntil(
        [&] { return item->status() == platform::AVPlayerItem::Status::readyToPlay; }));
  }
  double now() const { return player->currentTime().seconds(); }
};

}  // namespace mediatest
