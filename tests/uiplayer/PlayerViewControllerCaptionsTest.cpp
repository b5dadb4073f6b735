// The player screen's caption model for a ready item: built from the item,
// the asset's tracks and configuration, the screen and its clip window.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ListText.hpp"
#include "tests/uiplayer/PlayerScreenFixture.hpp"
#include "tests/uiplayer/SubtitlesViewModelFixture.hpp"

namespace {

using namespace captiontest;
using orvu::PlayerViewController;

// The subclass only names the suite; the caption helpers and set-up come from the shared fixture.
class PlayerViewControllerCaptions : public SubtitlesViewModelTest {};

// The rows' titles in order.
std::string titles(const SubtitlesViewModel& model) {
  std::string out;
  for (const auto& row : model.availableCaptions()) {
    testsupport::appendListed(out, ",", row->optionTitle());
  }
  return out;
}

// Each case sets the screen up with an item that has no renditions and then passes a different,
// ready item to the caption set-up. Rows in the model therefore prove that it was built from the
// ready item.
TEST_F(PlayerViewControllerCaptions, ModelOfTheReadyItemTable) {
  // Two rows share the code "en": they keep the group's order.
  const std::vector<Rendition> renditions = {{"en-US", "US"}, {"de", "Deutsch"}, {"en-GB", "GB"}};
  auto tracks = Tracks{track(url("/en.vtt"), "en")};
  struct Case {
    const char* what;
    std::vector<Rendition> renditions;
    std::optional<orvu::Meta_PlayerConfigOptions> options;
    bool presented;
    const char* titles;
    bool captionsEnabled;
    bool searchEnabled;
  };
  // Rows are ordered by language, so German comes before the two English ones although the item
  // lists it second, and "Off" closes the list. Hiding the captions control removes "Off" and
  // disables captions but leaves search on. Without a configuration it is the other way round:
  // captions on, search off. Without renditions both are off, even though the configuration allows
  // both.
  const Case cases[] = {
      {"rows and search", renditions, config(true, true), true, "Deutsch,US,GB,Off", true, true},
      {"no configuration", renditions, std::nullopt, true, "Deutsch,US,GB,Off", true, false},
      {"captions control hidden", renditions, config(false, true), true, "Deutsch,US,GB", false,
       true},
      {"no legible group", {}, config(true, true), true, "", false, false},
      {"no overlay yet", renditions, config(true, true), false, "Deutsch,US,GB,Off", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    orvu::screentest::KeyWindow key;
    auto screen = PlayerViewController::make();
    if (c.presented) orvu::screentest::presentScreen(key, screen);
    auto asset = orvu::screentest::makeAsset(orvu::Meta_TechOptions::fps, c.options);
    asset->setCaptions(tracks);
    auto clipping = std::make_shared<orvu::Clipping>(std::nullopt, 1, 5, true);
    // The clip window enters through the general set-up and has to reach the model later, although
    // the caption set-up call is not given it.
    screen->setup(item({}), platform::AVPlayer::make(), asset, std::nullopt, nullptr, clipping);
    auto readyItem = item(c.renditions);
    screen->setupCaptions(readyItem);

    auto model = screen->subtitlesViewModel;
    ASSERT_TRUE(model);
    EXPECT_EQ(model->mediaPlayerItem(), readyItem);
    EXPECT_EQ(model->captions(), asset->captions());
    EXPECT_EQ(model->clippings(), clipping);
    // The cast picks the delegate base of the screen, so both sides are compared as pointers to
    // the same type.
    EXPECT_EQ(model->delegate().lock().get(),
              static_cast<orvu::SubtitlesViewModelDelegate*>(screen.get()));
    EXPECT_EQ(titles(*model), c.titles);
    EXPECT_EQ(model->isCaptionsEnabled(), c.captionsEnabled);
    EXPECT_EQ(model->isCaptionSearchEnabled(), c.searchEnabled);
    // The buttons belong to the overlay, so they are checked only on a presented screen. The case
    // that is not presented still expects a complete model.
    if (c.presented) {
      auto button = screen->playerControl->captionsBtn.lock();
      EXPECT_EQ(button->isEnabled(), c.captionsEnabled);
      EXPECT_EQ(!button->isHidden(), c.captionsEnabled);
    }
  }
}

}  // namespace
