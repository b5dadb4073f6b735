// The player screen's answers to the caption model and the caption choice
// made through the asset.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/uiplayer/ObservedScreenFixture.hpp"
#include "tests/uiplayer/SubtitlesViewModelFixture.hpp"

namespace {

using namespace captiontest;
using orvu::PlayerViewController;
namespace screentest = orvu::screentest;

// The empty subclass gives these cases their own suite name while they run on the inherited
// caption fixture.
class PlayerViewControllerCaptionChoice : public SubtitlesViewModelTest {};

// Each case builds a new screen, puts the German rendition on its item and then applies a caption.
// A call that is handled must change the item. One that is refused must leave German in place, so
// the first case differs from the rest by its end state as well as by its result.
TEST_F(PlayerViewControllerCaptionChoice, AppliesOnlyForTheShownAssetWithAModel) {
  const std::vector<Rendition> renditions = {{"de", "Deutsch"}, {"en", "English"}};
  struct Case {
    const char* what;
    bool presented;
    bool sameAsset;
    bool model;
    std::shared_ptr<ClosedCaption> caption;
    bool handled;
    const char* shows;  // the item's caption afterwards
  };
  // A caption that matches no row, and one that the off row takes.
  auto french = track(url("/fr.vtt"), "fr", std::nullopt, "Francais");
  auto off = track(std::nullopt, "");
  const Case cases[] = {
      {"a row of the model", true, true, true, off, true, ""},
      {"no row of the model", true, true, true, french, false, "Deutsch"},
      {"another asset", true, false, true, off, false, "Deutsch"},
      {"no model", true, true, false, off, false, "Deutsch"},
      {"no overlay", false, true, true, off, false, "Deutsch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    screentest::KeyWindow key;
    auto screen = PlayerViewController::make();
    if (c.presented) screentest::presentScreen(key, screen);
    auto asset = screentest::makeAsset(orvu::Meta_TechOptions::fps, config(true, false));
    // The asset carries the French track, but the item offers only German and English, so having
    // the track on the asset is not enough to find a row for it.
    asset->setCaptions(Tracks{french});
    screen->assetResource = asset;
    auto player = platform::AVPlayer::make();
    auto shownItem = item(renditions);
    player->replaceCurrentItem(shownItem);
    screen->setPlayer(player);
    // The model draws on both the asset's tracks and the item's renditions, so both are in place
    // before this call.
    screen->setupCaptions(shownItem);
    ASSERT_TRUE(screen->subtitlesViewModel);
    auto group = shownItem->asset()->mediaSelectionGroup(platform::AVMediaCharacteristic::legible);
    // German is the first option of the group. Starting from a real selection makes an applied off
    // row visible as a change and a refused call visible as no change.
    shownItem->select(group->options().front(), group);
    ASSERT_EQ(shown(*shownItem), "Deutsch");
    // The model is dropped only after setup and the first selection, so this case differs from the
    // first one by nothing but the missing model.
    if (!c.model) screen->subtitlesViewModel = nullptr;
    auto target = c.sameAsset ? asset : screentest::makeAsset();

    auto [handled, itemBack] = screen->applyCaptionSelection(c.caption, target);
    EXPECT_EQ(handled, c.handled);
    // A refused choice hands the shown item back to the caller, whatever the reason for refusing.
    // A handled one returns null, which leaves the caller nothing to work on.
    EXPECT_EQ(itemBack, c.handled ? nullptr : shownItem);
    EXPECT_EQ(shown(*shownItem), c.shows);
  }
}

TEST(PlayerViewControllerCaptionAnswers, SearchButtonStateReachesOverlayAndOpenSettings) {
  screentest::ObservedScreen f;
  auto overlay = f.screen->playerControl;
  // Nothing to collapse: the refresh hides the settings button.
  overlay->settingsBtn.lock()->setHidden(false);
  auto sheet = std::make_shared<orvu::CollapseInSettingsController>();
  sheet->loadViewIfNeeded();  // an open sheet
  int reloads = 0;
  // The provider is set after the sheet's view has loaded, so the counter starts with the reloads
  // that the screen asks for.
  sheet->dataSourceProvider = [&] {
    ++reloads;
    return std::vector<orvu::CollapseInSettingsItem>{};
  };
  f.screen->activeCollapseSettings = sheet;

  struct Case {
    bool allowed, enabled;
  };
  // The two flags are independent: the first decides whether the button is hidden, the second
  // whether it is enabled. With false and true the button is hidden and still enabled.
  for (const auto& c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    // The trace joins the flags as digits, so allowed but not enabled reads "10".
    SCOPED_TRACE(std::to_string(c.allowed) + std::to_string(c.enabled));
    auto before = reloads;
    f.screen->updateCaptionSearchButton(c.allowed, c.enabled);
    auto button = overlay->captionsSearchBtn.lock();
    EXPECT_EQ(!button->isHidden(), c.allowed);
    EXPECT_EQ(button->isEnabled(), c.enabled);
    EXPECT_TRUE(overlay->settingsBtn.lock()->isHidden());
    EXPECT_EQ(reloads, before + 1);
  }
  // A sheet that has gone is not reloaded.
  sheet.reset();
  f.screen->updateCaptionSearchButton(true, true);
}

TEST(PlayerViewControllerCaptionAnswers, ACaptionChangeReachesTheHost) {
  screentest::ObservedScreen f;
  auto host = std::make_shared<screentest::RecordingHost>();
  f.screen->delegate = host;
  f.screen->notifyCaptionChange(orvu::ClosedCaptionOptionType::off());
  auto off = orvu::ClosedCaptionOptionType::off();
  // The expected text takes name and code from the off option itself, so rewording that option
  // does not break the test.
  EXPECT_EQ(host->calls, std::vector<std::string>{"didChangeCaptionFor video-1 " +
                                                  off->languageName() + " " + off->languageCode()});
}

TEST(PlayerViewControllerCaptionAnswers, AfterASearchPlaybackResumesOnlyIfItPlayedBefore) {
  for (bool wasPlaying : {true, false}) {
    SCOPED_TRACE(wasPlaying);
    screentest::ObservedScreen f;
    f.setSpeeds({1.0f, 1.25f}, 1);
    // Pausing first means that a rate above zero afterwards can only come from the resume call.
    f.player->pause();
    f.screen->resumeAfterCaptionSearch(wasPlaying);
    // The speed at index 1 is selected, so playback must come back at 1.25 and not at the plain
    // rate of 1. The scrubbing player has to follow with the same rate, and without earlier
    // playback both stay at 0.
    EXPECT_EQ(f.player->rate(), wasPlaying ? 1.25f : 0.0f);
    EXPECT_EQ(f.screen->scrubbingPlayer()->rate(), wasPlaying ? 1.25f : 0.0f);
    EXPECT_EQ(f.playSelected(), wasPlaying);
  }
}

}  // namespace
