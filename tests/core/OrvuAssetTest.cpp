/*
 * Checks how video assets are made, compared, counted and retried. The static loading calls only
 * print a notice here, so the other tests get their assets from the builder, fed with metadata
 * tables made by a support function. The builder also enters each asset in a shared list, and the
 * tests read that list and the shared usage counts to see side effects. Printed lines are captured
 * for the whole life of the fixture.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"

namespace {

using orvu::Meta_TechOptions;
using orvu::OrvuAsset;
using orvu::OrvuAssetBuilder;
using Quality = orvu::OrvuAsset::VideoQuality;

// One printed entry with a line break inside, so it counts as a single element of the captured
// lines.
const std::string kNotice =
    "[orvu] Lumeno video playback (FairPlay Streaming) is not supported on simulators.\n"
    "Please run the application on physical iOS device.";

// Maps the full name of a counted call to the number of times it was made. Whole maps are compared
// below, so a call that was counted by mistake also fails a test.
std::map<std::string, std::int64_t> usage() {
  return orvu::TallyoTrackingManager::shared()->apiUsage();
}

class OrvuAssetTest : public testsupport::TempHomeTest {
 protected:
  // As a member it is in place before SetUp and the test body run.
  testsupport::LogCapture log;
};

// Hosts cannot make an asset: only the builder holds the construction key.
static_assert(!std::is_default_constructible_v<OrvuAsset>);
static_assert(!std::is_constructible_v<OrvuAsset, std::string>);
// A constructor that takes a key shuts hosts out only as long as they cannot make a key
// themselves.
static_assert(!std::is_default_constructible_v<OrvuAsset::ConstructionKey>);
static_assert(!std::is_copy_constructible_v<OrvuAsset>);

TEST_F(OrvuAssetTest, MakeAssetCountsAndPrintsEvenAtErrorLevelButNeverLoads) {
  // Error is set to show that the notice does not depend on the log level.
  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::error);
  bool called = false;
  OrvuAsset::makeAsset("video-1", [&](std::shared_ptr<OrvuAsset>) { called = true; });
  OrvuAsset::makeAsset("video-2", [&](std::shared_ptr<OrvuAsset>) { called = true; });
  // Runs what is waiting on the main queue, so a callback that had been posted there would have
  // set the flag before it is checked.
  testsupport::pumpMain();

  EXPECT_EQ(log.lines(), (std::vector<std::string>{kNotice, kNotice}));
  // The two calls add up under one key, the full method name with its argument labels.
  EXPECT_EQ(
      usage(),
      (std::map<std::string, std::int64_t>{{"OrvuAsset.Type.makeAsset(videoId:onLoad:)", 2}}));
  EXPECT_FALSE(called);
}

TEST_F(OrvuAssetTest, CreateAssetPrintsButIsNotCountedAndNeverLoads) {
  orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::error);
  bool called = false;
  OrvuAsset::createAsset(
      "video-1", "player-1",
      [&](std::shared_ptr<OrvuAsset>, std::optional<orvu::OrvuError>) { called = true; });
  // An empty id, no player and no callback still give the notice, and the missing callback must
  // not be called.
  OrvuAsset::createAsset("", std::nullopt, nullptr);
  testsupport::pumpMain();

  EXPECT_EQ(log.lines(), (std::vector<std::string>{kNotice, kNotice}));
  EXPECT_TRUE(usage().empty());
  EXPECT_FALSE(called);
}

// An absent player config id counts as an empty string, so absent equals "" and differs from
// "cfg". The video id has to match as well: the same config on videos a and b is not enough.
TEST_F(OrvuAssetTest, EqualityComparesVideoIdAndPlayerConfigIdAbsentCountingAsEmpty) {
  struct Case {
    const char* videoA;
    std::optional<std::string> configA;
    const char* videoB;
    std::optional<std::string> configB;
    bool equal;
  };
  const Case cases[] = {
      {"a", std::nullopt, "a", "", true},     {"a", std::nullopt, "a", std::nullopt, true},
      {"a", "cfg", "a", "cfg", true},         {"a", "cfg", "a", "other", false},
      {"a", "cfg", "a", std::nullopt, false}, {"a", "cfg", "b", "cfg", false},
  };
  for (const auto& c : cases) {
    // Two distinct objects: the builder registers one asset per video id.
    auto a = OrvuAssetBuilder::build(c.videoA, orvu::Meta_MetadataTable());
    auto b = OrvuAssetBuilder::build(c.videoB, orvu::Meta_MetadataTable());
    a->setPlayerConfigId(c.configA);
    b->setPlayerConfigId(c.configB);
    SCOPED_TRACE(testing::Message() << c.videoA << "/" << c.configA.value_or("<none>") << " vs "
                                    << c.videoB << "/" << c.configB.value_or("<none>"));
    // Comparing an object with itself would be equal whatever the rule, so the two have to be
    // distinct.
    ASSERT_NE(a.get(), b.get());
    EXPECT_EQ(*a == *b, c.equal);
    // Asked both ways round, because the rule must not depend on which side holds the absent
    // value.
    EXPECT_EQ(*b == *a, c.equal);
  }
}

TEST_F(OrvuAssetTest, GetVideoQualitiesCountsEveryCallAndGivesTheSameObjects) {
  auto low = std::make_shared<Quality>("426x240", 300'000, false, false, "https://c/240.m3u8",
                                       std::nullopt, Quality::Resolution{426, 240});
  auto high = std::make_shared<Quality>("1280x720", 2'000'000, false, false, "https://c/720.m3u8",
                                        std::nullopt, Quality::Resolution{1280, 720});
  auto asset = OrvuAssetBuilder::build("video-1", orvu::Meta_MetadataTable(), {low, high});

  auto first = asset->getVideoQualities();
  auto second = asset->getVideoQualities();
  // Shared pointers compare by address, so this asks for the very objects given to the builder, in
  // their order, and not for equal copies.
  EXPECT_EQ(first, (std::vector<std::shared_ptr<Quality>>{low, high}));
  EXPECT_EQ(second, first);
  // Two calls count as two, although the second returns the same list; building the asset added no
  // entry.
  EXPECT_EQ(usage(), (std::map<std::string, std::int64_t>{{"OrvuAsset.getVideoQualities()", 2}}));
}

// Both names give one value. It is checked before and after a change, so a copy taken at build
// time would fail. The time is 42,500,000,000 units at 1,000,000,000 per second, or 42.5 seconds.
TEST_F(OrvuAssetTest, LastPlaybackTimeIsThePlaybackResumeTime) {
  auto asset = OrvuAssetBuilder::build("video-1", orvu::Meta_MetadataTable());
  EXPECT_EQ(asset->lastPlaybackTime(), asset->playbackResumeTime());
  asset->setPlaybackResumeTime(platform::CMTime(42'500'000'000, 1'000'000'000));
  EXPECT_EQ(asset->lastPlaybackTime(), platform::CMTime(42'500'000'000, 1'000'000'000));
}

// Three conditions have to hold together: retries are switched on, the code lies outside 2001 to
// 2999, and the attempt number is below the number of fallback servers. With two servers, attempt
// 1 may still retry and attempt 2 may not. An unset switch counts as off, and a missing list as
// nothing left.
TEST_F(OrvuAssetTest, CanRetryOutsideTheServerRefusalsWhileAFallbackIsLeft) {
  auto asset = OrvuAssetBuilder::build("video-1", orvu::Meta_MetadataTable());
  struct Case {
    const char* name;
    std::optional<bool> retries;
    std::optional<std::vector<std::string>> fallbacks;
    std::int64_t attempt;
    std::int64_t code;
    bool expected;
  } cases[] = {
      {"code 2000", true, {{"https://fb1"}}, 0, 2000, true},
      {"code 2001", true, {{"https://fb1"}}, 0, 2001, false},
      {"code 2999", true, {{"https://fb1"}}, 0, 2999, false},
      {"code 3000", true, {{"https://fb1"}}, 0, 3000, true},
      {"a negative code", true, {{"https://fb1"}}, 0, -1009, true},
      {"retries off", false, {{"https://fb1"}}, 0, 3000, false},
      {"retries unset", std::nullopt, {{"https://fb1"}}, 0, 3000, false},
      {"no fallback list", true, std::nullopt, 0, 3000, false},
      {"every fallback used", true, {{"https://fb1", "https://fb2"}}, 2, 3000, false},
      {"one fallback left", true, {{"https://fb1", "https://fb2"}}, 1, 3000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One asset serves all rows, so the three settings are written anew each time and nothing
    // carries over from the row before.
    asset->setShouldRetryRecoverableErrors(c.retries);
    asset->setFallbackLicenseServers(c.fallbacks);
    asset->setRetryAttempt(c.attempt);
    EXPECT_EQ(asset->canRetry(orvu::OrvuError("licence failed", c.code)), c.expected);
  }
}

// Sets the metadata fields one by one and checks where each ends up on the asset. Values not set
// here, such as the title and the manifest address, come from assettest::metadata().
TEST_F(OrvuAssetTest, BuilderFillsAnFpsAssetFromTheMetadataAndRegistersIt) {
  orvu::Meta_MetadataTable table = assettest::metadata(Meta_TechOptions::fps, {"k1", "k2"});
  auto& fields = table.mut();
  fields.description_p = "About it";
  fields.duration = 95;
  fields.aspectRatio = 1.5F;
  fields.posters.resize(2);
  fields.posters[0].url = "https://img/p1.jpeg";
  fields.posters[1].url = "https://img/p2.jpeg";
  fields.captions.resize(1);
  fields.captions[0].url = "https://c/en.vtt";
  fields.captions[0].lang = "en";
  fields.captions[0].captionName.set("English");
  fields.captions[0].isDefault = true;
  fields.chapters.resize(1);
  fields.chapters[0].title = "Intro";
  fields.chapters[0].startTime = 12;
  // Ids are bytes in the metadata and strings on the asset: c and 1 become "c1", and the player
  // config id below becomes "cfg".
  fields.chapters[0].id = {'c', '1'};
  // Fallback servers belong to the section of one tech, which is why a cbcs asset ends up without
  // any.
  fields.fps.mut().fallbackLicenseServers = {"https://fallback.example/1"};
  auto& config = fields.playerConfig.mut();
  config.id = {'c', 'f', 'g'};
  // Both levels have to be opened for writing before the option can be set.
  config.options.mut().mut().conserveQualityAcrossSession = true;

  auto asset = OrvuAssetBuilder::build("video-1", table);
  ASSERT_TRUE(asset);

  EXPECT_EQ(asset->videoId(), "video-1");
  EXPECT_EQ(asset->title(), "A video");
  EXPECT_EQ(asset->assetDescription(), "About it");
  EXPECT_EQ(asset->duration(), 95.0);
  EXPECT_EQ(asset->aspectRatio(), 1.5);
  EXPECT_EQ(asset->posters(),
            (std::vector<std::string>{"https://img/p1.jpeg", "https://img/p2.jpeg"}));
  // Asserted before the list is dereferenced below, since the captions may be absent or empty.
  ASSERT_TRUE(asset->captions() && asset->captions()->size() == 1);
  const auto& caption = *asset->captions()->front();
  EXPECT_EQ(caption.url(), "https://c/en.vtt");
  EXPECT_EQ(caption.lang(), "en");
  EXPECT_EQ(caption.captionName(), "English");
  // The caption name was set and the label was not, and an unset field arrives as absent, not as
  // empty text.
  EXPECT_EQ(caption.label(), std::nullopt);
  EXPECT_EQ(caption.isDefault(), true);
  EXPECT_FALSE(caption.isSelected());
  EXPECT_EQ(asset->chapters(), (std::vector<orvu::Chapter>{{"c1", "Intro", 12, {}, {}}}));
  EXPECT_EQ(asset->playerConfigId(), "cfg");
  ASSERT_TRUE(asset->playerConfig());
  EXPECT_TRUE((*asset->playerConfig())->conserveQualityAcrossSession);

  EXPECT_EQ(asset->tech(), orvu::Tech(orvu::Tech::fps));
  EXPECT_EQ(asset->manifestUrl(), "https://cdn.example/v/master.m3u8");
  EXPECT_EQ(asset->licenseServer(), "https://licence.example/fps");
  EXPECT_EQ(asset->certificateUrl(), "https://licence.example/cert");
  EXPECT_EQ(asset->fallbackLicenseServers(),
            (std::vector<std::string>{"https://fallback.example/1"}));
  EXPECT_EQ(asset->keyIds(), (std::vector<std::string>{"k1", "k2"}));

  // The state of the offline copy comes from the download manager.
  EXPECT_EQ(asset->downloadState(), OrvuAsset::DownloadState::notDownloaded);
  EXPECT_EQ(asset->percentDownload(), 0.0);
  // Nothing about the session yet.
  EXPECT_EQ(asset->sessionErrorLog(), std::nullopt);
  EXPECT_EQ(asset->onlineCredentials(), std::nullopt);
  EXPECT_EQ(asset->offlineCredentials(), std::nullopt);

  auto registered = orvu::AssetListManager::shared()->assets();
  ASSERT_EQ(registered.count("video-1"), 1U);
  // The list must hold the object that the builder returned and not a second one for the same id.
  EXPECT_EQ(registered["video-1"].get(), asset.get());
  EXPECT_TRUE(usage().empty());  // building counts nothing
}

TEST_F(OrvuAssetTest, BuilderPicksTheTechTheMetadataOffers) {
  auto cbcs = OrvuAssetBuilder::build("cbcs", assettest::metadata(Meta_TechOptions::cbcsi));
  EXPECT_EQ(cbcs->tech(), orvu::Tech(orvu::Tech::cbcsi));
  EXPECT_EQ(cbcs->licenseServer(), "https://licence.example/cbcs");
  EXPECT_EQ(cbcs->certificateUrl(), std::nullopt);
  EXPECT_EQ(cbcs->fallbackLicenseServers(), std::nullopt);

  // fps wins when both are offered; a scheme the library cannot play gives none.
  auto both = assettest::metadata(Meta_TechOptions::fps);
  // cbcsi is put first to show that fps wins by preference and not by its place in the list.
  both.mut().tech = {Meta_TechOptions::cbcsi, Meta_TechOptions::fps};
  EXPECT_EQ(OrvuAssetBuilder::build("both", both)->tech(), orvu::Tech(orvu::Tech::fps));
  auto dash = assettest::metadata(Meta_TechOptions::fps);
  // The table was made for fps, but the offered list decides: with dash alone the asset is still
  // built, only without a tech and without key ids.
  dash.mut().tech = {Meta_TechOptions::dash};
  auto dashAsset = OrvuAssetBuilder::build("dash", dash);
  EXPECT_EQ(dashAsset->tech(), std::nullopt);
  EXPECT_TRUE(dashAsset->keyIds().empty());
}

// An id has to work as a single file name, so separators, an encoded slash, a leading dot, an
// embedded zero byte and the empty id are refused. A refusal gives null and one printed line.
TEST_F(OrvuAssetTest, BuilderRefusesVideoIdsThatAreNotOneFileNameComponent) {
  const std::string refused[] = {"",    ".",    "..",    ".hidden",
                                 "a/b", "a\\b", "a%2Fb", std::string("a\0b", 3)};
  for (const auto& id : refused) {
    // Cleared on each round, so the count below belongs to this id alone.
    log.clear();
    EXPECT_EQ(OrvuAssetBuilder::build(id, orvu::Meta_MetadataTable()), nullptr) << id;
    EXPECT_EQ(log.lines().size(), 1U) << id;
  }
  // A refused id must leave no entry behind in the shared list.
  EXPECT_TRUE(orvu::AssetListManager::shared()->assets().empty());
  // Dots are fine as long as the id does not start with one; letters, digits, hyphens and
  // underscores pass as well.
  EXPECT_TRUE(OrvuAssetBuilder::build("abc-123_X.y", orvu::Meta_MetadataTable()));
}

}  // namespace
