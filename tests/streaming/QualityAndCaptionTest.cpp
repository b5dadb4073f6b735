// The asset's operations on the running playback: quality adaptation and
// caption selection.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/AVFoundation/AVMediaSelectionGroup.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/streaming/PlaybackManagerFixture.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/MainQueuePump.hpp"

using namespace playbacktest;
using orvu::AssetListManager;
using orvu::ClosedCaption;
using testsupport::pumpMain;
using testsupport::pumpMainUntil;

namespace {

using Quality = OrvuAsset::VideoQuality;

// Builds a new object on each call, so a quality made inside a test is not the same pointer as low
// or high and has to be recognised by its content. The URL is what tells them apart: "v/720p.m3u8"
// with bitrate 1 still counts as the active 720p quality in the refusal cases.
std::shared_ptr<Quality> quality(const char* url, std::uint64_t bitrate) {
  return std::make_shared<Quality>("", bitrate, false, false, url, std::nullopt,
                                   Quality::Resolution{});
}

// Reads 0 for a key that has not been recorded yet. The tracker is shared by the whole process, so
// a test takes the count before the call and checks the difference.
std::int64_t usage(const std::string& key) {
  auto table = orvu::TallyoTrackingManager::shared()->apiUsage();
  auto found = table.find(key);
  return found == table.end() ? 0 : found->second;
}

// Sets up by hand the state a streaming play would leave behind, so that the switch under test is
// the first thing to load a stream. The refusal cases then undo one part of that state at a time.
class QualityAdaptationTest : public testsupport::TempHomeTest {
 protected:
  QualityAdaptationTest() {
    orvu::Lumeno::setPlaybackDelegate(host);
    // Nothing listens there: the reloaded stream fails at once, unseen here.
    asset->setManifestUrl("https://127.0.0.1:9/v/master.m3u8");
    // The order gives the indexes that are conserved: low is 0 and high is 1.
    asset->setVideoQualities({low, high});
    asset->setIsStreaming(true);
    // A switch needs these to load the stream again. The end of the first test removes them and
    // expects error 3513 at the host.
    asset->setOnlineCredentials(
        orvu::Credentials{"token", std::nullopt, std::nullopt, orvu::TokenType::token});
    asset->beginPlaybackAttempt();  // the streaming session it switches
    // Makes the asset the one in playback. With another asset here a switch is refused with a
    // warning.
    manager->resource = asset;
    orvu::TallyoTrackingManager::shared()->createSessionForAsset(asset, manager->player,
                                                                 orvu::TallyoSourceType::streaming);
  }
  // The streams loaded since the test began, as far as looked at: each load
  // hands the playback manager a URL asset of its own.
  std::size_t loads() {
    // Compares with the asset seen last, so two loads between two calls would count as one; call
    // it after each expected load. The vector keeps the earlier assets alive, so a new one cannot
    // reuse an old address and pass for it. The first entry is the asset from before the test,
    // hence the minus one.
    if (manager->urlAsset != handedOver.back()) handedOver.push_back(manager->urlAsset);
    return handedOver.size() - 1;
  }
  // An index into the asset's quality list, -1 for automatic quality, or none when nothing has
  // been stored.
  std::optional<std::int64_t> conserved() const {
    return AssetListManager::shared()->getConservedQuality();
  }

  std::shared_ptr<HostDelegate> host = std::make_shared<HostDelegate>();
  std::shared_ptr<AssetPlaybackManager> manager = AssetPlaybackManager::shared();
  std::shared_ptr<OrvuAsset> asset = assettest::makeAsset("video-q");
  std::shared_ptr<Quality> low = quality("v/360p.m3u8", 800000);
  std::shared_ptr<Quality> high = quality("v/720p.m3u8", 1600000);
  // Must stay declared after manager, because members are initialised in declaration order and
  // this one reads it.
  std::vector<std::shared_ptr<platform::AVURLAsset>> handedOver{manager->urlAsset};
  testsupport::LogCapture log;
};

TEST_F(QualityAdaptationTest, RefusalsOnlyWarnInTheirOrder) {
  auto pinnedLoader = std::make_shared<orvu::AssetResourceLoaderDelegate>();
  pinnedLoader->setActiveVideoQuality(high);
  // Each case breaks one condition and expects a single warning. The automatic cases have no
  // loader, which counts as automatic quality already, so "automatic on cbcsi" also shows that
  // enableAutoAdaptation checks the tech before it compares the choice.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> act;
    const char* warning;
  } cases[] = {
      {"another asset plays", [&] { manager->resource = assettest::makeAsset("video-other"); },
       [&] { asset->enableManualAdaptation(high); }, "Current Asset is not in playback state"},
      {"offline playback", [&] { asset->setIsStreaming(false); },
       [&] { asset->enableAutoAdaptation(); }, "Current Asset is not streaming"},
      {"automatic on cbcsi", [&] { asset->setTech(orvu::Tech::cbcsi); },
       [&] { asset->enableAutoAdaptation(); },
       "adaptation change is only supported with FPS playback"},
      {"already automatic", [] {}, [&] { asset->enableAutoAdaptation(); },
       "The requested adaptation is already selected"},
      // The same choice is refused before the tech is looked at.
      {"the active quality on cbcsi",
       [&] {
         // Two reasons to refuse hold at once here, the tech and the equal choice, and the
         // expected warning tells which is checked first.
         asset->setTech(orvu::Tech::cbcsi);
         asset->setAssetResourceLoaderDelegate(pinnedLoader);
       },
       [&] { asset->enableManualAdaptation(quality("v/720p.m3u8", 1)); },
       "The requested adaptation is already selected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one asset, so whatever an earlier case changed is put back before the next
    // one arranges its own state.
    manager->resource = asset;
    asset->setIsStreaming(true);
    asset->setTech(orvu::Tech::fps);
    asset->setAssetResourceLoaderDelegate(nullptr);
    c.arrange();
    // Cleared after arranging, so that the single line expected below can come from the switch
    // alone.
    log.clear();
    c.act();
    auto lines = log.lines();
    // Stops the test on an empty log, since the next line reads the first entry.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
    EXPECT_EQ(loads(), 0u);
    EXPECT_FALSE(conserved());
  }

  // Missing credentials are reported to the host.
  manager->resource = asset;
  asset->setTech(orvu::Tech::fps);
  // The last case left the high quality pinned; with that loader still in place the call below
  // would be refused as already selected and would not get as far as the credentials.
  asset->setAssetResourceLoaderDelegate(nullptr);
  asset->setOnlineCredentials(std::nullopt);
  asset->enableManualAdaptation(high);
  // The error reaches the host through the main queue, so the test has to pump it before the count
  // can change.
  ASSERT_TRUE(pumpMainUntil([&] { return host->count("error 3513") == 1; }));
  EXPECT_EQ(loads(), 0u);
}

TEST_F(QualityAdaptationTest, SwitchesReloadAndConserveTheChoice) {
  auto screen = orvu::sharedPlayerViewController();
  screen->loadViewIfNeeded();
  // The switch blocks the controls while the stream is replaced, and that can be checked only when
  // the screen has some.
  screen->playerControl =
      orvu::XIBView::make<orvu::PlayerControlsView>(platform::CGRect{{0, 0}, {400, 225}});
  auto counted = usage("OrvuAsset.getVideoQualities()");

  asset->enableManualAdaptation(high);
  // high is the second entry of {low, high}, so its index 1 is stored, not its bitrate.
  EXPECT_EQ(conserved(), 1);
  EXPECT_EQ(usage("OrvuAsset.getVideoQualities()"), counted + 1);
  EXPECT_EQ(loads(), 1u);
  EXPECT_EQ(asset->isQualityChanged(), true);
  EXPECT_EQ(asset->isRetry(), false);
  EXPECT_TRUE(high->active());
  EXPECT_FALSE(low->active());
  // Compares pointers: the loader holds the very object from the asset's list.
  EXPECT_EQ(asset->assetResourceLoaderDelegate()->activeVideoQuality(), high);
  EXPECT_FALSE(screen->playerControl->isUserInteractionEnabled());
  EXPECT_EQ(orvu::TallyoTrackingManager::shared()->fields().pendingEvents.back()["name"],
            "qualityChange");

  // Accepted now because high is active; straight after setup the same call would be refused as
  // already automatic.
  asset->enableAutoAdaptation();
  EXPECT_EQ(conserved(), -1);
  EXPECT_EQ(loads(), 2u);
  EXPECT_FALSE(high->active());
  EXPECT_FALSE(asset->assetResourceLoaderDelegate()->activeVideoQuality());

  // A quality that is not in the list loads automatic quality and stores nothing.
  asset->enableManualAdaptation(quality("v/1080p.m3u8", 4000000));
  // The -1 is still the one stored by the automatic switch above.
  EXPECT_EQ(conserved(), -1);
  // The request is not refused as "already selected", although the outcome is automatic quality
  // again: the stream is loaded a third time.
  EXPECT_EQ(loads(), 3u);
  EXPECT_FALSE(asset->assetResourceLoaderDelegate()->activeVideoQuality());
}

// Offers Portuguese and German but no Klingon, which gives the tests a caption without a matching
// option. AUTOSELECT=NO marks both as not to be picked without an explicit choice, so what is
// shown comes from the calls under test.
const char* kSubtitledMaster =
    "#EXTM3U\n"
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Portugues\",AUTOSELECT=NO,"
    "LANGUAGE=\"pt-BR\",URI=\"s/pt.m3u8\"\n"
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"Deutsch\",AUTOSELECT=NO,"
    "LANGUAGE=\"de\",URI=\"s/de.m3u8\"\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=800000,SUBTITLES=\"s\"\n"
    "video/360p.m3u8\n";

// Gives the asset three captions and reads back the places a choice ends up in: the player item,
// the captions' own flags and the analytics events.
class CaptionSelectionTest : public AssetPlaybackManagerTest {
 protected:
  CaptionSelectionTest() {
    asset->setCaptions(std::vector{pt, de, klingon});
    orvu::TallyoTrackingManager::shared()->createSessionForAsset(asset, manager->player,
                                                                 orvu::TallyoSourceType::streaming);
  }
  // The name of the legible option the current item shows, "" for none.
  std::string shown() const {
    // Needs a current item, so it can be used only after a stream has been handed over.
    auto item = manager->player->currentItem();
    auto group = item->asset()->mediaSelectionGroup(platform::AVMediaCharacteristic::legible);
    auto option = item->currentMediaSelection().selectedMediaOption(group);
    return option ? option->displayName() : "";
  }
  // Collects every selected caption instead of the first one, so that a second flag left on by
  // mistake shows up. The asset must have a caption list, as it is dereferenced unchecked.
  std::vector<std::string> selectedFlags() const {
    std::vector<std::string> names;
    auto list = asset->captions();
    for (const auto& caption : *list) {
      if (caption->isSelected()) names.push_back(caption->captionName().value_or("(unnamed)"));
    }
    return names;
  }
  std::string lastEvent() const {
    auto events = orvu::TallyoTrackingManager::shared()->fields().pendingEvents;
    return events.empty() ? "" : events.back()["name"].get<std::string>();
  }

  // Its code is "pt-BR", yet the language conserved at the end of the first test is plain "pt".
  std::shared_ptr<ClosedCaption> pt = std::make_shared<ClosedCaption>(
      "https://c/pt.vtt", "pt-BR", "Portuguese", "Portugues", false, false);
  // The one caption marked as default, which is what the asset falls back to when captions are
  // enabled and none is selected.
  std::shared_ptr<ClosedCaption> de =
      std::make_shared<ClosedCaption>("https://c/de.vtt", "de", "German", "Deutsch", true, false);
  std::shared_ptr<ClosedCaption> klingon = std::make_shared<ClosedCaption>(
      "https://c/tlh.vtt", "tlh", "Klingon", "Klingon", false, false);
};

TEST_F(CaptionSelectionTest, OutcomesAgainstTheScreenAndTheLegibleGroup) {
  auto screen = orvu::sharedPlayerViewController();
  // Kept outside the table because one case creates the model and the checks after the loop still
  // read it.
  std::shared_ptr<orvu::SubtitlesViewModel> model;
  // Rows made from a playlist have no title, so only an unnamed track matches one.
  auto untitled = std::make_shared<ClosedCaption>("https://c/de-sdh.vtt", "de", "German SDH",
                                                  std::nullopt, false, false);

  // No player item at all.
  EXPECT_FALSE(asset->setCaption(std::make_shared<ClosedCaption>(*pt)));  // equal to pt
  // The call reports false because there is no item to change, but the choice is recorded all the
  // same. The asset's own pt gets the flag, although the caller passed an equal copy.
  EXPECT_TRUE(asset->isCaptionEnabled());
  EXPECT_EQ(selectedFlags(), std::vector<std::string>{"Portugues"});
  EXPECT_FALSE(asset->setCaption(nullptr));
  EXPECT_FALSE(asset->isCaptionEnabled());
  EXPECT_TRUE(selectedFlags().empty());

  handOver(asset, false, kSubtitledMaster);
  // The legible options can be chosen once the item is ready, so the cases wait for that and for
  // the work still queued behind it.
  ASSERT_TRUE(pumpMainUntil([&] { return host->count("ready") == 1; }));
  pumpMain();

  // The rows run in order on one item and build on each other: "off" clears what the row before
  // selected, and the model installed in the fourth row stays for the later ones. A true result
  // means the request was carried out, not that a caption is visible: turning captions off returns
  // true, while klingon returns false but remains selected and current.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::shared_ptr<ClosedCaption> caption;
    bool result;
    const char* shows;     // the item's legible option afterwards
    const char* event;     // the last analytics event
    const char* selected;  // the asset's selected caption, "" for none
    const char* current;   // getCurrentEnabledCaption(), "" for none
  } cases[] = {
      // The screen shows this asset but has no controls: the item is changed directly.
      {"direct, matching option", [] {}, pt, true, "Portugues", "captionLanguageChange",
       "Portugues", "Portugues"},
      {"direct, no matching option", [] {}, klingon, false, "", "captionVisibilityFalse", "Klingon",
       "Klingon"},
      {"direct, off", [] {}, nullptr, true, "", "captionVisibilityFalse", "", ""},
      {"the screen's caption model applies it",
       [&] {
         screen->loadViewIfNeeded();
         screen->playerControl =
             orvu::XIBView::make<orvu::PlayerControlsView>(platform::CGRect{{0, 0}, {400, 225}});
         // The loaded screen handles the item that is already ready and makes its
         // own caption model first; this case then installs the one it checks.
         ASSERT_TRUE(pumpMainUntil([&] { return screen->subtitlesViewModel != nullptr; }));
         // The untitled caption has to be in the asset's list before the model is made from that
         // list; a caption outside the list would be turned down by setCaption.
         asset->setCaptions(std::vector{pt, de, klingon, untitled});
         screen->subtitlesViewModel = model = orvu::SubtitlesViewModel::make(
             manager->player->currentItem(), asset->captions(), std::nullopt, {}, nullptr);
       },
       untitled, true, "Deutsch", "captionLanguageChange", "(unnamed)", "(unnamed)"},
      {"the caption model declines", [] {}, de, true, "Deutsch", "captionLanguageChange", "Deutsch",
       "Deutsch"},
      {"the screen shows another asset",
       [&] { screen->assetResource = assettest::makeAsset("video-else"); }, pt, true, "Portugues",
       "captionLanguageChange", "Portugues", "Portugues"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Arranging comes first and the call second, as everything read below describes the state
    // after that one call.
    c.arrange();
    EXPECT_EQ(asset->setCaption(c.caption), c.result);
    EXPECT_EQ(shown(), c.shows);
    EXPECT_EQ(lastEvent(), c.event);
    auto flags = selectedFlags();
    EXPECT_EQ(flags.empty() ? "" : flags.front(), c.selected);
    // Choosing a caption has to clear the one chosen before, so two flags at once would be an
    // error.
    EXPECT_LE(flags.size(), 1u);
    auto current = asset->getCurrentEnabledCaption();
    EXPECT_EQ(current ? current->captionName().value_or("(unnamed)") : "", c.current);
  }
  // The last case put pt on the item while the screen showed another asset. The model was left out
  // of that, so its German row is still the selected one.
  EXPECT_EQ(model->availableCaptions().front()->languageCode(), "de");
  EXPECT_TRUE(model->availableCaptions().front()->isSelected());

  // The language of the option shown is kept for later playbacks.
  ASSERT_TRUE(pumpMainUntil(
      [] { return AssetListManager::shared()->getConservedCaptionLanguage() == "pt"; }));

  // A caption that is not one of the asset's changes nothing.
  auto before = asset->isCaptionEnabled();
  // The caption is looked up before anything is changed, so the Portuguese choice of the last case
  // survives in the flags and on the item.
  EXPECT_FALSE(asset->setCaption(std::make_shared<ClosedCaption>("https://c/fr.vtt", "fr", "French",
                                                                 "Francais", false, false)));
  EXPECT_EQ(asset->isCaptionEnabled(), before);
  EXPECT_EQ(selectedFlags(), std::vector<std::string>{"Portugues"});
  EXPECT_EQ(shown(), "Portugues");

  // An item without captions in its stream, on a screen without caption model.
  screen->subtitlesViewModel = nullptr;
  // The count of "ready" events runs on from the first stream, which is why the wait below is for
  // 2.
  handOver(asset, false, kMaster);
  ASSERT_TRUE(pumpMainUntil([&] { return host->count("ready") == 2; }));
  EXPECT_FALSE(asset->setCaption(de));
  EXPECT_TRUE(asset->isCaptionEnabled());
}

// Sets the flags directly, without a player item, to check the order of the rules: disabled gives
// none, then a selected caption wins, then the default one.
TEST_F(CaptionSelectionTest, CurrentCaptionFallsBackToTheDefaultOnlyWhileEnabled) {
  asset->setIsCaptionEnabled(true);
  EXPECT_EQ(asset->getCurrentEnabledCaption(), de);
  klingon->setIsSelected(true);
  EXPECT_EQ(asset->getCurrentEnabledCaption(), klingon);
  asset->setIsCaptionEnabled(false);
  // klingon is still selected here; the disabled switch outweighs it.
  EXPECT_EQ(asset->getCurrentEnabledCaption(), nullptr);
  // No list at all is different from an empty one, and the lookup has to cope with it while
  // captions are enabled.
  asset->setCaptions(std::nullopt);
  asset->setIsCaptionEnabled(true);
  EXPECT_EQ(asset->getCurrentEnabledCaption(), nullptr);
}

}  // namespace
