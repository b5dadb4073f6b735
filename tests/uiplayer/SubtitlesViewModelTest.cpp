// The caption controller: rows, the caption choice and its events.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/uiplayer/SubtitlesViewModelFixture.hpp"

namespace {

using namespace captiontest;

// Each case reads what make alone leaves behind, before a pick is made. Rows carry the first part
// of a language tag, so en-US is listed as en and zh-Hant-TW as zh, and they are sorted by that
// short code. The off row and isCaptionsEnabled go together: both are present when the control is
// shown over a legible group, and both are missing otherwise.
TEST_F(SubtitlesViewModelTest, ConstructionMakesRowsFlagsAndTheAutomaticChoice) {
  // This track is unmarked, so it asks for no caption by itself. It is here to give the search
  // flag something to search.
  auto tracks = Tracks{track(url("/en.vtt"), "en")};
  std::vector<Rendition> withDefault = kFrEnDe;
  // Index 0 is French. Its DEFAULT=YES is what the hidden-control case ends on, where no off row
  // exists to switch captions off.
  withDefault[0].isDefault = true;
  struct Case {
    const char* name;
    std::vector<Rendition> renditions;
    std::optional<Tracks> tracks;
    std::optional<orvu::Meta_PlayerConfigOptions> options;
    const char* rows;
    bool captionsEnabled;
    bool searchEnabled;
    const char* shown;
  } cases[] = {
      {"no legible group", {}, tracks, config(true, true), "", false, false, ""},
      {"sorted by language, off row last", kFrEnDe, tracks, config(true, true), "de,en,fr,*off",
       true, true, ""},
      {"no configuration: control shown, search off", kFrEnDe, tracks, std::nullopt,
       "de,en,fr,*off", true, false, ""},
      {"no tracks: no search", kFrEnDe, Tracks{}, config(true, true), "de,en,fr,*off", true, false,
       ""},
      {"control hidden: no off row, the automatic choice", withDefault, tracks, config(false, true),
       "de,en,*fr", false, true, "Francais"},
      {"the tag's first part",
       {{"zh-Hant-TW", "Chinese"}, {"de-CH", "Swiss"}},
       std::nullopt,
       std::nullopt,
       "de,zh,*off",
       true,
       false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto playerItem = item(c.renditions);
    auto model = make(playerItem, c.tracks, c.options);
    EXPECT_EQ(rows(*model), c.rows);
    EXPECT_EQ(model->isCaptionsEnabled(), c.captionsEnabled);
    // Search needs both tracks and a configuration that turns it on, and does not depend on the
    // control being shown: the hidden-control case has it with captions disabled.
    EXPECT_EQ(model->isCaptionSearchEnabled(), c.searchEnabled);
    EXPECT_FALSE(model->allowCaptionSearch());
    EXPECT_EQ(shown(*playerItem), c.shown);
    EXPECT_EQ(model->mediaPlayerItem(), playerItem);
  }
}

// The order of preference is a marked track that has a row, then the playlist's default rendition,
// then off. The first case has both a marked English track and a French default, and English wins.
// The last case's French track is unmarked, so it does not count as a choice.
TEST_F(SubtitlesViewModelTest, InitialChoiceReappliesKeepsThePreferredOrSwitchesOff) {
  std::vector<Rendition> frenchPreferred = kFrEnDe;
  frenchPreferred[0].isDefault = true;
  struct Case {
    const char* name;
    std::vector<Rendition> renditions;
    Tracks tracks;
    const char* rows;
    const char* shown;
    std::vector<std::string> events;
    std::vector<std::string> calls;
  } cases[] = {
      {"a marked track is applied again",
       frenchPreferred,
       {track(std::nullopt, "fr"), track(std::nullopt, "en", "English", std::nullopt, true)},
       "de,*en,fr,off",
       "English",
       {R"(captionVisibilityTrue {"caption":"public.accessibility.transcribes-spoken-dialog"})"},
       {"button hidden"}},
      {"a marked track without a row: the preferred one",
       frenchPreferred,
       {track(std::nullopt, "it", "Italiano", std::nullopt, true)},
       "de,en,*fr,off",
       "Francais",
       {"captionVisibilityTrue"},
       {}},
      {"neither: captions off",
       kFrEnDe,
       {track(std::nullopt, "fr")},
       "de,en,fr,*off",
       "",
       {"captionVisibilityFalse"},
       {"button allowed", "change to ''"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The event queue is shared by the cases, so this moves the starting point past earlier events
    // and leaves only those that make sends.
    newEvents();
    auto playerItem = item(c.renditions);
    auto model = make(playerItem, c.tracks);
    EXPECT_EQ(rows(*model), c.rows);
    EXPECT_EQ(shown(*playerItem), c.shown);
    EXPECT_EQ(newEvents(), c.events);
    // Taking the calls also empties the list for the next case, since one delegate serves them
    // all.
    EXPECT_EQ(takeCalls(), c.calls);
  }
}

// The "Off" row is one row for every controller: a video shown with
// captions off leaves no mark on it for the next video's sheet, which shows
// only its own choice; picking another row leaves one mark.
TEST_F(SubtitlesViewModelTest, AVideoWithCaptionsOffLeavesTheNextOneMark) {
  // This controller stays alive to the end of the test, so its mark on the shared off row is in
  // place when the next one is built.
  auto first = make(item(kFrEnDe), Tracks{track(std::nullopt, "fr")});
  ASSERT_EQ(rows(*first), "de,en,fr,*off");
  std::vector<Rendition> frenchPreferred = kFrEnDe;
  frenchPreferred[0].isDefault = true;
  auto playerItem = item(frenchPreferred);
  // The marked Italian track has no row here, so the choice falls to the French default and the
  // off row must lose its mark.
  auto next = make(playerItem, Tracks{track(std::nullopt, "it", "Italiano", std::nullopt, true)});
  EXPECT_EQ(rows(*next), "de,en,*fr,off");
  ASSERT_TRUE(next->selectCaption(track(std::nullopt, "de"), playerItem, false));
  EXPECT_EQ(rows(*next), "*de,en,fr,off");
}

TEST_F(SubtitlesViewModelTest, SelectCaptionMatchesARowOfItsOwnItem) {
  auto playerItem = item(kFrEnDe);
  // It has the same renditions as playerItem, so a refusal can only come from its being a
  // different item, not from a missing language.
  auto otherItem = item(kFrEnDe);
  auto model = make(playerItem, std::nullopt, std::nullopt);
  ASSERT_EQ(rows(*model), "de,en,fr,*off");
  struct Case {
    const char* name;
    std::shared_ptr<ClosedCaption> caption;
    std::shared_ptr<platform::AVPlayerItem> playerItem;
    bool isEnabling;
    bool applied;
    const char* rows;
    const char* shown;
    std::vector<std::string> events;
  } cases[] = {
      {"a row with an identifier",
       track(std::nullopt, "en"),
       playerItem,
       false,
       true,
       "de,*en,fr,off",
       "English",
       {R"(captionLanguageChange {"caption":"public.accessibility.transcribes-spoken-dialog"})"}},
      {"a row without one, named by its code",
       track(std::nullopt, "fr"),
       playerItem,
       true,
       true,
       "de,en,*fr,off",
       "Francais",
       {R"(captionVisibilityTrue {"caption":"fr"})"}},
      {"another item",
       track(std::nullopt, "de"),
       otherItem,
       false,
       false,
       "de,en,*fr,off",
       "Francais",
       {}},
      {"no row of that language",
       track(std::nullopt, "it"),
       playerItem,
       false,
       false,
       "de,en,*fr,off",
       "Francais",
       {}},
      {"a name where the rows have no title",
       track(std::nullopt, "de", "German", "Deutsch"),
       playerItem,
       false,
       false,
       "de,en,*fr,off",
       "Francais",
       {}},
      {"no language never matches",
       track(std::nullopt, std::nullopt),
       playerItem,
       false,
       false,
       "de,en,*fr,off",
       "Francais",
       {}},
      {"the off row",
       track(std::nullopt, ""),
       playerItem,
       false,
       true,
       "de,en,fr,*off",
       "",
       {"captionVisibilityFalse"}},
      {"none, in any item with captions",
       nullptr,
       otherItem,
       false,
       true,
       "de,en,fr,*off",
       "",
       {"captionVisibilityFalse"}},
  };
  // Events queued while the controller was made are left behind, so the first case sees only its
  // own.
  newEvents();
  // The cases share one controller and depend on their order: a refused case expects the rows as
  // the second case left them, with French marked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the item back on its first option, French, before each case. A refused case then has a
    // real selection to leave alone, and the off row has one to clear.
    playerItem->select(
        playerItem->asset()
            ->mediaSelectionGroup(platform::AVMediaCharacteristic::legible)
            ->options()
            .front(),
        playerItem->asset()->mediaSelectionGroup(platform::AVMediaCharacteristic::legible));
    if (!c.applied) {
      ASSERT_EQ(shown(*playerItem), "Francais");
    }
    EXPECT_EQ(model->selectCaption(c.caption, c.playerItem, c.isEnabling), c.applied);
    EXPECT_EQ(rows(*model), c.rows);
    // Cases that pass otherItem are judged by the result, rows and events. In the last one the
    // rows go to off although the item given is not the controller's own, so playerItem's
    // selection says nothing about it.
    if (c.playerItem == playerItem) {
      EXPECT_EQ(shown(*playerItem), c.shown);
    }
    // A caption row sends captionLanguageChange, or captionVisibilityTrue when isEnabling is set.
    // The payload is the row's identifier if it has one, as English does, and otherwise its
    // language code, so French gives fr. A refused pick sends nothing.
    EXPECT_EQ(newEvents(), c.events);
  }
  // An item without a legible group cannot switch captions off.
  EXPECT_FALSE(model->selectCaption(nullptr, item({}), false));
}

}  // namespace
