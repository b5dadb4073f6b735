/*
 * Checks how the player's control overlay looks after the nib connects it and after the calls that
 * configure it. The tests take an overlay from makeOverlay, call its methods and compare the
 * result, often through visibleControls and enabledControls, which reduce the overlay to a list of
 * names. Showing and enabling are separate: a control can be hidden yet enabled, or shown yet
 * disabled. Device idiom, system version and layout direction are shared by the process and have
 * to be set before the overlay is made, since connecting the outlets already depends on them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIDevice.hpp"
#include "Platform/UIKit/UIGraphicsImageContext.hpp"
#include "Platform/UIKit/UITapGestureRecognizer.hpp"
#include "tests/uiplayer/PlayerControlsViewFixture.hpp"

namespace orvu {
namespace {

using namespace controlstest;
using platform::UIColor;
using platform::UIControlStateNormal;
using platform::UIImage;
using C = Meta_CollapseSettings;
using Direction = platform::UIUserInterfaceLayoutDirection;
using Semantic = platform::UISemanticContentAttribute;

const UIColor kWhite{1, 1, 1, 1};

// Every control the configuration can show, shown; `change` then edits it.
Meta_PlayerConfigOptions config(
    const std::function<void(Meta_PlayerConfigOptionsFields&)>& change = {}) {
  Meta_PlayerConfigOptions options;
  auto& f = options.mut();
  // Double-tap skip is switched on as well, although it has no button in the visible list.
  f.showPlayPauseBtn = f.showTimeText = f.showProgressBar = f.showBackward = f.showForward =
      f.showFullScreen = f.enableAirPlay = f.enablePiP = f.showSpeedControl = f.enableChapters =
          f.enableDoubleTapSkip = true;
  // Runs last, so a test's edit wins over the defaults above. An empty function tests false and is
  // skipped.
  if (change) change(f);
  return options;
}

void setRightToLeft(bool rtl) {
  platform::UIApplication::shared().setUserInterfaceLayoutDirection(rtl ? Direction::rightToLeft
                                                                        : Direction::leftToRight);
}

// What shows straight after makeOverlay, in the order visibleControls lists it. Picture in
// picture, captions, chapters and settings start hidden, while speed and quality start shown.
constexpr const char* kNib =
    "play timer slider rewind forward close fullScreen closePlayer airplay speedLabel speed "
    "quality";

// Which controls show after the player screen's configuration calls.
TEST(PlayerControlsViewConfiguration, VisibleControlsTable) {
  using O = PlayerControlsView;
  struct Case {
    const char* name;
    std::function<void(O&)> calls;
    std::string visible;
  };
  // The rows capture this by reference, so it has to outlive the loop that runs them.
  const auto allOff = config([](auto& f) {
    f.showPlayPauseBtn = f.showTimeText = f.showProgressBar = f.showBackward = f.showForward =
        f.showFullScreen = f.enableAirPlay = f.enablePiP = f.showSpeedControl = f.enableChapters =
            false;
  });
  // Each string is the full list, so a control that shows by mistake fails a row just as a missing
  // one does. Applying a configuration changes more than its flags suggest: with everything
  // enabled, pip appears, but speed and quality disappear, and quality returns after
  // updateQualityButton(true).
  const Case cases[] = {
      {"as the nib leaves it", [](O&) {}, kNib},
      {"no configuration changes nothing", [](O& o) { o.configure(std::nullopt); }, kNib},
      {"everything enabled", [](O& o) { o.configure(config()); },
       "play timer slider rewind forward close fullScreen closePlayer airplay pip speedLabel"},
      {"everything disabled", [&](O& o) { o.configure(allOff); }, "closePlayer"},
      {"full screen shown leaves close and full screen as they were",
       [](O& o) {
         // This call hides the full screen button, and the configuration that follows must not
         // bring it back even though showFullScreen is on. With the flag off, as in the row above,
         // configure hides both close and full screen.
         o.updateCloseAndFullscreenButtons(false, std::nullopt);
         o.configure(config());
       },
       "play timer slider rewind forward close closePlayer airplay pip speedLabel"},
      {"speed off but collapsed list not yet set",
       [](O& o) { o.configure(config([](auto& f) { f.showSpeedControl = false; })); },
       "play timer slider rewind forward close fullScreen closePlayer airplay pip"},
      {"collapsing only offline entries",
       [](O& o) {
         // Both entries are dropped from the list, which leaves it empty, so no settings button
         // appears.
         o.setCollapseInSettings({C::saveOffline, C::saveVideoOffline});
       },
       kNib},
      {"collapsed speed stays hidden after a new speed text",
       [](O& o) {
         // Collapsing speed hides both speedLabel and speed and shows settings instead. The text
         // update that follows has to leave them hidden, although it enables the rate.
         o.setCollapseInSettings({C::speed});
         o.setPlaybackRateText("1x", true);
       },
       "play timer slider rewind forward close fullScreen closePlayer airplay quality settings"},
      {"collapse never shows anything",
       [](O& o) {
         o.configure(config());
         o.setCollapseInSettings({C::chapters});
       },
       "play timer slider rewind forward close fullScreen closePlayer airplay pip speedLabel "
       "settings"},
      {"quality, captions and caption search available",
       [](O& o) {
         o.configure(config());
         o.updateQualityButton(true);
         o.updateCaptionsButton(true);
         o.setCaptionSearchButton(true, false);
       },
       "play timer slider rewind forward close fullScreen closePlayer airplay pip speedLabel "
       "quality captions captionSearch"},
      {"quality, captions and caption search collapsed",
       [](O& o) {
         // The list is set before the three controls are reported available, so each update has to
         // consult it and keep its button hidden. Speed is not in the list and stays.
         o.setCollapseInSettings({C::quality, C::captions, C::captionSearch, static_cast<C>(9)});
         o.updateQualityButton(true);
         o.updateCaptionsButton(true);
         o.setCaptionSearchButton(true, true);
       },
       "play timer slider rewind forward close fullScreen closePlayer airplay speedLabel speed "
       "settings"},
      {"quality, captions and caption search unavailable",
       [](O& o) {
         o.updateQualityButton(false);
         o.updateCaptionsButton(false);
         o.setCaptionSearchButton(false, true);
       },
       "play timer slider rewind forward close fullScreen closePlayer airplay speedLabel speed"},
      {"embedded, no configuration",
       [](O& o) { o.updateCloseAndFullscreenButtons(true, std::nullopt); },
       "play timer slider rewind forward fullScreen airplay speedLabel speed quality"},
      {"embedded in full screen",
       [](O& o) {
         // The selected state of this button tells the overlay that it is in full screen.
         // Embedded, closePlayer shows with it selected and is hidden without it, as the row above
         // expects.
         o.fullScreenBtn.lock()->setSelected(true);
         o.updateCloseAndFullscreenButtons(true, std::nullopt);
       },
       "play timer slider rewind forward fullScreen closePlayer airplay speedLabel speed quality"},
      {"embedded, full screen not offered",
       [](O& o) {
         o.updateCloseAndFullscreenButtons(true, config([](auto& f) { f.showFullScreen = false; }));
       },
       "play timer slider rewind forward airplay speedLabel speed quality"},
      {"presented alone, no configuration",
       [](O& o) { o.updateCloseAndFullscreenButtons(false, std::nullopt); },
       "play timer slider rewind forward close closePlayer airplay speedLabel speed quality"},
      {"presented alone, full screen not offered",
       [](O& o) {
         // Without full screen on offer, close goes as well and closePlayer is the one way out
         // left. With no configuration given, close stays and just the full screen button is
         // hidden.
         o.updateCloseAndFullscreenButtons(false,
                                           config([](auto& f) { f.showFullScreen = false; }));
       },
       "play timer slider rewind forward closePlayer airplay speedLabel speed quality"},
      {"chapters: an empty title still shows the title button",
       [](O& o) {
         o.configure(config());
         // Has to be set before updateChaptersButtons, which reads it; until then the call leaves
         // the chapter buttons disabled.
         o.isChaptersEnabled = true;
         o.updateChaptersButtons();
         o.setChapterTitle("", true);
       },
       "play timer slider rewind forward close fullScreen closePlayer airplay pip speedLabel "
       "chapters chapterTitle"},
      {"chapters disabled by the configuration",
       [](O& o) {
         // The flag holds back the title button alone: the chapters button still shows, while
         // chapterTitle stays hidden even with a title set.
         o.configure(config([](auto& f) { f.enableChapters = false; }));
         o.isChaptersEnabled = true;
         o.updateChaptersButtons();
         o.setChapterTitle("Intro", true);
       },
       "play timer slider rewind forward close fullScreen closePlayer airplay pip speedLabel "
       "chapters"},
      {"loading hides play; afterwards it follows the configuration",
       [&](O& o) {
         // Ending the loading state must not simply show play again. The overlay has to remember
         // that the configuration turned play off, which the next test reads from
         // isPlayButtonEnabled.
         o.configure(allOff);
         o.setLoading(true);
         o.setLoading(false);
       },
       "closePlayer"},
      {"play shows again when loading ends",
       [](O& o) {
         o.setLoading(true);
         o.setLoading(false);
       },
       kNib},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs its own overlay, because hidden flags and the collapse list would otherwise
    // carry over into the next one.
    auto overlay = makeOverlay();
    c.calls(*overlay);
    EXPECT_EQ(visibleControls(*overlay), c.visible);
  }
}

TEST(PlayerControlsViewConfiguration, EnabledFlagsAndSwitches) {
  auto overlay = makeOverlay();
  // Settings is enabled here although kNib has it hidden, so this list says nothing about what
  // shows.
  EXPECT_EQ(enabledControls(*overlay),
            "play rewind forward close fullScreen closePlayer airplay speed quality settings");

  // With double-tap skip off, the side zones must stop taking touches. Turning play off hides the
  // button but does not disable it, so play is still in the enabled list below.
  overlay->configure(config([](auto& f) {
    f.enableDoubleTapSkip = false;
    f.showPlayPauseBtn = false;
  }));
  EXPECT_FALSE(overlay->isPlayButtonEnabled);
  EXPECT_EQ(overlay->disableChapterButton, false);
  EXPECT_FALSE(overlay->leftSupplementaryGestureView.lock()->isUserInteractionEnabled());
  EXPECT_FALSE(overlay->rightSupplementaryGestureView.lock()->isUserInteractionEnabled());
  EXPECT_EQ(overlay->replayView.lock()->backgroundColor(), UIColor(0, 0, 0, 0.8));

  overlay->updateCaptionsButton(true);
  // The first argument makes the button show and the second enables it, so caption search is
  // missing from the enabled list that follows.
  overlay->setCaptionSearchButton(true, false);
  overlay->setPlaybackRateText("1.5x", false);
  overlay->updateChaptersButtons();  // chapters not known yet
  EXPECT_EQ(enabledControls(*overlay),
            "play rewind forward close fullScreen closePlayer airplay speed quality captions "
            "settings");
  // The rate's label, its hidden button and their container are switched off together, while speed
  // itself stays in the enabled list above.
  EXPECT_EQ(overlay->playbackRateLabel.lock()->text(), "1.5x");
  EXPECT_FALSE(overlay->playbackRateLabel.lock()->isEnabled());
  EXPECT_FALSE(overlay->playbackRateHiddenBtn.lock()->isEnabled());
  EXPECT_FALSE(overlay->speedLblContainer.lock()->isUserInteractionEnabled());

  overlay->isChaptersEnabled = true;
  overlay->updateChaptersButtons();
  overlay->setPlaybackRateText("1x", true);
  EXPECT_TRUE(overlay->chaptersBtn.lock()->isEnabled());
  EXPECT_TRUE(overlay->chaptersLabelBtn.lock()->isEnabled());
  EXPECT_TRUE(overlay->speedLblContainer.lock()->isUserInteractionEnabled());
}

TEST(PlayerControlsViewConfiguration, CollapseListKeepsOrderAndDropsOfflineEntries) {
  auto overlay = makeOverlay();
  // Entries 4 and 6 drop out, while 12, also given as a bare number, is kept. The rest stay in the
  // order given and are not sorted.
  overlay->setCollapseInSettings({C::captions, static_cast<C>(4), C::speed, static_cast<C>(6),
                                  static_cast<C>(12), C::chapters});
  EXPECT_EQ(overlay->collapseInSettings(),
            (std::vector<C>{C::captions, C::speed, static_cast<C>(12), C::chapters}));
  EXPECT_FALSE(overlay->settingsBtn.lock()->isHidden());
  // A second call replaces the list instead of adding to it. Nothing is left after the offline
  // entry is dropped, so the settings button hides again.
  overlay->setCollapseInSettings({C::saveOffline});
  EXPECT_TRUE(overlay->collapseInSettings().empty());
  EXPECT_TRUE(overlay->settingsBtn.lock()->isHidden());
}

// Sizes by device: the play button and its corner, the top bar and the
// spacing; round buttons take half their own height.
TEST(PlayerControlsViewConfiguration, PhoneAndPadSizes) {
  struct Case {
    platform::UIUserInterfaceIdiom idiom;
    // The radius is half the height, 58 / 2 = 29 on a phone and 64 / 2 = 32 on a pad, which makes
    // the play button a circle.
    double playHeight, playRadius, menuHeight, spacing;
  };
  for (const Case c : {Case{platform::UIUserInterfaceIdiom::phone, 58, 29, 40, 4},
                       Case{platform::UIUserInterfaceIdiom::pad, 64, 32, 56, 8}}) {
    platform::UIDevice::current()->setUserInterfaceIdiom(c.idiom);
    auto overlay = makeOverlay();
    overlay->configure(config());
    EXPECT_EQ(overlay->playBtnHeightConstraint.lock()->constant(), c.playHeight);
    EXPECT_EQ(overlay->playBtn.lock()->layer()->cornerRadius(), c.playRadius);
    EXPECT_EQ(overlay->menuBarViewMaxHeightConstraint.lock()->constant(), c.menuHeight);
    EXPECT_EQ(overlay->buttonsStackView.lock()->spacing(), c.spacing);
    for (const auto* button : {&overlay->airplayBtn, &overlay->closeBtn, &overlay->settingsBtn,
                               &overlay->playbackRateHiddenBtn}) {
      auto view = button->lock();
      EXPECT_EQ(view->layer()->cornerRadius(), view->frame().height() / 2);
      // A view with no height would pass the check above with 0 equal to 0 / 2, so the radius has
      // to be positive too.
      EXPECT_GT(view->layer()->cornerRadius(), 0);
    }
  }
}

// Only the slider's progress takes the configured colour; every tint stays
// the overlay's white.
TEST(PlayerControlsViewConfiguration, ThemeColourReachesOnlyTheSlider) {
  const UIColor red{1, 0, 0, 1};
  // The second round passes no colour, for which the slider falls back to white.
  for (const auto& colour : {std::optional<UIColor>(red), std::optional<UIColor>()}) {
    auto overlay = makeOverlay();
    overlay->setupSeekSlider();
    // This value and the title "old" are put in so that the checks below can show that applying
    // the theme also resets them.
    overlay->seekSlider.lock()->setValue(0.7);
    overlay->chaptersLabelBtn.lock()->setTitle("old", UIControlStateNormal);
    overlay->applyThemeColor(colour);
    EXPECT_EQ(overlay->seekSlider.lock()->progressColor(), colour.value_or(kWhite));
    EXPECT_EQ(overlay->seekSlider.lock()->value(), 0);
    for (const auto* button :
         {&overlay->playBtn, &overlay->fwdBtn, &overlay->rewindBtn, &overlay->closeBtn,
          &overlay->fullScreenBtn, &overlay->captionsBtn, &overlay->captionsSearchBtn,
          &overlay->playbackRateBtn, &overlay->pipBtn, &overlay->chaptersBtn,
          &overlay->chaptersLabelBtn, &overlay->adaptationsBtn, &overlay->settingsBtn}) {
      EXPECT_EQ(button->lock()->tintColor(), kWhite);
    }
    // AirPlay is left out of the loop above because its tint is white at half opacity.
    EXPECT_EQ(overlay->airplayBtn.lock()->tintColor(), UIColor(1, 1, 1, 0.5));
    EXPECT_EQ(overlay->chaptersLabelBtn.lock()->titleColor(UIControlStateNormal), kWhite);
    // The title has to be gone altogether; an empty string would not pass.
    EXPECT_EQ(overlay->chaptersLabelBtn.lock()->title(UIControlStateNormal), std::nullopt);
    EXPECT_EQ(overlay->loadingIndicator.lock()->color(), kWhite);
    EXPECT_EQ(overlay->timerLabel.lock()->textColor(), kWhite);
    EXPECT_EQ(overlay->playbackRateLabel.lock()->textColor(), kWhite);
    EXPECT_EQ(overlay->timerLabel.lock()->text(), "00:00 / 00:00");
    // Applying the theme also leaves the overlay in its loading state: the indicator shows and
    // turns, and play is hidden.
    EXPECT_FALSE(overlay->loadingIndicator.lock()->isHidden());
    EXPECT_TRUE(overlay->loadingIndicator.lock()->isAnimating());
    EXPECT_TRUE(overlay->playBtn.lock()->isHidden());
  }
}

TEST(PlayerControlsViewConfiguration, SeekSliderSetUp) {
  auto overlay = makeOverlay();
  overlay->setupSeekSlider();
  auto slider = overlay->seekSlider.lock();
  // Left on, UIKit would turn the slider's frame into constraints of its own, and these would
  // clash with the ones that place it.
  EXPECT_FALSE(slider->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(slider->trackHeight(), 6);
  EXPECT_EQ(slider->thumbDiameter(), 12);
  EXPECT_EQ(slider->minimumValue(), 0);
  EXPECT_EQ(slider->maximumValue(), 1);
  // Compares addresses: the overlay itself has to receive the slider's events.
  EXPECT_EQ(slider->delegate().get(), overlay.get());
}

// The chapter title: the bullet before the title left to right, after it
// right to left; the chevron (flipped only before iOS 13 right to left)
// and the insets follow the direction.
TEST(PlayerControlsViewConfiguration, ChapterTitleTable) {
  struct Case {
    const char* name;
    bool rtl;
    int os;
    std::optional<std::string> title;
    std::optional<std::string> text;
    // The button is given the direction opposite to the layout. UIKit puts a button's image on the
    // leading side, so this moves the chevron to the far side of the title.
    Semantic semantic;
    const char* image;
    bool flipped;
    // Top, left, bottom, right. Left 4 with right -4 moves the chevron 4 points to the right
    // without taking up more width; right to left swaps the signs.
    platform::UIEdgeInsets insets;
  };
  // An empty title and a missing one both give no text at all, so no lone bullet is drawn, but the
  // chevron and insets are still applied.
  const Case cases[] = {
      {"left to right",
       false,
       26,
       "Intro",
       " \u2022Intro",
       Semantic::forceRightToLeft,
       "chevron.backward",
       false,
       {2, 4, 2, -4}},
      {"right to left",
       true,
       26,
       "Intro",
       "Intro \u2022",
       Semantic::forceLeftToRight,
       "chevron.backward",
       false,
       {2, -4, 2, 4}},
      {"empty title",
       false,
       26,
       "",
       std::nullopt,
       Semantic::forceRightToLeft,
       "chevron.backward",
       false,
       {2, 4, 2, -4}},
      {"no title",
       true,
       26,
       std::nullopt,
       std::nullopt,
       Semantic::forceLeftToRight,
       "chevron.backward",
       false,
       {2, -4, 2, 4}},
      {"before iOS 13, left to right",
       false,
       12,
       "Intro",
       " \u2022Intro",
       Semantic::forceRightToLeft,
       "chevron.forward",
       false,
       {2, 4, 2, -4}},
      {"before iOS 13, right to left",
       true,
       12,
       "Intro",
       "Intro \u2022",
       Semantic::forceLeftToRight,
       "chevron.forward",
       true,
       {2, -4, 2, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Version and direction come before makeOverlay, because the overlay keeps its chevron once it
    // has been worked out.
    platform::ProcessInfo::setOperatingSystemVersion({c.os, 0, 0});
    setRightToLeft(c.rtl);
    auto overlay = makeOverlay();
    overlay->setChapterTitle(c.title, true);
    auto button = overlay->chaptersLabelBtn.lock();
    EXPECT_EQ(button->title(UIControlStateNormal), c.text);
    EXPECT_EQ(button->semanticContentAttribute(), c.semantic);
    auto image = button->image(UIControlStateNormal);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), c.image);
    EXPECT_EQ(image->isFlippedHorizontally(), c.flipped);
    EXPECT_EQ(button->imageEdgeInsets(), c.insets);
    // The second argument of setChapterTitle decides this, not the text, so the button is enabled
    // even in the rows without a title.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isHidden());
  }
}

// The chevron is worked out once, at the title label's point size, and kept
// even when there is none (iOS 13 has no "chevron.backward").
TEST(PlayerControlsViewConfiguration, ChevronComputedOnce) {
  auto overlay = makeOverlay();
  overlay->chaptersLabelBtn.lock()->titleLabel()->setFont(platform::UIFont::systemFont(15));
  auto chevron = overlay->chaptersLblIconImg();
  ASSERT_TRUE(chevron);
  EXPECT_EQ(chevron->symbolConfiguration(),
            (UIImage::SymbolConfiguration{15, UIImage::SymbolWeight::bold}));
  overlay->chaptersLabelBtn.lock()->titleLabel()->setFont(platform::UIFont::systemFont(30));
  // The same object comes back although the font grew from 15 to 30 points, so a later font change
  // does not reach the chevron.
  EXPECT_EQ(overlay->chaptersLblIconImg(), chevron);

  platform::ProcessInfo::setOperatingSystemVersion({13, 0, 0});
  auto older = makeOverlay();
  EXPECT_EQ(older->chaptersLblIconImg(), nullptr);
  platform::ProcessInfo::setOperatingSystemVersion({26, 0, 0});
  // A newer version would have the symbol, yet the answer stays null. The overlay therefore has to
  // tell "not worked out yet" from "worked out, none found"; testing the pointer for null would
  // not do.
  EXPECT_EQ(older->chaptersLblIconImg(), nullptr);
  older->setChapterTitle("Intro", false);
  EXPECT_EQ(older->chaptersLabelBtn.lock()->image(UIControlStateNormal), nullptr);
  EXPECT_FALSE(older->chaptersLabelBtn.lock()->isEnabled());
}

// What each outlet looks like as the nib connects it, on both sides of
// iOS 13 and in both directions.
TEST(PlayerControlsViewConfiguration, ConnectTimeSetUp) {
  struct Case {
    int os;
    bool rtl;
    platform::UIUserInterfaceIdiom idiom;
    platform::UIActivityIndicatorViewStyle style;
    std::optional<std::string> settingsTitle;
    std::optional<UIImage::SymbolConfiguration> gear;
    double forward, rewind;
    Semantic chapterTitle;
  };
  using Style = platform::UIActivityIndicatorViewStyle;
  using Idiom = platform::UIUserInterfaceIdiom;
  const UIImage::SymbolConfiguration phoneGear{20, UIImage::SymbolWeight::regular};
  const UIImage::SymbolConfiguration padGear{32, UIImage::SymbolWeight::regular};
  const Case cases[] = {
      {26, false, Idiom::phone, Style::large, std::nullopt, phoneGear, 1.5, 0.5,
       Semantic::forceRightToLeft},
      {26, true, Idiom::pad, Style::large, std::nullopt, padGear, 0.5, 1.5,
       Semantic::forceLeftToRight},
      // Only a pad gets the large gear.
      {26, false, Idiom::unspecified, Style::large, std::nullopt, phoneGear, 1.5, 0.5,
       Semantic::forceRightToLeft},
      {13, false, Idiom::phone, Style::large, std::nullopt, std::nullopt, 1.5, 0.5,
       Semantic::forceRightToLeft},
      {12, true, Idiom::phone, Style::whiteLarge, "\u2699\uFE0E", std::nullopt, 0.5, 1.5,
       Semantic::forceLeftToRight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "iOS " << c.os << (c.rtl ? " rtl" : " ltr"));
    platform::ProcessInfo::setOperatingSystemVersion({c.os, 0, 0});
    platform::UIDevice::current()->setUserInterfaceIdiom(c.idiom);
    setRightToLeft(c.rtl);
    auto overlay = makeOverlay();

    EXPECT_EQ(overlay->loadingIndicator.lock()->style(), c.style);
    auto settings = overlay->settingsBtn.lock();
    EXPECT_EQ(settings->title(UIControlStateNormal), c.settingsTitle);
    auto gear = settings->image(UIControlStateNormal);
    // A missing image and an image without a symbol configuration both count as nullopt here.
    EXPECT_EQ(gear ? gear->symbolConfiguration() : std::nullopt, c.gear);

    // The skip buttons' centres: one active constraint each, mirrored right
    // to left.
    auto forward = overlay->fwdBtnCenterConstraint.lock();
    auto rewind = overlay->rwdBtnCenterConstraint.lock();
    ASSERT_TRUE(forward && rewind);
    // The multiplier applies to the container's centre. In a container 300 wide, whose centre is
    // at 150, 1.5 puts forward at 225 and 0.5 puts rewind at 75; right to left swaps them.
    EXPECT_EQ(forward->multiplier(), c.forward);
    EXPECT_EQ(rewind->multiplier(), c.rewind);
    EXPECT_TRUE(forward->isActive());
    EXPECT_EQ(forward->firstItem(), overlay->fwdBtn.lock());
    EXPECT_EQ(rewind->firstItem(), overlay->rewindBtn.lock());
    auto container = overlay->controlsContainerView.lock();
    // A layout constraint's multiplier cannot be changed once it is made, so mirroring means
    // putting new constraints in place of old ones. A leftover would raise this count above two
    // and pull a button towards two places at once.
    int centres = 0;
    for (const auto& constraint : container->constraints()) {
      centres += constraint->firstAttribute() == platform::NSLayoutConstraint::Attribute::centerX &&
                 constraint->secondItem() == container &&
                 constraint->secondAttribute() == platform::NSLayoutConstraint::Attribute::centerX;
    }
    EXPECT_EQ(centres, 2);
    EXPECT_EQ(overlay->chaptersLabelBtn.lock()->semanticContentAttribute(), c.chapterTitle);
  }
}

TEST(PlayerControlsViewConfiguration, OutletsAsConnected) {
  auto overlay = makeOverlay();
  // Hidden from the start: the controls, the dimming layer, the views shown
  // later and the clip markers; the tap zones show.
  for (const auto* view :
       {&overlay->controlsContainerView, &overlay->controlsContainerBGView, &overlay->replayView,
        &overlay->errorMessageView, &overlay->scrubbingPlayerView, &overlay->startClippingView,
        &overlay->endClippingView}) {
    EXPECT_TRUE(view->lock()->isHidden());
  }
  EXPECT_TRUE(overlay->loadingIndicator.lock()->isHidden());
  for (const auto* zone :
       {&overlay->leftSupplementaryGestureView, &overlay->rightSupplementaryGestureView}) {
    // The zones are clear but not hidden, since UIKit sends no touches to a hidden view and their
    // gestures would not fire.
    EXPECT_FALSE(zone->lock()->isHidden());
    EXPECT_EQ(zone->lock()->backgroundColor(), UIColor::clear());
    EXPECT_EQ(zone->lock()->gestureRecognizers().size(), 2u);
  }
  EXPECT_EQ(overlay->controlsContainerBGView.lock()->backgroundColor(), UIColor(0, 0, 0, 0.3));
  EXPECT_EQ(overlay->scrubbingPlayerView.lock()->backgroundColor(), UIColor(0, 0, 0, 1));
  EXPECT_EQ(overlay->scrubbingPlayerView.lock()->layer()->borderWidth(), 4);
  EXPECT_EQ(overlay->scrubbingPlayerView.lock()->layer()->borderColor(), kWhite);
  for (const auto* button : {&overlay->replaybutton, &overlay->continueButton}) {
    EXPECT_EQ(button->lock()->layer()->cornerRadius(), 5);
    EXPECT_EQ(button->lock()->title(UIControlStateNormal), "");
  }
  EXPECT_EQ(overlay->closePlayerBtn.lock()->title(UIControlStateNormal), "");
  for (const auto* marker : {&overlay->startClippingView, &overlay->endClippingView}) {
    // The markers must let touches through to what lies beneath them.
    EXPECT_FALSE(marker->lock()->isUserInteractionEnabled());
  }
  EXPECT_EQ(overlay->startClippingLeading.lock()->constant(), 0);
  EXPECT_EQ(overlay->endClippingLeading.lock()->constant(), 0);
  auto dismiss = overlay->dismissErrorMessageBtn.lock();
  EXPECT_EQ(dismiss->layer()->cornerRadius(), 4);
  EXPECT_EQ(dismiss->layer()->borderWidth(), 1);
  EXPECT_EQ(dismiss->layer()->borderColor(), kWhite);
  EXPECT_TRUE(dismiss->layer()->masksToBounds());
  EXPECT_FALSE(dismiss->isHidden());  // the close button shows
  // Compares pointers: the button has to use the one shared badge, not a fresh drawing of it.
  EXPECT_EQ(overlay->adaptationsBtn.lock()->image(UIControlStateNormal),
            PlayerControlsView::qualityBadgeImage());

  // The AirPlay button carries a route picker drawing the bundle's image.
  auto airplay = overlay->airplayBtn.lock();
  // The picker is expected as the last subview added. The cast gives null for any other type, and
  // the assertion below stops the test before it is used.
  auto picker = std::dynamic_pointer_cast<platform::AVRoutePickerView>(airplay->subviews().back());
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->delegate().get(), overlay.get());
  // The image is read from the class and not from this picker, as it is set through the appearance
  // that route pickers share.
  auto drawn = platform::AVRoutePickerView::buttonAppearanceImage(UIControlStateNormal);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->name(), "airplayvideo.circle.fill");
  // The name alone does not settle this, so the origin confirms that the image came from the
  // bundle and not from the system's symbols.
  EXPECT_EQ(drawn->origin(), UIImage::Origin::bundle);
  EXPECT_EQ(platform::Bundle::forIdentifier(kLibraryBundleIdentifier), libraryBundle());
}

// Only the close button of full screen carries tag 1.
TEST(PlayerControlsViewConfiguration, OnlyTheFullScreenCloseCarriesTagOne) {
  auto overlay = makeOverlay();
  EXPECT_EQ(overlay->closePlayerBtn.lock()->tag(), 1);
  // Zero is UIKit's default tag, so these two buttons have to be left untagged.
  EXPECT_EQ(overlay->closeBtn.lock()->tag(), 0);
  EXPECT_EQ(overlay->dismissErrorMessageBtn.lock()->tag(), 0);
}

// One badge per process from any thread, its text centred in its box.
TEST(PlayerControlsViewConfiguration, QualityBadgeDrawnOnce) {
  // Sized before the threads start and not resized afterwards, so the references they hold stay
  // valid. Each thread writes its own slot, and the slots are read after the joins, so no lock is
  // needed.
  std::vector<std::shared_ptr<UIImage>> seen(4);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    threads.emplace_back([&slot] { slot = PlayerControlsView::qualityBadgeImage(); });
  }
  for (auto& thread : threads) thread.join();
  auto badge = PlayerControlsView::qualityBadgeImage();
  for (const auto& image : seen) EXPECT_EQ(image, badge);
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->size(), (platform::CGSize{24, 20}));
  const auto& ops = badge->drawingOperations();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].kind, platform::DrawingOperation::Kind::strokeRoundedRect);
  // The 1.5 point line is centred on its path, so the box is inset by half of that, 0.75, to keep
  // the stroke inside the image: 0.75 + 22.5 + 0.75 = 24 across and 0.75 + 18.5 + 0.75 = 20 down.
  EXPECT_EQ(ops[0].rect, (platform::CGRect{{0.75, 0.75}, {22.5, 18.5}}));
  EXPECT_EQ(ops[0].cornerRadius, 4);
  EXPECT_EQ(ops[0].lineWidth, 1.5);
  EXPECT_EQ(ops[0].colour, kWhite);
  EXPECT_EQ(ops[1].text, "HQ");
  const auto font = platform::UIFont::systemFont(9, platform::UIFont::Weight::semibold);
  EXPECT_EQ(ops[1].font, font);
  const auto box = font.sizeOfText("HQ");
  // The spare space is split evenly on both axes; a text 14 points wide would start at (24 - 14) /
  // 2 = 5.
  EXPECT_EQ(ops[1].rect, (platform::CGRect{{(24 - box.width) / 2, (20 - box.height) / 2}, box}));
  EXPECT_EQ(platform::UIGraphicsImageContext::openCount(), 0);
}

}  // namespace
}  // namespace orvu
