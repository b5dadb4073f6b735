/*
 * Checks how presenting the screen installs its control overlay: which buttons show, how the
 * overlay is pinned to the view and how the speed text is set. The cases prepare the asset, speeds
 * or caption model before presenting, because the overlay takes its first state from them. The
 * last test then changes the clip window on a presented screen and expects the settings button to
 * be decided again. Reads of the quality list are counted through the shared tracking manager, so
 * needless reads show up as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/UIKit/NSLayoutConstraint.hpp"
#include "tests/uiplayer/PlayerScreenFixture.hpp"

namespace orvu::screentest {
namespace {

using Collapse = Meta_CollapseSettings;

Meta_PlayerConfigOptions config(bool showQualityControl, std::vector<Collapse> collapsed = {}) {
  Meta_PlayerConfigOptions options;
  options.mut().showQualityControl = showQualityControl;
  options.mut().collapseInSettings = std::move(collapsed);
  return options;
}

// A call that has not been counted yet has no entry, which is read as zero.
std::int64_t qualityCalls() {
  auto usage = TallyoTrackingManager::shared()->apiUsage();
  auto found = usage.find("OrvuAsset.getVideoQualities()");
  return found == usage.end() ? 0 : found->second;
}

TEST(PlayerViewControllerOverlay, InstallationTable) {
  struct Case {
    const char* what;
    bool hasAsset;
    Meta_TechOptions tech;
    bool streaming;
    int qualityCount;
    std::optional<Meta_PlayerConfigOptions> options;
    bool qualityShown;
    std::int64_t qualityCount_calls;
    bool settingsShown;
  };
  // The quality button needs a streamed asset, a technology that allows it, the control switched
  // on and more than one quality. The list is read only when the earlier conditions leave the
  // answer open: offline, cbcsi and a switched-off control cost no read. Collapsing quality into
  // settings costs one read even with the control off, because a single quality gives the settings
  // button nothing to offer. Entries that only concern saving do not show that button.
  const Case cases[] = {
      // Without a configuration the overlay keeps its own default.
      {"no asset", false, Meta_TechOptions::fps, true, 0, std::nullopt, true, 0, false},
      {"offline", true, Meta_TechOptions::fps, false, 3, config(true), false, 0, false},
      {"cbcsi", true, Meta_TechOptions::cbcsi, true, 3, config(true), false, 0, false},
      {"fps, one quality", true, Meta_TechOptions::fps, true, 1, config(true), false, 1, false},
      {"fps, three qualities", true, Meta_TechOptions::fps, true, 3, config(true), true, 1, false},
      {"fps, control off", true, Meta_TechOptions::fps, true, 3, config(false), false, 0, false},
      {"speed collapsed", true, Meta_TechOptions::fps, true, 1, config(false, {Collapse::speed}),
       false, 0, true},
      {"only save entries", true, Meta_TechOptions::fps, true, 3,
       config(false, {Collapse::saveOffline, Collapse::saveVideoOffline}), false, 0, false},
      {"quality collapsed, one quality", true, Meta_TechOptions::fps, true, 1,
       config(false, {Collapse::quality}), false, 1, false},
      {"quality collapsed, three qualities", true, Meta_TechOptions::fps, true, 3,
       config(false, {Collapse::quality}), false, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TallyoTrackingManager::shared()->syncUpApiUsage();
    KeyWindow key;
    auto screen = PlayerViewController::make();
    std::shared_ptr<OrvuAsset> asset;
    if (c.hasAsset) {
      asset = makeAsset(c.tech, c.options);
      asset->setIsStreaming(c.streaming);
      asset->setVideoQualities(qualities(c.qualityCount));
      screen->assetResource = asset;
    }
    // The count is taken after the asset is prepared, so the difference covers the presentation
    // alone.
    auto before = qualityCalls();
    presentScreen(key, screen);
    auto overlay = screen->playerControl;
    ASSERT_TRUE(overlay);
    EXPECT_EQ(!overlay->adaptationsBtn.lock()->isHidden(), c.qualityShown);
    EXPECT_EQ(qualityCalls() - before, c.qualityCount_calls);
    EXPECT_EQ(!overlay->settingsBtn.lock()->isHidden(), c.settingsShown);
    EXPECT_EQ(overlay->delegate().get(), static_cast<PlayerControlsViewDelegate*>(screen.get()));
    EXPECT_EQ(overlay->frame(), screen->view()->bounds());
    // If the autoresizing mask were translated, it would add constraints that compete with the
    // four edges checked below.
    EXPECT_FALSE(overlay->translatesAutoresizingMaskIntoConstraints());
    std::vector<std::string> pinned;
    for (const auto& constraint : screen->view()->constraints()) {
      // The view may hold constraints for other subviews, and inactive ones have no effect on the
      // layout, so both are skipped.
      if (constraint->firstItem() != overlay || !constraint->isActive()) continue;
      EXPECT_EQ(constraint->secondItem(), screen->view());
      // Equal edges with a multiplier of 1 and no offset make the overlay fill the view at any
      // size.
      EXPECT_EQ(constraint->firstAttribute(), constraint->secondAttribute());
      EXPECT_EQ(constraint->multiplier(), 1.0);
      EXPECT_EQ(constraint->constant(), 0.0);
      pinned.push_back(std::to_string(static_cast<int>(constraint->firstAttribute())));
    }
    // Comparing the whole list also catches a missing, doubled or reordered edge.
    EXPECT_EQ(pinned, (std::vector<std::string>{"3", "4", "1", "2"}));  // top bottom left right
  }
}

TEST(PlayerViewControllerOverlay, SpeedTextAndItsControls) {
  for (std::size_t rows : {1U, 6U}) {
    SCOPED_TRACE(rows);
    KeyWindow key;
    auto screen = PlayerViewController::make();
    // Resizing only makes empty entries, which the copy then replaces with the first default
    // speeds. The copy does not check its source, so there must be at least as many defaults as
    // the largest count used here.
    screen->availablePlaybackSpeeds.resize(rows);
    auto defaults = PlaybackSpeedOptionType::defaultSpeeds();
    std::copy_n(defaults.begin(), rows, screen->availablePlaybackSpeeds.begin());
    presentScreen(key, screen);
    EXPECT_EQ(screen->playerControl->playbackRateLabel.lock()->text(), "1x");
    // One speed leaves nothing to choose, so the label and the button over it are disabled,
    // although the text still reads "1x".
    EXPECT_EQ(screen->playerControl->playbackRateLabel.lock()->isEnabled(), rows >= 2);
    EXPECT_EQ(screen->playerControl->playbackRateHiddenBtn.lock()->isEnabled(), rows >= 2);
  }
}

TEST(PlayerViewControllerOverlay, SettingTheClipWindowReappliesTheSettingsRule) {
  KeyWindow key;
  auto screen = sharedPlayerViewController();
  auto asset = makeAsset(Meta_TechOptions::fps, config(false, {Collapse::captionSearch}));
  screen->assetResource = asset;
  // A caption model whose track's cues are loaded (from its cache).
  auto track = std::make_shared<ClosedCaption>("https://c/en.vtt", "en", "English", std::nullopt,
                                               std::nullopt, false);
  auto model = SubtitlesViewModel::make(nullptr, std::vector{track}, std::nullopt, {}, nullptr);
  // The cues are placed in the cache before loading is asked for, so they are available at once
  // and the track's address is not needed.
  model->installSearchableCaptions(SubtitlesViewModel::Entries(1), track);
  model->loadCaptionCues(track);
  // Without loaded cues the button could be hidden for that reason, and the check after the clip
  // window is set would prove nothing.
  ASSERT_TRUE(model->currentSelectedSearchableCaptions());
  screen->subtitlesViewModel = model;
  presentScreen(key, screen);
  auto settings = screen->playerControl->settingsBtn.lock();
  EXPECT_FALSE(settings->isHidden());
  // A clipped window reads the clipped cues, of which there are none.
  screen->setClipping(std::make_shared<Clipping>(std::nullopt, 10, 20, true));
  EXPECT_TRUE(settings->isHidden());
  // Removing the window brings the button back, because the model still holds the cues of the
  // whole video.
  screen->setClipping(nullptr);
  EXPECT_FALSE(settings->isHidden());
}

}  // namespace
}  // namespace orvu::screentest
