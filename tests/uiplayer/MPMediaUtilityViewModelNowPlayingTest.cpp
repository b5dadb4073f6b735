#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/AnswerLimits.hpp"
#include "OrvuFramework/UIPlayer/MPMediaUtilityViewModel.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"
#include "tests/support/ManualClock.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/VideoService.hpp"
#include "tests/uiplayer/ControlAnswersFixture.hpp"

namespace orvu::screentest {
namespace {

using platform::MPNowPlayingInfo;
using platform::MPNowPlayingInfoCenter;
using testsupport::VideoService;

constexpr const char* kPoster = "/posters/fps-demo.jpeg";
constexpr const char* kStalledPoster = "/posters/stalled.jpeg";

// The loopback service, trusted, with a poster route that answers only
// after the shortened time-out.
struct PosterService {
  VideoService service;
  PosterService() {
    testsupport::LoopbackServer::trustTestCA();
    platform::URLSessionConfiguration::setDefaultTimeoutCap(1.0);
    EXPECT_TRUE(service.start());
    testsupport::LoopbackAnswer stalled;
    stalled.body = VideoService::posterJpeg("stalled");
    stalled.contentType = "image/jpeg";
    stalled.delaySeconds = 10;
    service.server().answer(kStalledPoster, stalled);
  }
  std::string url(const char* path) const { return service.server().urlString(path); }
  std::size_t posterRequests() const {
    std::size_t count = 0;
    for (const auto& request : service.server().journal()) {
      if (request.path.starts_with("/posters/")) ++count;
    }
    return count;
  }
};

std::vector<std::optional<MPNowPlayingInfo>> history() {
  return MPNowPlayingInfoCenter::defaultCenter().historyForTesting();
}

// The keys of `info` and, for the artwork, its size: "title=T artwork=WxH ...".
std::string describe(const std::optional<MPNowPlayingInfo>& info) {
  if (!info) return "none";
  std::string out;
  for (const auto& [key, value] : *info) {
    std::string shown;
    if (const auto* text = std::get_if<std::string>(&value)) shown = *text;
    if (const auto* number = std::get_if<double>(&value)) shown = std::to_string(*number);
    if (const auto* rate = std::get_if<float>(&value)) shown = std::to_string(*rate);
    if (const auto* art = std::get_if<std::shared_ptr<platform::MPMediaItemArtwork>>(&value)) {
      auto image = (*art)->image({1, 1});
      shown = std::to_string(static_cast<int>((*art)->bounds().width())) + "x" +
              std::to_string(static_cast<int>((*art)->bounds().height())) +
              (image && image->size() == (*art)->bounds().size ? "" : " without its image");
    }
    out += (out.empty() ? "" : " ") + key + "=" + shown;
  }
  return out;
}

const std::string kTitleOnly = std::string(platform::MPMediaItemPropertyTitle) + "=T";
const std::string kTitleAndPoster = std::string(platform::MPMediaItemPropertyArtwork) +
                                    "=320x180 " + platform::MPMediaItemPropertyTitle + "=T";

// The background load on its own: only an http(s) poster that arrives in
// time and decodes is published, with what it was given.
TEST(MPMediaUtilityViewModelNowPlaying, LoadArtworkTable) {
  PosterService posters;
  testsupport::TempHome home;
  const auto file = home.path() / "poster.jpeg";
  std::ofstream(file, std::ios::binary) << VideoService::posterJpeg("local");
  struct Case {
    const char* what;
    std::string url;
    std::size_t requests;
    std::vector<std::string> published;
  };
  const Case cases[] = {
      {"the poster over https", posters.url(kPoster), 1, {kTitleAndPoster}},
      {"a file URL is never read", "file://" + file.string(), 0, {}},
      {"another scheme", "ftp://127.0.0.1/poster.jpeg", 0, {}},
      {"a poster that never comes ends at the time-out", posters.url(kStalledPoster), 1, {}},
      {"no poster there", posters.url("/posters/missing.jpeg"), 1, {}},
      {"not an image", posters.url("/v/fps-demo/master.m3u8"), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = history().size();
    const auto requests = posters.posterRequests();
    MPMediaUtilityViewModel::loadArtwork(*platform::URL::string(c.url),
                                         {{platform::MPMediaItemPropertyTitle, std::string("T")}});
    auto all = history();
    std::vector<std::string> published;
    for (auto i = before; i < all.size(); ++i) published.push_back(describe(all[i]));
    EXPECT_EQ(published, c.published);
    EXPECT_EQ(posters.posterRequests() - requests, c.requests);
  }
}

// Each new item's poster comes over the connection the last one opened.
TEST(MPMediaUtilityViewModelNowPlaying, PostersShareOneConnection) {
  PosterService posters;
  for (int i = 0; i < 3; ++i) {
    MPMediaUtilityViewModel::loadArtwork(*platform::URL::string(posters.url(kPoster)),
                                         {{platform::MPMediaItemPropertyTitle, std::string("T")}});
  }
  EXPECT_EQ(posters.posterRequests(), 3u);
  EXPECT_EQ(posters.service.server().acceptedConnections(), 1u);
}

// A poster route whose answer waits until release(): the poster arrives
// when the test says so.
class LatePoster {
 public:
  LatePoster(PosterService& posters, const char* path) : url_(posters.url(path)) {
    posters.service.server().route(path, [this](const testsupport::LoopbackRequest&) {
      std::unique_lock lock(mutex_);
      asked_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
      testsupport::LoopbackAnswer late;
      late.body = VideoService::posterJpeg("late");
      late.contentType = "image/jpeg";
      return late;
    });
  }
  // The poster load of `title`, on a thread of its own so that the test
  // knows when it ended; it waits for the answer until release().
  void startLoad(const std::string& title) {
    load_ = std::thread([this, title] {
      MPMediaUtilityViewModel::loadArtwork(*platform::URL::string(url_),
                                           {{platform::MPMediaItemPropertyTitle, title}});
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return asked_; });
  }
  // The poster arrives; returns once the load startLoad() began ended.
  void arrive() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    if (load_.joinable()) load_.join();
  }
  ~LatePoster() { arrive(); }

 private:
  std::string url_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool released_ = false;
  std::thread load_;
};

// Video A's poster load is slow; video B starts while it runs. When A's
// poster arrives, B's title stays and A comes back neither with its title
// nor with its artwork.
TEST(MPMediaUtilityViewModelNowPlaying, ALatePosterOfTheLastVideoIsDropped) {
  PosterService posters;
  LatePoster late(posters, "/posters/late.jpeg");
  MPMediaUtilityViewModel::updateNowPlayingInfo("A", nullptr, {});
  late.startLoad("A");
  const auto before = history().size();
  MPMediaUtilityViewModel::updateNowPlayingInfo("B", nullptr, {});
  late.arrive();
  const std::string titleB = std::string(platform::MPMediaItemPropertyTitle) + "=B";
  std::vector<std::string> published;
  auto all = history();
  for (auto i = before; i < all.size(); ++i) published.push_back(describe(all[i]));
  EXPECT_EQ(published, std::vector<std::string>{titleB});
  EXPECT_EQ(describe(MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo()), titleB);
}

// The viewer closes the screen while its video's poster is on its way: with
// nothing playing, the lock screen shows nothing, also once the poster came.
TEST(MPMediaUtilityViewModelNowPlaying, APosterArrivingAfterTheCloseIsDropped) {
  PosterService posters;
  LatePoster late(posters, "/posters/closed.jpeg");
  AnswerScreen f;
  auto& center = MPNowPlayingInfoCenter::defaultCenter();
  const std::string title = std::string(platform::MPMediaItemPropertyTitle) + "=Closed video";
  f.asset->setTitle("Closed video");
  f.screen->setup(f.item, f.player, f.asset, std::nullopt, nullptr, nullptr);
  ASSERT_TRUE(
      testsupport::pumpMainUntil([&] { return describe(center.nowPlayingInfo()) == title; }));
  late.startLoad("Closed video");
  tap(f.overlay().closeBtn);
  EXPECT_EQ(describe(center.nowPlayingInfo()), "none");
  late.arrive();
  EXPECT_EQ(describe(center.nowPlayingInfo()), "none");
}

// The host closes the screen in the same turn as it set it up, before the
// preparation queued in the background ran: once the close cleared the lock
// screen, nothing of the closed video comes back to it.
TEST(MPMediaUtilityViewModelNowPlaying, AScreenClosedBeforeItsPreparationRanStaysOffIt) {
  PosterService posters;
  auto& center = MPNowPlayingInfoCenter::defaultCenter();
  // The preparation often runs before the close; it runs after it in about
  // one run in seven.
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    AnswerScreen f;
    f.asset->setTitle("Closed video");
    f.asset->setPosters(std::vector<std::string>{posters.url(kPoster)});
    // The preparation's last step puts the chapters on the screen.
    f.asset->setChapters(std::vector<Chapter>{{"a", "A", 0, {}, {}}});
    f.screen->setup(f.item, f.player, f.asset, std::nullopt, nullptr, nullptr);
    tap(f.overlay().closeBtn);
    const auto closed = history().size();
    ASSERT_EQ(describe(center.nowPlayingInfo()), "none");
    ASSERT_TRUE(testsupport::pumpMainUntil([&] { return f.screen->chaptersViewModel != nullptr; }));
    auto all = history();
    for (auto i = closed; i < all.size(); ++i) EXPECT_EQ(describe(all[i]), "none");
    EXPECT_EQ(describe(center.nowPlayingInfo()), "none");
  }
}

// The host holds two screens: B took over the lock screen, then the host
// drops A. A's release takes away only what A published: B's title stays,
// and B's poster, still on its way, shows when it comes.
TEST(MPMediaUtilityViewModelNowPlaying, AnEarlierScreensReleaseLeavesTheNewerVideo) {
  PosterService posters;
  LatePoster late(posters, "/posters/b.jpeg");
  AnswerScreen b;
  auto& center = MPNowPlayingInfoCenter::defaultCenter();
  auto a = PlayerViewController::make();
  auto assetA = makeAsset();
  assetA->setTitle("A");
  a->setup(b.makeItem(), platform::AVPlayer::make(), assetA, std::nullopt, nullptr, nullptr);
  const std::string titleA = std::string(platform::MPMediaItemPropertyTitle) + "=A";
  ASSERT_TRUE(
      testsupport::pumpMainUntil([&] { return describe(center.nowPlayingInfo()) == titleA; }));

  b.asset->setTitle("T");
  b.asset->setPosters(std::vector<std::string>{posters.url("/posters/b.jpeg")});
  b.screen->setup(b.item, b.player, b.asset, std::nullopt, nullptr, nullptr);
  ASSERT_TRUE(
      testsupport::pumpMainUntil([&] { return describe(center.nowPlayingInfo()) == kTitleOnly; }));
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return posters.posterRequests() == 1; }));
  a.reset();
  EXPECT_EQ(describe(center.nowPlayingInfo()), kTitleOnly);
  late.arrive();
  EXPECT_TRUE(testsupport::pumpMainUntil(
      [&] { return describe(center.nowPlayingInfo()) == kTitleAndPoster; }));
}

// A playback update merges the playback entries into what the lock screen
// shows at that moment: a title published meanwhile from another thread (a
// new video's preparation) is never written back over by an earlier one.
TEST(MPMediaUtilityViewModelNowPlaying, PlaybackUpdatesNeverBringBackAnEarlierTitle) {
  auto player = platform::AVPlayer::make();
  const auto before = history().size();
  constexpr int kTitles = 3000;
  std::atomic<bool> done{false};
  std::thread publisher([&] {
    for (int i = 1; i <= kTitles; ++i)
      MPMediaUtilityViewModel::updateNowPlayingInfo(std::to_string(i), nullptr, {});
    done = true;
  });
  while (!done) MPMediaUtilityViewModel::updateNowPlayingPlayback(player);
  publisher.join();
  int last = 0;
  auto all = history();
  for (auto i = before; i < all.size(); ++i) {
    if (!all[i] || !all[i]->count(platform::MPMediaItemPropertyTitle)) continue;
    const int shown =
        std::stoi(std::get<std::string>(all[i]->at(platform::MPMediaItemPropertyTitle)));
    ASSERT_GE(shown, last) << "the lock screen went back from " << last << " to " << shown;
    last = shown;
  }
  EXPECT_EQ(last, kTitles);
}

// A poster load is bounded: a poster past the posters' bound ends at the
// bound, and a server that sends a byte now and then (never idle) is left
// after the load's deadline, so no worker thread stays held.
TEST(MPMediaUtilityViewModelNowPlaying, APosterLoadEndsAtItsBoundAndItsDeadline) {
  testsupport::LoopbackServer::trustTestCA();
  struct Case {
    const char* what;
    const char* path;
    std::size_t filler;
    double clock;  // seconds the clock runs on once the answer flows
  };
  const Case cases[] = {
      {"past the bound", "/posters/huge.jpeg", AnswerLimits::poster, 0},
      {"a trickle past the deadline", "/posters/trickle.jpeg", 0, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ManualClock clock;
    VideoService service;
    ASSERT_TRUE(service.start());
    testsupport::LoopbackAnswer endless;
    endless.body = VideoService::posterJpeg("endless");
    endless.contentType = "image/jpeg";
    endless.fillerThenTrickle = c.filler;
    service.server().answer(c.path, endless);
    const auto before = history().size();
    std::atomic<bool> ended{false};
    std::thread load([&] {
      MPMediaUtilityViewModel::loadArtwork(
          *platform::URL::string(service.server().urlString(c.path)),
          {{platform::MPMediaItemPropertyTitle, std::string("T")}});
      ended = true;
    });
    ASSERT_TRUE(testsupport::pumpMainUntil(
        [&] { return ended || service.server().requestCount(c.path) == 1; }));
    if (c.clock > 0) clock.advance(c.clock);
    // The load ends, and the client hangs up on the server that still sends.
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return ended.load(); }));
    load.join();
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return service.server().hangUps(c.path) == 1; }));
    EXPECT_EQ(history().size(), before);
  }
}

bool artworkPublished(std::size_t since) {
  auto all = history();
  for (auto i = since; i < all.size(); ++i) {
    if (all[i] && all[i]->count(platform::MPMediaItemPropertyArtwork)) return true;
  }
  return false;
}

TEST(MPMediaUtilityViewModelNowPlaying, TitleAndArtworkTable) {
  PosterService posters;
  auto image = std::make_shared<platform::UIImage>(platform::UIImage::Origin::decoded, "",
                                                   platform::CGSize{64, 48});
  struct Case {
    const char* what;
    std::optional<std::string> title;
    std::shared_ptr<platform::UIImage> image;
    std::vector<std::string> posters;
    std::string shown;  // at once
    std::size_t requests;
    std::string loaded;  // after the load; empty: no load
  };
  const std::string imageShown =
      std::string(platform::MPMediaItemPropertyArtwork) + "=64x48 " + kTitleOnly;
  const Case cases[] = {
      {"an image wins over posters", "T", image, {posters.url(kPoster)}, imageShown, 0, ""},
      {"the first poster", "T", nullptr, {posters.url(kPoster)}, kTitleOnly, 1, kTitleAndPoster},
      {"only the first poster is tried",
       "T",
       nullptr,
       {"not a url", posters.url(kPoster)},
       kTitleOnly,
       0,
       ""},
      {"no posters", "T", nullptr, {}, kTitleOnly, 0, ""},
      {"no title", std::nullopt, nullptr, {}, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = history().size();
    const auto requests = posters.posterRequests();
    MPMediaUtilityViewModel::updateNowPlayingInfo(c.title, c.image, c.posters);
    ASSERT_GT(history().size(), before);
    EXPECT_EQ(describe(history()[before]), c.shown);
    if (!c.loaded.empty()) {
      ASSERT_TRUE(testsupport::pumpMainUntil([&] { return artworkPublished(before); }));
      EXPECT_EQ(describe(history().back()), c.loaded);
    }
    EXPECT_EQ(posters.posterRequests() - requests, c.requests);
  }
}

// The poster arrives while the screen plays: title and artwork alone until
// the screen's next tick merges in the playback entries.
TEST(MPMediaUtilityViewModelNowPlaying, TheNextTickMergesPlaybackIntoThePoster) {
  PosterService posters;
  AnswerScreen f;
  f.moveTo(20);
  const auto before = history().size();
  MPMediaUtilityViewModel::updateNowPlayingInfo("T", nullptr, {posters.url(kPoster)});
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return artworkPublished(before); }));
  EXPECT_EQ(describe(MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo()), kTitleAndPoster);
  f.player->setRate(1.5f);
  const auto ticks = history().size();
  f.clock.advance(1.0);
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return history().size() > ticks; }));
  EXPECT_EQ(describe(MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo()),
            std::string(platform::MPMediaItemPropertyArtwork) + "=320x180 " +
                platform::MPMediaItemPropertyPlaybackDuration + "=100.000000 " +
                platform::MPMediaItemPropertyTitle + "=T " +
                platform::MPNowPlayingInfoPropertyElapsedPlaybackTime + "=21.500000 " +
                platform::MPNowPlayingInfoPropertyPlaybackRate + "=1.500000");
}

TEST(MPMediaUtilityViewModelNowPlaying, PlaybackEntriesWithAndWithoutAnItem) {
  AnswerScreen f;
  f.moveTo(30);
  auto& center = MPNowPlayingInfoCenter::defaultCenter();
  const std::string title = std::string(platform::MPMediaItemPropertyTitle) + "=T";
  center.setNowPlayingInfo(
      MPNowPlayingInfo{{platform::MPMediaItemPropertyTitle, std::string("T")}});
  MPMediaUtilityViewModel::updateNowPlayingPlayback(f.player);
  EXPECT_EQ(describe(center.nowPlayingInfo()),
            std::string(platform::MPMediaItemPropertyPlaybackDuration) + "=100.000000 " + title +
                " " + platform::MPNowPlayingInfoPropertyElapsedPlaybackTime + "=30.000000 " +
                platform::MPNowPlayingInfoPropertyPlaybackRate + "=0.000000");
  // Without an item the duration goes; time and rate are still written.
  f.player->replaceCurrentItem(nullptr);
  MPMediaUtilityViewModel::updateNowPlayingPlayback(f.player);
  EXPECT_EQ(describe(center.nowPlayingInfo()),
            title + " " + platform::MPNowPlayingInfoPropertyElapsedPlaybackTime + "=0.000000 " +
                platform::MPNowPlayingInfoPropertyPlaybackRate + "=0.000000");
  // From nothing: the playback entries alone.
  center.setNowPlayingInfo(std::nullopt);
  MPMediaUtilityViewModel::updateNowPlayingPlayback(f.player);
  EXPECT_EQ(describe(center.nowPlayingInfo()),
            std::string(platform::MPNowPlayingInfoPropertyElapsedPlaybackTime) + "=0.000000 " +
                platform::MPNowPlayingInfoPropertyPlaybackRate + "=0.000000");
}

// The background load and the periodic update write the same information
// from two threads; the last writer wins, without a data race (run it under
// the thread sanitizer).
TEST(MPMediaUtilityViewModelNowPlaying, ArtworkLoadRacesThePeriodicUpdate) {
  PosterService posters;
  auto player = platform::AVPlayer::make();
  const auto before = history().size();
  MPMediaUtilityViewModel::updateNowPlayingInfo("T", nullptr, {posters.url(kPoster)});
  ASSERT_TRUE(testsupport::pumpMainUntil([&] {
    MPMediaUtilityViewModel::updateNowPlayingPlayback(player);
    return artworkPublished(before);
  }));
  MPMediaUtilityViewModel::updateNowPlayingPlayback(player);
  auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->count(platform::MPMediaItemPropertyTitle), 1u);
  EXPECT_EQ(info->count(platform::MPNowPlayingInfoPropertyElapsedPlaybackTime), 1u);
}

}  // namespace
}  // namespace orvu::screentest
