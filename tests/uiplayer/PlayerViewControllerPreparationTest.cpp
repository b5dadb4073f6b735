/*
 * Checks how the player screen prepares for a new video. Setup binds player, item, asset and clip,
 * clears the old video's models and resets the overlay before it returns; chapters and now-playing
 * information follow later through a work item whose result arrives on the main queue. Tests of
 * the first part therefore check at once, while the others pump the main queue until a result
 * appears. The now-playing centre, the remote commands, the usage counts and the saved speed are
 * shared by all screens, so tests count from a starting value or expect old entries to be
 * replaced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"
#include "Platform/SpriteKit/SKView.hpp"
#include "Platform/UIKit/UIImage.hpp"
#include "tests/support/ListText.hpp"
#include "tests/uiplayer/PlayerScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using testsupport::pumpMain;
using testsupport::pumpMainUntil;

// No test here waits for the item to become ready, so a path without media behind it is enough.
std::shared_ptr<platform::AVPlayerItem> makeItem() {
  return platform::AVPlayerItem::make(
      platform::AVURLAsset::make(platform::URL::fileURLWithPath("/nonexistent/master.m3u8")));
}

// Prepares `screen` for a new item of `asset` with a new player.
void prepare(PlayerViewController& screen, const std::shared_ptr<OrvuAsset>& asset,
             const std::shared_ptr<Clipping>& clipping = nullptr,
             const std::optional<std::string>& appName = std::nullopt,
             const std::shared_ptr<platform::UIImage>& artwork = nullptr) {
  // Takes the clip before the app name and artwork, whereas setup() takes it last. Item and player
  // are new on each call, so preparing a screen twice stands for moving on to another video.
  screen.setup(makeItem(), platform::AVPlayer::make(), asset, appName, artwork, clipping);
}

std::shared_ptr<OrvuAsset> assetWithChapters(const std::string& prefix, std::vector<double> starts,
                                             std::optional<double> duration) {
  auto asset = makeAsset(Meta_TechOptions::fps, Meta_PlayerConfigOptions());
  std::vector<Chapter> chapters;
  for (double start : starts) {
    // The start is cut to whole seconds for the title, so 50 with prefix "a" gives "a50". Starts
    // that differ only in their fraction would get the same title. Chapters are stored without an
    // end, which leaves the screen to work it out.
    auto title = prefix + std::to_string(static_cast<int>(start));
    chapters.push_back(Chapter{title, title, start, std::nullopt, std::nullopt});
  }
  asset->setChapters(chapters);
  asset->setDuration(duration);
  return asset;
}

// The chapter sheet's rows as "title@shown time".
std::string chapterRows(const ChaptersViewModel& model) {
  std::string out;
  for (const auto& row : model.availableChapters()) {
    std::ostringstream text;
    text << row->optionTitle() << "@" << row->secondaryTime();
    testsupport::appendListed(out, ",", text.str());
  }
  return out;
}

// Lists chapters as "title-end", with nothing after the dash for a chapter that has no end. The
// stream prints 100.0 as 100, so the expected texts carry no decimals.
std::string ends(const std::vector<Chapter>& chapters) {
  std::string out;
  for (const auto& chapter : chapters) {
    std::ostringstream text;
    text << chapter.title << "-";
    if (chapter.endTime) text << *chapter.endTime;
    testsupport::appendListed(out, ",", text.str());
  }
  return out;
}

// The now-playing information published so far, clearings left out.
std::vector<platform::MPNowPlayingInfo> published() {
  // The history belongs to the shared centre and can hold entries from other screens. Callers take
  // its size before they prepare and look only at what was added.
  std::vector<platform::MPNowPlayingInfo> found;
  for (const auto& info : platform::MPNowPlayingInfoCenter::defaultCenter().historyForTesting()) {
    if (info) found.push_back(*info);
  }
  return found;
}

TEST(PlayerViewControllerPreparation, ThemeColourOfTheConfigurationElseWhite) {
  // Colours are stored as raw bytes, not as checked text. That lets a row hold 0xff, a byte that
  // never occurs in UTF-8.
  auto bytes = [](std::string_view text) { return pb::Bytes(text.begin(), text.end()); };
  const platform::UIColor white(1, 1, 1, 1);
  struct Case {
    const char* what;
    // An unreadable colour and a missing configuration both end in opaque white. A three-digit
    // value is read one digit per channel, so "#0F0" gives red 0, green 1 and blue 0.
    std::optional<pb::Bytes> primaryColor;  // none: no configuration
    platform::UIColor expected;
  };
  const Case cases[] = {
      {"three digits", bytes("#0F0"), platform::UIColor(0, 1, 0, 1)},
      {"not a colour", bytes("green"), white},
      {"not UTF-8", pb::Bytes{'#', 0xff, 0xfe, 'F'}, white},
      {"no configuration", std::nullopt, white},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyWindow key;
    auto screen = PlayerViewController::make();
    Meta_PlayerConfigOptions red;
    red.mut().primaryColor = bytes("F00");
    screen->assetResource = makeAsset(Meta_TechOptions::fps, red);
    presentScreen(key, screen);
    std::optional<Meta_PlayerConfigOptions> config;
    if (c.primaryColor) config.emplace().mut().primaryColor = *c.primaryColor;
    prepare(*screen, makeAsset(Meta_TechOptions::fps, config));
    EXPECT_EQ(screen->playerControl->seekSlider.lock()->progressColor(), c.expected);
  }
}

// The asset is asked for its qualities only when the overlay exists, the control is switched on
// and the technology is not cbcsi. Asking is not the same as showing: a single quality is counted
// once, yet the button stays hidden because there is nothing to choose.
TEST(PlayerViewControllerPreparation, QualityButtonAndItsCountTable) {
  struct Case {
    const char* what;
    Meta_TechOptions tech;
    bool showQualityControl;
    int qualityCount;
    bool presented;
    std::int64_t counted;
    bool shown;
  };
  const Case cases[] = {
      {"fps, several qualities", Meta_TechOptions::fps, true, 3, true, 1, true},
      {"fps, one quality", Meta_TechOptions::fps, true, 1, true, 1, false},
      {"cbcsi", Meta_TechOptions::cbcsi, true, 3, true, 0, false},
      {"control off", Meta_TechOptions::fps, false, 3, true, 0, false},
      {"no overlay yet", Meta_TechOptions::fps, true, 3, false, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyWindow key;
    auto screen = PlayerViewController::make();
    if (c.presented) presentScreen(key, screen);
    Meta_PlayerConfigOptions config;
    config.mut().showQualityControl = c.showQualityControl;
    auto asset = makeAsset(c.tech, config);
    asset->setVideoQualities(qualities(c.qualityCount));
    // An entry that was never counted is missing from the table and reads as 0. The test compares
    // the difference across one preparation, since the counter also holds calls made by earlier
    // rows.
    auto usage = [] {
      auto all = TallyoTrackingManager::shared()->apiUsage();
      auto found = all.find("OrvuAsset.getVideoQualities()");
      return found == all.end() ? 0 : found->second;
    };
    auto before = usage();
    prepare(*screen, asset);
    EXPECT_EQ(usage() - before, c.counted);
    // A screen that was never presented has no overlay, so there is no button to look at in that
    // row.
    if (c.presented) {
      EXPECT_EQ(!screen->playerControl->adaptationsBtn.lock()->isHidden(), c.shown);
    }
  }
}

TEST(PlayerViewControllerPreparation, BindsPlayerAndClipAndResetsTheOverlay) {
  KeyWindow key;
  auto screen = presentScreen(key, PlayerViewController::make());
  auto overlay = screen->playerControl;
  // Each piece of state is first put opposite to what setup must leave: error and replay shown,
  // the continue button hidden, and both models filled. Without this the checks below could pass
  // on an untouched overlay.
  overlay->errorMessageView.lock()->setHidden(false);
  overlay->replayView.lock()->setHidden(false);
  overlay->continueButtonView.lock()->setHidden(true);
  screen->chaptersViewModel = std::make_shared<ChaptersViewModel>(std::vector<Chapter>{}, screen);
  screen->subtitlesViewModel =
      SubtitlesViewModel::make(nullptr, std::nullopt, std::nullopt, {}, nullptr);
  // The saved speed lives in a shared manager and must be there before setup reads it. Setup picks
  // it up because the configuration conserves speed and offers 1.5, so the label reads "1.5x".
  AssetListManager::shared()->saveConservedSpeed(
      std::make_shared<PlaybackSpeedOptionType>(false, "1.5x", 1.5f));
  Meta_PlayerConfigOptions config;
  config.mut().playbackSpeedOptions = {1.0, 1.5};
  config.mut().conserveSpeedAcrossSession = true;
  auto player = platform::AVPlayer::make();
  // The clip runs from 30 to 90 seconds, and the last argument marks it as clipped.
  auto clipping = std::make_shared<Clipping>(std::nullopt, 30, 90, true);
  auto asset = makeAsset(Meta_TechOptions::fps, config);

  screen->setup(makeItem(), player, asset, std::nullopt, nullptr, clipping);
  EXPECT_EQ(screen->player(), player);
  EXPECT_EQ(screen->playerLayer()->player(), player);
  EXPECT_EQ(screen->clipping(), clipping);
  EXPECT_EQ(screen->assetResource.lock(), asset);
  // Cleared at once: a later ready item builds its caption model afresh.
  EXPECT_FALSE(screen->chaptersViewModel);
  EXPECT_FALSE(screen->subtitlesViewModel);
  EXPECT_TRUE(overlay->errorMessageView.lock()->isHidden());
  EXPECT_TRUE(overlay->replayView.lock()->isHidden());
  EXPECT_FALSE(overlay->continueButtonView.lock()->isHidden());
  EXPECT_EQ(overlay->playbackRateLabel.lock()->text(), "1.5x");
  EXPECT_TRUE(overlay->playbackRateLabel.lock()->isEnabled());
}

// Speeds reach the command centre in ascending order, so 2.0, 0.5, 1.0 becomes 0.5, 1.0, 2.0. The
// rate command is enabled only if there is a choice, which a single speed does not give. Without a
// configuration the skip interval is 10 and no rates are offered.
TEST(PlayerViewControllerPreparation, RemoteCommandBridgeTable) {
  auto withSpeeds = [](std::vector<double> speeds) {
    Meta_PlayerConfigOptions config;
    config.mut().playbackSpeedOptions = std::move(speeds);
    config.mut().skipDuration = 15;
    return config;
  };
  struct Case {
    const char* what;
    std::optional<Meta_PlayerConfigOptions> config;
    std::vector<double> intervals;
    std::vector<float> rates;
    bool rateEnabled;
  };
  const Case cases[] = {
      {"speeds", withSpeeds({2.0, 0.5, 1.0}), {15}, {0.5f, 1.0f, 2.0f}, true},
      {"one speed", withSpeeds({1.0}), {15}, {1.0f}, false},
      {"no configuration", std::nullopt, {10}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = PlayerViewController::make();
    // Held weakly, so that the test does not keep the old bridge alive. It can only expire if the
    // screen has let go of it during preparation.
    std::weak_ptr<MPMediaUtilityViewModel> before = screen->mediaUtilityViewModel;
    prepare(*screen, makeAsset(Meta_TechOptions::fps, c.config));
    ASSERT_TRUE(screen->mediaUtilityViewModel);
    EXPECT_TRUE(before.expired());
    // The cast turns the screen into its delegate base first, because that base may sit at another
    // address inside the object.
    EXPECT_EQ(screen->mediaUtilityViewModel->delegate().get(),
              static_cast<MPMediaUtilityViewModelDelegate*>(screen.get()));
    const auto& center = platform::MPRemoteCommandCenter::shared();
    EXPECT_EQ(center.skipForwardCommand()->preferredIntervals(), c.intervals);
    EXPECT_EQ(center.changePlaybackRateCommand()->supportedPlaybackRates(), c.rates);
    EXPECT_EQ(center.changePlaybackRateCommand()->isEnabled(), c.rateEnabled);
    // The targets of the bridge the screen made at its creation are gone.
    EXPECT_EQ(center.playCommand()->targetCount(), 1u);
    EXPECT_EQ(center.changePlaybackRateCommand()->targetCount(), 1u);
  }
}

// The asset's title wins, and the app name stands in only when there is none. An image passed to
// setup gives an artwork entry; posters without an image give none.
TEST(PlayerViewControllerPreparation, NowPlayingOncePerPreparation) {
  auto artwork = std::make_shared<platform::UIImage>(platform::UIImage::Origin::drawn, "",
                                                     platform::CGSize{1, 1});
  struct Case {
    const char* what;
    std::optional<std::string> title;
    std::optional<std::string> appName;
    std::shared_ptr<platform::UIImage> artwork;
    std::optional<std::vector<std::string>> posters;
    std::string shownTitle;
    bool shownArtwork;
  };
  const Case cases[] = {
      {"the asset's title", "Title np", "App np", nullptr, std::vector<std::string>{"p1", "p2"},
       "Title np", false},
      {"the app name without a title", std::nullopt, "App np", artwork, std::nullopt, "App np",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = PlayerViewController::make();
    auto asset = makeAsset();
    asset->setTitle(c.title);
    asset->setPosters(c.posters);
    auto before = published().size();
    prepare(*screen, asset, nullptr, c.appName, c.artwork);
    ASSERT_TRUE(pumpMainUntil([&] { return published().size() > before; }));
    // The wait above stops at the first publication. One more pump lets a second one arrive, which
    // the exact count below would catch.
    pumpMain();
    auto all = published();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(std::get<std::string>(all.back().at(platform::MPMediaItemPropertyTitle)),
              c.shownTitle);
    EXPECT_EQ(all.back().count(platform::MPMediaItemPropertyArtwork), c.shownArtwork ? 1u : 0u);
  }
}

// Video after video, each one's title stays on the lock screen: letting
// go of the last video's remote-command bridge clears the information, and
// must not clear what the new video published.
TEST(PlayerViewControllerPreparation, EachVideoOfALongRowKeepsItsTitle) {
  // One screen serves all the videos, so each preparation replaces the bridge of the one before. A
  // new screen per video would not bring the clearing and the publishing together.
  auto screen = PlayerViewController::make();
  auto shownTitle = [] {
    auto info = platform::MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    // Cleared information and information without a title both read as an empty string. That
    // matches no video's title, so the wait goes on.
    if (!info || !info->count(platform::MPMediaItemPropertyTitle)) return std::string();
    return std::get<std::string>(info->at(platform::MPMediaItemPropertyTitle));
  };
  // Publishing happens after setup returns, so its order against the clearing is not fixed by this
  // loop; many rounds give a wrong order more chances to show. The number in each title keeps a
  // leftover from the last video from passing.
  for (int i = 0; i < 300; ++i) {
    auto asset = makeAsset();
    const std::string title = "video " + std::to_string(i);
    asset->setTitle(title);
    prepare(*screen, asset);
    ASSERT_TRUE(pumpMainUntil([&] { return shownTitle() == title; }, std::chrono::seconds(5)))
        << "after " << i << " videos the lock screen shows \"" << shownTitle() << "\"";
  }
}

TEST(PlayerViewControllerPreparation, ChaptersOfTwoVideosInARow) {
  auto screen = PlayerViewController::make();
  prepare(*screen, assetWithChapters("a", {0, 50}, 100));
  ASSERT_TRUE(pumpMainUntil([&] { return screen->chaptersViewModel != nullptr; }));
  EXPECT_EQ(chapterRows(*screen->chaptersViewModel), "a0@0,a50@50");
  // A chapter ends where the next one starts, and the last ends at the duration: a0 ends at 50 and
  // a50 at 100.
  EXPECT_EQ(ends(screen->filteredChapters), "a0-50,a50-100");

  prepare(*screen, assetWithChapters("b", {0, 30, 60}, std::nullopt));
  // Setup drops the old model before it returns, so the wait that follows can only be met by the
  // second video's chapters.
  EXPECT_FALSE(screen->chaptersViewModel);
  ASSERT_TRUE(pumpMainUntil([&] { return screen->chaptersViewModel != nullptr; }));
  EXPECT_EQ(chapterRows(*screen->chaptersViewModel), "b0@0,b30@30,b60@60");
  // Without a duration the last chapter ends at 0.
  EXPECT_EQ(ends(screen->filteredChapters), "b0-30,b30-60,b60-0");
  // The sheet of an unclipped video holds the chapters as stored.
  for (const auto& row : screen->chaptersViewModel->availableChapters()) {
    EXPECT_FALSE(row->chapter().endTime);
  }
}

// In a clipped window the sheet keeps the chapters that overlap it and counts their times from the
// clip's start, never below 0. For 30 to 90, c20 runs until 60 and shows at 0, c60 shows at 30, c0
// ends too early and c100 starts too late. A window that is not clipped, or that ends before it
// starts, leaves the whole list unshifted.
TEST(PlayerViewControllerPreparation, ChaptersInTheClipWindowTable) {
  auto movedStart = std::make_shared<Clipping>(std::nullopt, 30, 90, true);
  // Moves the start to 100 s, behind the end at 90 s, for the last row.
  movedStart->setClipStart(platform::CMTimeMakeWithSeconds(100, 10));
  struct Case {
    const char* what;
    std::shared_ptr<Clipping> clipping;
    const char* rows;
  };
  const Case cases[] = {
      {"clipped 30 to 90 s", std::make_shared<Clipping>(std::nullopt, 30, 90, true),
       "c20@0,c60@30"},
      {"clipped from 0 s", std::make_shared<Clipping>(std::nullopt, 0, 20, true), "c0@0"},
      {"a window that is not clipped", std::make_shared<Clipping>(std::nullopt, 30, 90, false),
       "c0@0,c20@20,c60@60,c100@100"},
      {"no window", nullptr, "c0@0,c20@20,c60@60,c100@100"},
      {"an end before its start", movedStart, "c0@0,c20@20,c60@60,c100@100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto screen = PlayerViewController::make();
    prepare(*screen, assetWithChapters("c", {0, 20, 60, 100}, 120), c.clipping);
    ASSERT_TRUE(pumpMainUntil([&] { return screen->chaptersViewModel != nullptr; }));
    EXPECT_EQ(chapterRows(*screen->chaptersViewModel), c.rows);
    // The same in every row: filteredChapters keeps the full list with its original times, and
    // only the sheet follows the clip.
    EXPECT_EQ(ends(screen->filteredChapters), "c0-20,c20-60,c60-100,c100-120");
  }
}

TEST(PlayerViewControllerPreparation, AVideoWithoutChaptersKeepsTheListAndHasNoSheet) {
  auto screen = PlayerViewController::make();
  screen->filteredChapters = {Chapter{"old", "old", 0, 5, std::nullopt}};
  auto before = published().size();
  prepare(*screen, makeAsset());
  // There will be no chapter model to wait for, so the now-playing publication serves as the sign
  // that the preparation's work has come through. Checking earlier would prove nothing about the
  // missing sheet.
  ASSERT_TRUE(pumpMainUntil([&] { return published().size() > before; }));
  pumpMain();
  EXPECT_FALSE(screen->chaptersViewModel);
  // The old entry stays untouched, as a video without chapters does not replace the list.
  EXPECT_EQ(ends(screen->filteredChapters), "old-5");
}

TEST(PlayerViewControllerPreparation, SupersededPreparationPublishesNothing) {
  auto screen = PlayerViewController::make();
  // Empties the main queue first, so that the work waited for below is the first preparation's
  // result and not something left from creating the screen.
  pumpMain();
  prepare(*screen, assetWithChapters("a", {0}, 10));
  // The first work item's result waits on the main queue ...
  ASSERT_TRUE(platform::DispatchQueue::main()->waitForWork(std::chrono::seconds(10)));
  prepare(*screen, assetWithChapters("b", {0}, 10));
  // ... and is dropped when it runs after the next preparation.
  platform::DispatchQueue::main()->drain();
  // Two states are allowed here. Either the second result has not run yet and there is no model,
  // or it was already queued and the model is the second video's; a row "a0" must not appear in
  // either.
  if (screen->chaptersViewModel) {
    EXPECT_EQ(chapterRows(*screen->chaptersViewModel), "b0@0");
  }
  ASSERT_TRUE(pumpMainUntil([&] { return screen->chaptersViewModel != nullptr; }));
  pumpMain();
  EXPECT_EQ(chapterRows(*screen->chaptersViewModel), "b0@0");
  EXPECT_EQ(ends(screen->filteredChapters), "b0-10");
}

// The ready steps may run before the background work item: the chapters
// arrive later and the caption model stays.
TEST(PlayerViewControllerPreparation, ReadyStepsBeforeTheWorkItemKeepTheirCaptionModel) {
  KeyWindow key;
  auto screen = presentScreen(key, PlayerViewController::make());
  auto asset = assetWithChapters("c", {0, 20}, 40);
  WaterMarkInfo mark;
  mark.text = "mark";
  asset->setWaterMarks(std::vector{mark});
  // Kept in a variable because setup and the caption step have to be given the same item.
  auto item = makeItem();
  screen->setup(item, platform::AVPlayer::make(), asset, "App", nullptr, nullptr);
  // The test does not pump the main queue between setup and these steps, so the chapters have not
  // been delivered when captions and watermark are put in place.
  screen->setupCaptions(item);
  screen->installWaterMark();
  auto captions = screen->subtitlesViewModel;
  ASSERT_TRUE(captions);
  ASSERT_TRUE(pumpMainUntil([&] { return screen->chaptersViewModel != nullptr; }));
  EXPECT_EQ(chapterRows(*screen->chaptersViewModel), "c0@0,c20@20");
  // Comparing pointers shows that the model was left alone, not rebuilt with equal contents.
  EXPECT_EQ(screen->subtitlesViewModel, captions);
  EXPECT_EQ(screen->waterMarkView()->superview(), screen->view());
}

// A chapter is kept if it starts before the window's end and ends after the window's start, both
// strictly. For 30 to 90, a start of 89.5 is in and 90 is out, and an end of exactly 30 is out.
// The rows treat a missing end as 0, which is why "no end" appears only for the window that starts
// at -1.
TEST(PlayerViewControllerPreparation, FilterChaptersBoundaries) {
  auto chapter = [](const char* title, double start, std::optional<double> end) {
    return Chapter{title, title, start, end, std::nullopt};
  };
  const std::vector<Chapter> chapters = {
      chapter("inside", 20, 40),        chapter("ends at start", 0, 30),
      chapter("at end", 90, 120),       chapter("no end", 10, std::nullopt),
      chapter("across end", 89.5, 100),
  };
  struct Case {
    double start;
    double end;
    const char* kept;
  };
  const Case cases[] = {
      {30, 90, "inside,across end"},
      {-1, 90, "inside,ends at start,no end,across end"},
      {0, 0, ""},
      {29.5, 30, "inside,ends at start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
    std::string kept;
    for (const auto& found : PlayerViewController::filterChapters(chapters, c.start, c.end)) {
      kept += (kept.empty() ? "" : ",") + found.title;
    }
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(PlayerViewControllerPreparation, OneWaterMarkViewBelowTheOverlayOrNone) {
  KeyWindow key;
  auto screen = presentScreen(key, PlayerViewController::make());
  auto asset = makeAsset();
  WaterMarkInfo still;
  still.text = "still";
  WaterMarkInfo moving;
  moving.type = WaterMarkInfo::Type::dynamic;
  moving.text = "moving";
  asset->setWaterMarks(std::vector{still, moving});
  screen->assetResource = asset;
  auto view = screen->view();
  // Collects the SpriteKit views among the direct subviews, so a second watermark left behind by a
  // repeated install would be counted.
  auto waterMarkViews = [&] {
    std::vector<std::shared_ptr<platform::SKView>> found;
    for (const auto& subview : view->subviews()) {
      if (auto skView = std::dynamic_pointer_cast<platform::SKView>(subview)) {
        found.push_back(skView);
      }
    }
    return found;
  };

  screen->installWaterMark();
  auto first = waterMarkViews();
  // The second install has to replace the first view, not add to it. The first result is still
  // held, so its address cannot be reused and the inequality below is reliable.
  screen->installWaterMark();
  auto views = waterMarkViews();
  ASSERT_EQ(views.size(), 1u);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(views[0], first[0]);
  EXPECT_FALSE(first[0]->superview());
  const auto& subviews = view->subviews();
  auto at = [&](const std::shared_ptr<platform::UIView>& wanted) {
    return std::find(subviews.begin(), subviews.end(), wanted) - subviews.begin();
  };
  // Later subviews are drawn on top, so the watermark must sit directly before the overlay. It
  // then covers the video without covering the controls.
  EXPECT_EQ(at(views[0]) + 1, at(screen->playerControl));
  EXPECT_EQ(views[0]->frame(), view->bounds());
  auto scene = screen->waterMarkScene;
  ASSERT_TRUE(scene);
  EXPECT_EQ(views[0]->scene(), scene);
  // View and scene both take the full bounds, here and in the frame check above, so label
  // positions in the scene match the visible area.
  EXPECT_EQ(scene->size(), view->bounds().size);
  EXPECT_EQ(scene->anchorPoint(), (platform::CGPoint{0, 0}));
  // Started: the static label holds still, the moving one has its cycle.
  ASSERT_EQ(scene->viewSpriteNodes().size(), 2u);
  EXPECT_TRUE(scene->viewSpriteNodes()[0]->isPaused());
  EXPECT_TRUE(scene->viewSpriteNodes()[1]->hasActions());

  // An empty list and no list at all must both remove the watermark.
  for (auto marks : {std::optional<std::vector<WaterMarkInfo>>(std::vector<WaterMarkInfo>{}),
                     std::optional<std::vector<WaterMarkInfo>>()}) {
    // Each round first installs a mark again, so that there is a view to remove. Otherwise the
    // second round would start without one and pass without testing anything.
    asset->setWaterMarks(std::vector{moving});
    screen->installWaterMark();
    ASSERT_EQ(waterMarkViews().size(), 1u);
    asset->setWaterMarks(marks);
    screen->installWaterMark();
    EXPECT_TRUE(waterMarkViews().empty());
  }
}

}  // namespace
}  // namespace orvu::screentest
