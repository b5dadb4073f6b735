/*
 * Checks the SDK's global settings and the shared objects behind them: the player screen, the
 * private notification centre, the current asset and the usage counts. Settings are static, and
 * changing Picture-in-Picture also acts on the one shared screen, so the order of calls within a
 * test matters. Most expectations about starting values need a process in which no earlier code
 * has changed that state.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <thread>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/PlayerViewController.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"

namespace {

using orvu::Lumeno;

// Calls no setter first, so a setting changed earlier in the same process would show up here.
TEST(LumenoTest, SettingsStartFromTheirDefaults) {
  EXPECT_EQ(Lumeno::logLevel(), Lumeno::LogLevel::warning);
  EXPECT_EQ(Lumeno::preferredCaptionsLanguage(), std::nullopt);
  EXPECT_TRUE(Lumeno::enableTallyo());
  EXPECT_TRUE(Lumeno::enablePiPMode());
  EXPECT_TRUE(Lumeno::enableAutoPlay());
}

TEST(LumenoTest, LogLevelsAreOrderedByDeclaration) {
  EXPECT_LT(Lumeno::LogLevel::info, Lumeno::LogLevel::warning);
  EXPECT_LT(Lumeno::LogLevel::warning, Lumeno::LogLevel::error);
}

// Matching is by exact text: other case, a trailing space, an empty text or a mere prefix gives
// nullopt and no nearest match.
TEST(LumenoTest, PlaybackPropertyFromRawTextIsExact) {
  using Property = Lumeno::PlaybackProperty;
  EXPECT_EQ(Property::fromRawValue("totalPlayed"), Property(Property::totalPlayed));
  EXPECT_EQ(Property::fromRawValue("totalCovered"), Property(Property::totalCovered));
  for (const char* text : {"TotalPlayed", "totalplayed", "totalPlayed ", "", "total"}) {
    EXPECT_EQ(Property::fromRawValue(text), std::nullopt) << text;
  }
  EXPECT_EQ(Property(Property::totalCovered).rawValue(), "totalCovered");
}

// Depends on no asset having been made current before, as the answer would otherwise hold a value.
TEST(LumenoTest, PlaybackPropertyNeedsACurrentAsset) {
  EXPECT_EQ(Lumeno::getValueOfPlaybackProperty(Lumeno::PlaybackProperty::totalCovered),
            std::nullopt);
}

TEST(LumenoTest, PlaybackPropertyGivesTheVideoIdAndTheSessionCount) {
  orvu::AssetPlaybackManager::shared()->resource =
      orvu::OrvuAssetBuilder::build("vid-1", orvu::Meta_MetadataTable());
  // Clears the session's figures, so that the count looked up below is a known 0.
  orvu::TallyoTrackingManager::shared()->resetSession();
  for (auto property :
       {Lumeno::PlaybackProperty::totalPlayed, Lumeno::PlaybackProperty::totalCovered}) {
    auto value = Lumeno::getValueOfPlaybackProperty(property);
    ASSERT_TRUE(value.has_value());
    ASSERT_EQ(value->size(), 2u);
    EXPECT_EQ(platform::userInfoValue<std::string>(*value, "AssetVideoId"), "vid-1");
    // The count is stored under the property's own raw name, next to the video id, so the key
    // differs with each pass.
    auto count = value->find(std::string(Lumeno::PlaybackProperty(property).rawValue()));
    ASSERT_NE(count, value->end());
    // The cast throws if the count is stored as any type but a 64-bit integer, which pins the type
    // as well as the value.
    EXPECT_EQ(std::any_cast<std::int64_t>(count->second), 0);
  }
}

// The setting must be kept even when there is no screen yet, and must reach the screen directly
// once there is one.
TEST(LumenoTest, PiPSettingBeforeTheScreenExistsCreatesItWithTheNewValue) {
  Lumeno::setEnablePiPMode(false);
  auto screen = orvu::sharedPlayerViewController();
  EXPECT_FALSE(screen->isPipModeEnabled);
  Lumeno::setEnablePiPMode(true);
  EXPECT_TRUE(screen->isPipModeEnabled);
  EXPECT_TRUE(Lumeno::enablePiPMode());
  // Without a loaded view and controls the Picture-in-Picture set-up waits.
  EXPECT_FALSE(screen->pipController);
}

// The controller needs both a loaded view and controls. Setting the same value again after the
// controls arrive is what creates it, so the setter must not skip an unchanged value. Switching
// off removes it.
TEST(LumenoTest, PiPSettingRedoesTheSetUpOnceTheScreenHasItsControls) {
  auto screen = orvu::sharedPlayerViewController();
  screen->loadViewIfNeeded();
  Lumeno::setEnablePiPMode(true);
  EXPECT_FALSE(screen->pipController);
  screen->playerControl =
      orvu::XIBView::make<orvu::PlayerControlsView>(platform::CGRect{{0, 0}, {400, 225}});
  Lumeno::setEnablePiPMode(true);
  EXPECT_TRUE(screen->pipController);
  Lumeno::setEnablePiPMode(false);
  EXPECT_FALSE(screen->pipController);
}

TEST(LumenoTest, TheScreenIsOneObjectAndCopiesThePiPSettingWhenMade) {
  Lumeno::setLogLevel(Lumeno::LogLevel::error);  // no effect on the screen
  auto screen = Lumeno::getOrvuPlayerViewController();
  EXPECT_EQ(screen, Lumeno::getOrvuPlayerViewController());
  EXPECT_EQ(screen.get(), orvu::sharedPlayerViewController().get());
  EXPECT_TRUE(orvu::sharedPlayerViewController()->isPipModeEnabled);
}

struct Observer : orvu::OrvuPlayerViewControllerDelegate {};

// The SDK must not keep the delegate alive: once the last owner lets go, lock() gives null and no
// dangling pointer.
TEST(LumenoTest, DelegatesAreHeldWeakly) {
  auto uiDelegate = std::make_shared<Observer>();
  Lumeno::setUIPlayerDelegate(uiDelegate);
  EXPECT_EQ(orvu::sharedPlayerViewController()->delegate.lock(), uiDelegate);
  uiDelegate.reset();
  EXPECT_EQ(orvu::sharedPlayerViewController()->delegate.lock(), nullptr);
}

// Both centres get a post of the same name, and only the private one's reaches the observer. Host
// notifications therefore cannot be mistaken for the SDK's.
TEST(LumenoTest, PrivateCentreIsItsOwn) {
  auto centre = orvu::sdkNotificationCenter();
  EXPECT_EQ(centre, orvu::sdkNotificationCenter());
  EXPECT_NE(centre, platform::NotificationCenter::defaultCenter());
  int seen = 0;
  centre->addObserver("X", nullptr, nullptr, [&](const platform::Notification&) { ++seen; });
  platform::NotificationCenter::defaultCenter()->post("X");
  EXPECT_EQ(seen, 0);
  centre->post("X");
  EXPECT_EQ(seen, 1);
}

// A writer and a reader run side by side. The caption language is the telling one, because a
// string read halfway through a write could be neither absent nor exactly "de-DE".
TEST(LumenoTest, SettingsCanBeReadWhileAnotherThreadWritesThem) {
  Lumeno::setLogLevel(Lumeno::LogLevel::info);  // installs the crash handler once
  std::thread writer([] {
    for (int i = 0; i < 2000; ++i) {
      Lumeno::setPreferredCaptionsLanguage(i % 2 ? std::optional<std::string>("de-DE")
                                                 : std::nullopt);
      Lumeno::setEnableAutoPlay(i % 2 == 0);
      Lumeno::setLogLevel(i % 2 ? Lumeno::LogLevel::error : Lumeno::LogLevel::info);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    auto language = Lumeno::preferredCaptionsLanguage();
    EXPECT_TRUE(!language || *language == "de-DE");
    (void)Lumeno::enableAutoPlay();
    (void)Lumeno::logLevel();
  }
  // Needed before the thread object goes out of scope, since destroying a joinable thread ends the
  // program.
  writer.join();
}

// Two calls of one operation give a count of 2 under one key. The total of two keys also shows
// that fetching the screen is not counted.
TEST(LumenoTest, ScreenOperationsCountUnderTheScreenTypeName) {
  auto screen = Lumeno::getOrvuPlayerViewController();
  screen->enterFullscreen();
  screen->enterFullscreen();
  screen->setBackgroundMode(true);
  auto usage = orvu::TallyoTrackingManager::shared()->apiUsage();
  EXPECT_EQ(usage["PlayerViewController.enterFullscreen()"], 2);
  EXPECT_EQ(usage["PlayerViewController.setBackgroundMode(_:)"], 1);
  EXPECT_EQ(usage.size(), 2u);
}

}  // namespace
