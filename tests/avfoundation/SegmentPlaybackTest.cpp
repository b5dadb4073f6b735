// The player loads the segments as playback time reaches them, several side
// by side: a segment that cannot be loaded fails the item there, one still on
// its way holds time.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "MediaFixtures.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "Platform/Foundation/URLErrors.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"

using namespace platform;
using testsupport::pumpMainUntil;
using testsupport::VideoService;
using Fault = VideoService::SegmentFault;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCbcsiKeyURL = "lumenokey://keys.marker.test/keys/cbcsi-k1";

class SegmentPlayback : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    testsupport::LoopbackServer::trustTestCA();
    ASSERT_TRUE(service.start());
  }

  // A ready item of `url` on a player whose time only the test moves. The
  // keys are answered as the library would answer them: fps keys by a key
  // delegate, the cbcsi key by the resource loader.
  struct Played {
    std::shared_ptr<mediatest::KeyDelegate> keys = std::make_shared<mediatest::KeyDelegate>();
    std::shared_ptr<mediatest::MemoryLoader> loader = std::make_shared<mediatest::MemoryLoader>();
    std::shared_ptr<AVContentKeySession> session =
        AVContentKeySession::make(AVContentKeySystem::fairPlayStreaming);
    std::shared_ptr<AVPlayerItem> item;
    std::shared_ptr<AVPlayer> player = AVPlayer::make();
    std::mutex mutex;
    std::vector<AVPlayerItem::Status> statuses;  // guarded by mutex
    Observation statusToken;

    double now() const { return player->currentTime().seconds(); }
    bool waits() const {
      return player->timeControlStatus() ==
             AVPlayer::TimeControlStatus::waitingToPlayAtSpecifiedRate;
    }
    std::vector<AVPlayerItem::Status> seen() {
      std::lock_guard lock(mutex);
      return statuses;
    }
  };
  // An item of `url` on a player, loading; load() waits for it to settle.
  std::unique_ptr<Played> begin(const URL& url, double forwardBuffer) {
    auto p = std::make_unique<Played>();
    auto key = VideoService::keyFor("cbcsi-k1");
    p->loader->resources[kCbcsiKeyURL] = Data(key.begin(), key.end());
    auto asset = AVURLAsset::make(url);
    asset->resourceLoader()->setDelegate(p->loader, DispatchQueue::make("test.loader"));
    p->session->setDelegate(p->keys, DispatchQueue::make("test.keys"));
    p->session->addContentKeyRecipient(asset);
    p->item = AVPlayerItem::make(asset);
    p->item->setPreferredForwardBufferDuration(forwardBuffer);
    auto* played = p.get();
    p->statusToken = p->item->observeStatus({.newValue = true}, [played](const auto& change) {
      std::lock_guard lock(played->mutex);
      played->statuses.push_back(*change.newValue);
    });
    p->player->replaceCurrentItem(p->item);
    return p;
  }
  std::unique_ptr<Played> load(const URL& url, double forwardBuffer) {
    auto p = begin(url, forwardBuffer);
    // Observers run on the changing thread just after the change: wait for
    // the record as well as the status.
    EXPECT_TRUE(pumpMainUntil(
        [&] { return p->item->status() != AVPlayerItem::Status::unknown && !p->seen().empty(); }));
    return p;
  }
  std::unique_ptr<Played> load(const std::string& videoId, double forwardBuffer) {
    return load(service.server().url("/v/" + videoId + "/master.m3u8"), forwardBuffer);
  }

  // Moves the clock on in steps until the item ends, waiting out each
  // segment still on its way; false when it does not end.
  bool playToEnd(Played& p) {
    int ended = 0;
    auto observer = NotificationCenter::defaultCenter()->addObserver(
        std::string(AVPlayerItemDidPlayToEndTimeNotification), p.item, nullptr,
        [&](const Notification&) { ++ended; });
    p.player->play();
    for (int step = 0; step < 100 && ended == 0; ++step) {
      if (!pumpMainUntil([&] { return !p.waits(); })) break;
      clock.advance(0.5);
    }
    testsupport::pumpMain();
    NotificationCenter::defaultCenter()->removeObserver(observer);
    return ended == 1;
  }

  testsupport::ManualClock clock;
  VideoService service;
};

// A package folder as a download leaves it, but with the segments as byte
// ranges into one media file.
URL writePackage(const fs::path& folder) {
  fs::create_directories(folder / "0");
  std::ofstream(folder / "master.m3u8") << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n0/index.m3u8\n";
  std::ofstream(folder / "0/index.m3u8")
      << "#EXTM3U\n#EXT-X-TARGETDURATION:6\n"
         "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://"
         "fps-k1\",KEYFORMAT=\"com.apple."
         "streamingkeydelivery\"\n"
         "#EXTINF:6.0,\n#EXT-X-BYTERANGE:4@0\nmain.mp4\n"
         "#EXTINF:6.0,\n#EXT-X-BYTERANGE:5\nmain.mp4\n"
         "#EXTINF:6.0,\n#EXT-X-BYTERANGE:6\nmain.mp4\n#EXT-X-ENDLIST\n";
  std::ofstream(folder / "0/main.mp4") << "AAAABBBBBCCCCCC";
  return URL::fileURLWithPath(folder.string());
}

}  // namespace

TEST_F(SegmentPlayback, BrokenMiddleSegmentFailsTheItemWhenPlaybackReachesIt) {
  struct Case {
    const char* video;
    Fault fault;
    const char* domain;
    long code;
  } cases[] = {
      {VideoService::kFpsVideo, Fault::missing, AVFoundationErrorDomain, AVErrorUnknown},
      {VideoService::kFpsVideo, Fault::cut, NSURLErrorDomain, NSURLErrorNetworkConnectionLost},
      {VideoService::kCbcsiVideo, Fault::missing, AVFoundationErrorDomain, AVErrorUnknown},
      {VideoService::kCbcsiVideo, Fault::cut, NSURLErrorDomain, NSURLErrorNetworkConnectionLost},
      {VideoService::kCbcsiVideo, Fault::truncated, AVFoundationErrorDomain, AVErrorDecodeFailed},
      {VideoService::kCbcsiVideo, Fault::corrupted, AVFoundationErrorDomain, AVErrorDecodeFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.video) + " fault " + std::to_string(static_cast<int>(c.fault)));
    VideoService service;  // a fresh catalogue for each case
    ASSERT_TRUE(service.start());
    service.breakSegment(c.video, 1, c.fault);  // 6 s to 12 s
    auto p = load(service.server().url(std::string("/v/") + c.video + "/master.m3u8"), 2);
    ASSERT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);

    // The first segment plays; the second one's load starts 2 s before it.
    p->player->play();
    clock.advance(5.5);
    EXPECT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);
    EXPECT_DOUBLE_EQ(p->now(), 5.5);
    clock.advance(2);
    ASSERT_TRUE(pumpMainUntil([&] { return p->item->status() == AVPlayerItem::Status::failed; }));
    EXPECT_EQ(p->item->error()->domain, c.domain);
    EXPECT_EQ(p->item->error()->code, c.code);
    EXPECT_DOUBLE_EQ(p->now(), 6.0);  // held where the broken segment starts
    EXPECT_EQ(p->seen(), (std::vector<AVPlayerItem::Status>{AVPlayerItem::Status::readyToPlay,
                                                            AVPlayerItem::Status::failed}));
    EXPECT_EQ(service.server().requestCount(VideoService::segmentPath(c.video, 1)), 1u);
    EXPECT_EQ(service.server().requestCount(VideoService::segmentPath(c.video, 2)), 0u);
  }
}

TEST_F(SegmentPlayback, BrokenSegmentAtTheStartFailsTheItemBeforeItIsReady) {
  service.breakSegment(VideoService::kCbcsiVideo, 0, Fault::corrupted);
  auto p = load(VideoService::kCbcsiVideo, 2);
  EXPECT_EQ(p->item->status(), AVPlayerItem::Status::failed);
  EXPECT_EQ(p->item->error()->code, AVErrorDecodeFailed);
  EXPECT_EQ(p->seen(), std::vector<AVPlayerItem::Status>{AVPlayerItem::Status::failed});
}

TEST_F(SegmentPlayback, GoodVideoPlaysToItsEndLoadingEachSegmentOnce) {
  for (const char* video : {VideoService::kFpsVideo, VideoService::kCbcsiVideo}) {
    SCOPED_TRACE(video);
    auto p = load(video, 2);
    ASSERT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);
    // Only the buffer at the start is loaded before playback.
    EXPECT_EQ(service.server().requestCount(VideoService::segmentPath(video, 1)), 0u);
    ASSERT_TRUE(playToEnd(*p));
    EXPECT_DOUBLE_EQ(p->now(), 18.0);
    EXPECT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(service.server().requestCount(VideoService::segmentPath(video, i)), 1u) << i;
  }
}

TEST_F(SegmentPlayback, PackageWithByteRangesIntoOneFilePlaysFromDisk) {
  auto p = load(writePackage(home.path() / "video.movpkg"), 2);
  ASSERT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay)
      << p->item->error()->localizedDescription;
  ASSERT_TRUE(playToEnd(*p));
  EXPECT_DOUBLE_EQ(p->now(), 18.0);
}

TEST_F(SegmentPlayback, SegmentOnItsWayHoldsTimeUntilItArrives) {
  auto p = load(VideoService::kFpsVideo, 2);
  ASSERT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);
  std::vector<double> ticks;
  auto token = p->player->addPeriodicTimeObserver(CMTimeMakeWithSeconds(1, 1000), nullptr,
                                                  [&](CMTime t) { ticks.push_back(t.seconds()); });
  service.holdSegments();
  p->player->play();
  testsupport::pumpMain();
  clock.advance(5);  // the second segment is asked for at 4 s, and held
  ASSERT_TRUE(pumpMainUntil([&] { return service.segmentRequests() == 2; }));
  ticks.clear();
  clock.advance(3);
  EXPECT_DOUBLE_EQ(p->now(), 6.0);
  EXPECT_EQ(p->player->rate(), 1.0f);
  EXPECT_TRUE(p->waits());
  clock.advance(10);
  EXPECT_DOUBLE_EQ(p->now(), 6.0);
  testsupport::pumpMain();
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(*std::max_element(ticks.begin(), ticks.end()),
            6.0);  // none past the held time

  service.releaseSegments();
  ASSERT_TRUE(pumpMainUntil([&] { return !p->waits(); }));
  EXPECT_EQ(p->player->timeControlStatus(), AVPlayer::TimeControlStatus::playing);
  EXPECT_DOUBLE_EQ(p->now(), 6.0);  // goes on from where it was held
  clock.advance(1.5);
  EXPECT_DOUBLE_EQ(p->now(), 7.5);
  p->player->removeTimeObserver(token);
}

// The host moves the clock on the main thread. A player refreshed on the
// loading thread where a segment arrived read the item's time and the clock
// at two moments while the clock moved in between, woke up late, and held
// time at the loaded end while it reported playing: a host stepping the
// clock lost that time and the next segment's load.
TEST_F(SegmentPlayback, ArrivingSegmentResumesPlaybackOnTheMainQueue) {
  auto p = load(VideoService::kFpsVideo, 2);
  ASSERT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);
  std::mutex mutex;
  std::vector<std::pair<AVPlayer::TimeControlStatus, bool>> changes;  // status, on main
  auto token = p->player->observeTimeControlStatus({.newValue = true}, [&](const auto& change) {
    std::lock_guard lock(mutex);
    changes.emplace_back(*change.newValue, DispatchQueue::isMainThread());
  });
  service.holdSegments();
  p->player->play();
  clock.advance(7);  // the second segment is asked for at 4 s, and held
  ASSERT_TRUE(p->waits());
  service.releaseSegments();
  ASSERT_TRUE(pumpMainUntil([&] { return !p->waits(); }));
  EXPECT_DOUBLE_EQ(p->now(), 6.0);
  std::lock_guard lock(mutex);
  using Status = AVPlayer::TimeControlStatus;
  EXPECT_EQ(changes,
            (std::vector<std::pair<Status, bool>>{{Status::playing, true},
                                                  {Status::waitingToPlayAtSpecifiedRate, true},
                                                  {Status::playing, true}}));
}

// The segments of the start buffer are asked for together, not one after
// the other: the second one does not wait for the first one's answer.
TEST_F(SegmentPlayback, StartBufferSegmentsAreAskedForSideBySide) {
  for (const char* video : {VideoService::kFpsVideo, VideoService::kCbcsiVideo}) {
    SCOPED_TRACE(video);
    VideoService service;
    ASSERT_TRUE(service.start());
    service.holdSegments();
    auto p = begin(service.server().url(std::string("/v/") + video + "/master.m3u8"), 10);
    ASSERT_TRUE(
        pumpMainUntil([&] { return service.segmentRequests() == 2; }, std::chrono::seconds(10)));
    std::vector<std::string> unanswered;
    for (const auto& request : service.server().journal())
      if (request.path.find("/seg") != std::string::npos && !request.answeredAt)
        unanswered.push_back(request.path);
    std::sort(unanswered.begin(), unanswered.end());
    EXPECT_EQ(unanswered, (std::vector<std::string>{VideoService::segmentPath(video, 0),
                                                    VideoService::segmentPath(video, 1)}));
    EXPECT_EQ(p->item->status(), AVPlayerItem::Status::unknown);

    service.releaseSegments();
    // The observer runs on the loading thread just after the change: wait
    // for its record, or the item could go while it still announces.
    ASSERT_TRUE(pumpMainUntil([&] { return !p->seen().empty(); }));
    EXPECT_EQ(p->seen(), std::vector<AVPlayerItem::Status>{AVPlayerItem::Status::readyToPlay});
    EXPECT_EQ(service.segmentRequests(), 2u);  // the third lies past the 10 s buffer
  }
}

// A broken segment loaded beside the ones after it still stops playback
// where it starts, when playback reaches it; the loaded segment past it
// does not let time jump the gap.
TEST_F(SegmentPlayback, BrokenSegmentLoadedBesideLaterOnesStopsPlaybackThere) {
  struct Case {
    const char* video;
    Fault fault;
    long code;
  } cases[] = {
      {VideoService::kFpsVideo, Fault::missing, AVErrorUnknown},
      {VideoService::kCbcsiVideo, Fault::corrupted, AVErrorDecodeFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    VideoService service;
    ASSERT_TRUE(service.start());
    service.breakSegment(c.video, 1, c.fault);  // 6 s to 12 s
    auto p = load(service.server().url(std::string("/v/") + c.video + "/master.m3u8"), 2);
    ASSERT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);
    // From 4 s on the buffer wants both later segments at once.
    p->item->setPreferredForwardBufferDuration(18);
    p->player->play();
    clock.advance(5);
    ASSERT_TRUE(pumpMainUntil([&] { return p->item->loadedTimeRanges().size() == 2; }));
    EXPECT_EQ(p->item->loadedTimeRanges()[1],
              CMTimeRange::fromStartToEnd(CMTimeMakeWithSeconds(12, 1'000'000'000),
                                          CMTimeMakeWithSeconds(18, 1'000'000'000)));
    EXPECT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);

    clock.advance(2);
    ASSERT_TRUE(pumpMainUntil([&] { return p->item->status() == AVPlayerItem::Status::failed; }));
    EXPECT_EQ(p->item->error()->code, c.code);
    EXPECT_DOUBLE_EQ(p->now(), 6.0);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(service.server().requestCount(VideoService::segmentPath(c.video, i)), 1u) << i;
  }
}

// A seek while a segment is on its way: the seek's own segment loads beside
// it, each answer counts for the segment it was asked for (the AES-128 ones
// decrypt with their own IV), and nothing is asked for twice.
TEST_F(SegmentPlayback, SeekWhileASegmentIsOnItsWayLoadsBesideIt) {
  auto p = load(VideoService::kCbcsiVideo, 2);
  ASSERT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);
  service.holdSegments();
  p->player->play();
  clock.advance(5);  // the second segment is asked for at 4 s, and held
  ASSERT_TRUE(pumpMainUntil([&] { return service.segmentRequests() == 2; }));

  std::optional<bool> finished;
  p->player->seek(CMTimeMakeWithSeconds(13, 1'000'000'000),
                  [&](bool done) { finished = done; });  // into the third
  ASSERT_TRUE(pumpMainUntil([&] { return service.segmentRequests() == 3 && finished; }));
  EXPECT_TRUE(*finished);
  EXPECT_TRUE(p->waits());
  clock.advance(1);
  EXPECT_DOUBLE_EQ(p->now(), 13.0);

  service.releaseSegments();
  // The two answers come in either order; both count.
  const std::vector<CMTimeRange> whole{CMTimeRange::fromStartToEnd(
      CMTimeMakeWithSeconds(0, 1'000'000'000), CMTimeMakeWithSeconds(18, 1'000'000'000))};
  ASSERT_TRUE(pumpMainUntil([&] { return !p->waits() && p->item->loadedTimeRanges() == whole; }));
  EXPECT_DOUBLE_EQ(p->now(), 13.0);
  // Back into the second segment: it arrived after the seek and is kept.
  p->player->seek(CMTimeMakeWithSeconds(7, 1'000'000'000), nullptr);
  ASSERT_TRUE(playToEnd(*p));
  EXPECT_EQ(p->item->status(), AVPlayerItem::Status::readyToPlay);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(
        service.server().requestCount(VideoService::segmentPath(VideoService::kCbcsiVideo, i)), 1u)
        << i;
}
