/*
 * Drives AssetResourceLoaderDelegate through the resource loader of a URL asset and checks how
 * requests end: refused, failed with a code, or finished with a body. The fixture builds an asset
 * whose manifest URL points at a loopback server, and a loader whose licence answers come from the
 * test. Its load() hands a URL to the loader and pumps the main queue until the request leaves the
 * waiting state, so tests read as straight-line code although the answers come from another queue.
 * Marker host, locale, injected faults and pending telemetry events are shared across tests, so
 * they are reset or compared as differences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Locale.hpp"
#include "Platform/Foundation/URLFaultInjector.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"

using namespace orvu;
using Outcome = platform::AVAssetResourceLoadingRequest::Outcome;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackServer;

namespace {

// Host that turns a custom URL into a key URL once it is passed to setKeyUrlMarkerHost. Until a
// test does so, the same URL is refused.
constexpr const char* kMarkerHost = "keys.example";

// The URIs are relative so that rewriting to absolute ones shows. The two variants differ in
// AVERAGE-BANDWIDTH, 700000 and 1400000, and the second value is the one the tests' 720p quality
// carries.
constexpr const char* kMaster =
    "#EXTM3U\n"
    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",URI=\"audio/de.m3u8?sig=a1\"\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=800000,AVERAGE-BANDWIDTH=700000\n"
    "video/360p.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=1600000,AVERAGE-BANDWIDTH=1400000\n"
    "video/720p.m3u8\n";

// Mixes URIs that have to be treated differently: main.mp4 is relative, in both the map and the
// segment line, and becomes absolute, while the skd key URI must come through unchanged and also
// end up in the asset's key ids.
constexpr const char* kMedia =
    "#EXTM3U\n"
    "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1?kid=7\"\n"
    "#EXT-X-MAP:URI=\"main.mp4\"\n"
    "#EXTINF:6.0,\n"
    "#EXT-X-BYTERANGE:100@720\n"
    "main.mp4\n"
    "#EXT-X-ENDLIST\n";

// A loader whose licence request answers from the test.
class LicenceLoader : public AssetResourceLoaderDelegate {
 public:
  using AssetResourceLoaderDelegate::AssetResourceLoaderDelegate;
  // Replaces the licence exchange, so key requests need no server. The call is recorded before the
  // failure is thrown, so a failed request still counts in asked.
  platform::Data requestLicense(const std::string& keyId, const std::string& contentId) override {
    std::lock_guard lock(mutex);
    asked.emplace_back(keyId, contentId);
    if (failure) throw *failure;
    return platform::dataFromString("LICENCE:" + keyId);
  }

  // Guards asked, which the loader fills while answering and the test reads from its own thread.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> asked;
  // When set, each licence request throws it. Set it before the first load, since the test writes
  // it without the lock.
  std::optional<OrvuError> failure;
};

// Counts over the shared tracking manager, which outlives a single test. Callers therefore take a
// count first and compare the difference, not the total.
long manifestLoadedCount() {
  auto events = TallyoTrackingManager::shared()->fields().pendingEvents;
  return std::count_if(events.begin(), events.end(),
                       [](const nlohmann::json& e) { return e["name"] == "manifestLoaded"; });
}

std::string textOf(const platform::Data& data) {
  return platform::stringFromData(data);
}

// The asset, loader and server here are new for each test. What is set through static calls or
// shared objects is not, and TearDown has to put that back.
class AssetResourceLoaderDelegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopbackServer::trustTestCA();
    platform::URLSessionConfiguration::setDefaultTimeoutCap(
        3.0);  // a loaded machine still answers within it
    // Makes German the device language. With an English and a German caption on offer, the German
    // one is then the expected choice.
    platform::Locale::setCurrentIdentifier("de_DE");
    ASSERT_TRUE(server.start());
    asset = OrvuAssetBuilder::build("video-1", Meta_MetadataTable());
    ASSERT_TRUE(asset);
    // The path and token reappear later: relative URIs resolve against /v/abc/, and the fetched
    // manifest must be requested with the query token=xyz.
    asset->setManifestUrl(server.urlString("/v/abc/master.m3u8?token=xyz"));
    // The fraction matters to the subtitle test, which expects 125 as target duration but 125.700
    // as segment length.
    asset->setDuration(125.7);
    // The loader of a playback attempt, as a play makes it.
    loader = std::make_shared<LicenceLoader>(asset->beginPlaybackAttempt());
    loader->setAsset(asset);
  }

  // These settings belong to the process, not to the fixture. A marker host left behind would
  // break the test that expects key URLs to be refused by default, and a leftover fault would hit
  // later fetches.
  void TearDown() override {
    AssetResourceLoaderDelegate::setKeyUrlMarkerHost("");
    platform::URLFaultInjector::shared()->removeAll();
    platform::Locale::setCurrentIdentifier(std::nullopt);
  }

  // The loader installed on a URL asset, as the asset installs it.
  std::shared_ptr<platform::AVURLAsset> install(
      const std::shared_ptr<AssetResourceLoaderDelegate>& delegate) {
    // This URL only gives the asset something to be made from. The requests that matter are passed
    // to its resource loader by the tests.
    auto urlAsset =
        platform::AVURLAsset::make(*platform::URL::string("lumenoMain://x/master.m3u8"));
    urlAsset->resourceLoader()->setDelegate(delegate, platform::DispatchQueue::make("loader"));
    return urlAsset;
  }

  // Asks the loader for `url` through its resource loader; waits (bounded)
  // until the request is refused or finished.
  std::shared_ptr<platform::AVAssetResourceLoadingRequest> load(const std::string& url,
                                                                bool isRenewal = false) {
    // Installs the fixture's loader on first use only. A test that needs another delegate assigns
    // urlAsset beforehand, and later loads in the same test reuse what is installed.
    if (!urlAsset) urlAsset = install(loader);
    auto parsed = platform::URL::string(url);
    EXPECT_TRUE(parsed) << url;
    auto request = urlAsset->resourceLoader()->load(*parsed, isRenewal, nullptr);
    // The main queue has to keep running while waiting, so the thread pumps it instead of
    // blocking. A request still waiting at the limit is reported with its URL, and the test goes
    // on.
    EXPECT_TRUE(testsupport::pumpMainUntil([&] { return request->outcome() != Outcome::waiting; }))
        << "still waiting: " << url;
    return request;
  }

  // Returns 0 when no error was given, the same value that stands for an answered request in
  // FetchCase.
  static long codeOf(const std::shared_ptr<platform::AVAssetResourceLoadingRequest>& request) {
    auto error = request->errorGiven();
    return error ? error->code : 0;
  }

  std::string url(const std::string& scheme, const std::string& pathAndQuery) {
    std::string https = server.urlString(pathAndQuery);
    return scheme + https.substr(https.find(':'));
  }

  static LoopbackAnswer text(std::string body, int status = 200) {
    LoopbackAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = "application/vnd.apple.mpegurl";
    return answer;
  }

  // Declared first, so it is set up before the other members and destroyed after them. The URL
  // asset and the loader go before the server and the temporary home.
  testsupport::TempHome home;
  LoopbackServer server;
  std::shared_ptr<OrvuAsset> asset;
  std::shared_ptr<LicenceLoader> loader;
  std::shared_ptr<platform::AVURLAsset> urlAsset;
};

// --- Dispatch ---------------------------------------------------------------

TEST_F(AssetResourceLoaderDelegateTest, DispatchAnswersEachSchemeAndRefusesTheRest) {
  AssetResourceLoaderDelegate::setKeyUrlMarkerHost(kMarkerHost);
  asset->setTech(Tech::cbcsi);
  // With the manifest already on the asset, the master request needs no answer from the server.
  // Just the media playlist is registered there.
  asset->setManifest(kMaster);
  loader->setContentKeyId("skd://content-1");
  server.answer("/v/abc/video/720p.m3u8", text(kMedia));

  struct Case {
    std::string url;
    Outcome outcome;
    // Compared as a prefix, because full bodies are checked in other tests. An empty one matches
    // any body, so for the refused rows the outcome is what counts.
    std::string bodyStart;
  };
  // The pairs show where the limits lie. Scheme names match by exact case, so LUMENOMAIN is
  // refused; an https URL on another host and a bare path are refused too, and only the custom URL
  // on the marker host reaches the licence code.
  const std::vector<Case> cases = {
      {url("lumenoMain", "/v/abc/master.m3u8"), Outcome::finished, "#EXTM3U\n#EXT-X-MEDIA"},
      {url("LUMENOMAIN", "/v/abc/master.m3u8"), Outcome::refused, ""},
      {url("lumenoMedia", "/v/abc/video/720p.m3u8?sig=1"), Outcome::finished,
       "#EXTM3U\n#EXT-X-KEY"},
      {"lumenoSubtitle://cap.example/c/en.vtt?x=1", Outcome::finished, "#EXTM3U\n#EXT-X-VERSION:3"},
      {"skd://k1", Outcome::refused, ""},
      {"https://other.example/keys/k1", Outcome::refused, ""},
      {"custom://keys.example/keys/k1", Outcome::finished, "LICENCE:k1"},
      {"keys/k1", Outcome::refused, ""},
  };
  for (const auto& c : cases) {
    auto request = load(c.url);
    EXPECT_EQ(request->outcome(), c.outcome) << c.url;
    EXPECT_EQ(textOf(request->respondedData()).substr(0, c.bodyStart.size()), c.bodyStart) << c.url;
  }
  std::lock_guard lock(loader->mutex);
  // One entry for eight URLs: the skd and https key URLs asked for nothing. The key id k1 comes
  // from the path /keys/k1, while the content id is passed on with its scheme. The assertion also
  // protects the index below.
  ASSERT_EQ(loader->asked.size(), 1u);
  EXPECT_EQ(loader->asked[0], (std::pair<std::string, std::string>{"k1", "skd://content-1"}));
}

// Removes one condition at a time from a loader that already has a content id, so a refusal can be
// put down to the marker host, the tech or the absent asset.
TEST_F(AssetResourceLoaderDelegateTest, KeyUrlsNeedTheMarkerHostAndACbcsiAsset) {
  asset->setTech(Tech::cbcsi);
  loader->setContentKeyId("skd://content-1");
  // No marker host is set by default: nothing is a key URL.
  EXPECT_EQ(load("custom://keys.example/keys/k1")->outcome(), Outcome::refused);

  AssetResourceLoaderDelegate::setKeyUrlMarkerHost(kMarkerHost);
  asset->setTech(Tech::fps);
  EXPECT_EQ(load("custom://keys.example/keys/k1")->outcome(), Outcome::refused);
  asset->setTech(std::nullopt);
  EXPECT_EQ(load("custom://keys.example/keys/k1")->outcome(), Outcome::refused);
  // The tech can only be read from an asset, so a loader without one refuses the key URL as well.
  loader->setAsset(nullptr);
  EXPECT_EQ(load("custom://keys.example/keys/k1")->outcome(), Outcome::refused);

  loader->setAsset(asset);
  asset->setTech(Tech::cbcsi);
  // An empty path asks for the empty key id; a renewal asks again.
  EXPECT_EQ(load("custom://keys.example")->outcome(), Outcome::finished);
  EXPECT_EQ(load("custom://keys.example/keys/k2", true)->outcome(), Outcome::finished);
  std::lock_guard lock(loader->mutex);
  // The two entries belong to the last two loads. The four refused ones before them must have
  // asked for nothing.
  ASSERT_EQ(loader->asked.size(), 2u);
  EXPECT_EQ(loader->asked[0].first, "");
  EXPECT_EQ(loader->asked[1].first, "k2");
}

TEST_F(AssetResourceLoaderDelegateTest, AFailedLicenceFinishesTheKeyRequestAndIsReported) {
  AssetResourceLoaderDelegate::setKeyUrlMarkerHost(kMarkerHost);
  asset->setTech(Tech::cbcsi);
  loader->setContentKeyId("skd://content-1");
  // The thrown error has to arrive unchanged, so the checks below look for the same code and text
  // on the loading request.
  loader->failure = OrvuError("Token expired", 4012);

  auto request = load("custom://keys.example/keys/k1");
  EXPECT_EQ(request->outcome(), Outcome::failed);
  EXPECT_EQ(codeOf(request), 4012);
  EXPECT_EQ(request->errorGiven()->localizedDescription, "Token expired");
  // The report to the asset may come later than the end of the request, so it is awaited. Stopping
  // here on failure keeps front() from being called on an absent log.
  ASSERT_TRUE(testsupport::pumpMainUntil([&] { return asset->sessionErrorLog().has_value(); }));
  EXPECT_EQ(asset->sessionErrorLog()->front().code, 4012);
}

TEST_F(AssetResourceLoaderDelegateTest, KeyUrlsWithoutLicenceServerOrContentIdFailAtOnce) {
  AssetResourceLoaderDelegate::setKeyUrlMarkerHost(kMarkerHost);
  asset->setTech(Tech::cbcsi);
  // A loader without licence URL sends nothing.
  auto plain = std::make_shared<AssetResourceLoaderDelegate>(asset->playbackAttempt());
  // Content id and token are both set, which leaves the licence URL as the one thing the loader
  // lacks when 3117 is expected.
  plain->setAsset(asset);
  plain->setContentKeyId("skd://content-1");
  plain->setToken("T");
  // Assigned by hand so that load() does not install the fixture's loader, which would answer with
  // a licence.
  urlAsset = install(plain);
  auto request = load("custom://keys.example/keys/k1");
  EXPECT_EQ(request->outcome(), Outcome::failed);
  EXPECT_EQ(codeOf(request), 3117);

  // Without a content id nothing is asked for.
  plain->setContentKeyId(std::nullopt);
  // The licence URL is still absent, yet the code is now 3521 and not 3117. The content id is
  // therefore checked first.
  request = load("custom://keys.example/keys/k1");
  EXPECT_EQ(codeOf(request), 3521);
}

// Beginning a new attempt makes the loader's own attempt outdated. Its key request must still end,
// or the player would wait on it, but it may neither ask for a licence nor put an error on an
// asset that now serves another play.
TEST_F(AssetResourceLoaderDelegateTest, AReplacedPlaybacksLoaderAsksForNoLicence) {
  AssetResourceLoaderDelegate::setKeyUrlMarkerHost(kMarkerHost);
  asset->setTech(Tech::cbcsi);
  loader->setContentKeyId("skd://content-1");
  // Another play of the asset: its loader is another one.
  asset->beginPlaybackAttempt();

  auto request = load("custom://keys.example/keys/k1");
  EXPECT_EQ(request->outcome(), Outcome::failed);
  std::lock_guard lock(loader->mutex);
  EXPECT_TRUE(loader->asked.empty());
  // Runs what is queued on the main queue before looking. Without it, an error report still on its
  // way would go unnoticed and the check would pass too early.
  testsupport::pumpMain();
  EXPECT_FALSE(asset->sessionErrorLog().has_value());
}

TEST_F(AssetResourceLoaderDelegateTest, ActiveQualityIsReplacedOnlyByAnotherUrl) {
  auto first = std::make_shared<OrvuAsset::VideoQuality>(
      "720p", 1400000, true, false, "u/720", std::nullopt, OrvuAsset::VideoQuality::Resolution{});
  // Same URL as the first but another bitrate, 9 instead of 1400000. The setter must keep the
  // first object, which shows that the URL alone decides; the comparisons below are of pointers,
  // not of contents.
  auto sameUrl = std::make_shared<OrvuAsset::VideoQuality>(
      "720p", 9, true, false, "u/720", std::nullopt, OrvuAsset::VideoQuality::Resolution{});
  auto other = std::make_shared<OrvuAsset::VideoQuality>(
      "1080p", 3200000, true, false, "u/1080", std::nullopt, OrvuAsset::VideoQuality::Resolution{});
  loader->setActiveVideoQuality(first);
  loader->setActiveVideoQuality(sameUrl);
  EXPECT_EQ(loader->activeVideoQuality(), first);
  // Null does not clear the choice: once a quality is active, only one with a different URL takes
  // its place.
  loader->setActiveVideoQuality(nullptr);
  EXPECT_EQ(loader->activeVideoQuality(), first);
  loader->setActiveVideoQuality(other);
  EXPECT_EQ(loader->activeVideoQuality(), other);
}

// --- Master playlist ----------------------------------------------------------

TEST_F(AssetResourceLoaderDelegateTest,
       CachedManifestIsAnsweredWithoutNetworkAndAppliesTheChoices) {
  TallyoTrackingManager::shared()->createSessionForAsset(asset, nullptr,
                                                         orvu::TallyoSourceType::streaming);
  // Taken after the session is created and before the load, so the difference covers what the
  // request itself adds.
  const auto loadedBefore = manifestLoadedCount();
  asset->setManifest(kMaster);
  asset->setIsCaptionEnabled(true);
  auto en = std::make_shared<ClosedCaption>("https://cap.example/c/en.vtt", "en", "English",
                                            std::nullopt, std::nullopt, false);
  auto de = std::make_shared<ClosedCaption>("https://cap.example/c/de.vtt", "de", "Deutsch",
                                            std::nullopt, std::nullopt, false);
  asset->setCaptions(std::vector{en, de});
  // The bitrate 1400000 equals the AVERAGE-BANDWIDTH of the second variant, and the expected
  // playlist keeps that variant alone. The URL u/720 occurs nowhere in the manifest, so it cannot
  // be what selects the variant.
  loader->setActiveVideoQuality(std::make_shared<OrvuAsset::VideoQuality>(
      "720p", 1400000, true, false, "u/720", std::nullopt, OrvuAsset::VideoQuality::Resolution{}));

  auto request = load(url("lumenoMain", "/v/abc/master.m3u8?token=xyz"));
  ASSERT_EQ(request->outcome(), Outcome::finished);
  const std::string base = server.urlString("/v/abc/");
  // Compared in full because spacing counts too. URIs resolve against the manifest's folder, so
  // audio/de.m3u8?sig=a1 keeps its own query and gains no token. The remaining variant is tied to
  // the added subtitle group, and a blank line precedes the subtitle entries, the last of which
  // has no line break.
  EXPECT_EQ(textOf(request->respondedData()),
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",URI=\"" +
                base +
                "audio/de.m3u8?sig=a1\"\n"
                "#EXT-X-STREAM-INF:BANDWIDTH=1600000,AVERAGE-BANDWIDTH=1400000,"
                "SUBTITLES=\"custom-sub-group\"\n" +
                base +
                "video/720p.m3u8\n\n"
                "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"custom-sub-group\",NAME=\"English\","
                "AUTOSELECT=NO,URI=\"lumenoSubtitle://cap.example/c/en.vtt\",LANGUAGE=\"en\"\n"
                "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"custom-sub-group\",NAME=\"Deutsch\","
                "AUTOSELECT=YES,URI=\"lumenoSubtitle://cap.example/c/de.vtt\",LANGUAGE=\"de\"");
  // The device language chose German, on the asset's own caption objects.
  EXPECT_FALSE(en->isSelected());
  EXPECT_TRUE(de->isSelected());
  // An empty journal proves that the cached manifest was used: no request reached the server.
  EXPECT_EQ(server.journal().size(), 0u);
  // The event is recorded on the loader queue just after the answer.
  EXPECT_TRUE(
      testsupport::pumpMainUntil([&] { return manifestLoadedCount() - loadedBefore >= 1; }));
  // The wait above ends at one or more. This check then catches an event recorded twice by that
  // time.
  EXPECT_EQ(manifestLoadedCount() - loadedBefore, 1);
}

TEST_F(AssetResourceLoaderDelegateTest, FetchedManifestIsRewrittenAgainstTheManifestUrl) {
  TallyoTrackingManager::shared()->createSessionForAsset(asset, nullptr,
                                                         orvu::TallyoSourceType::streaming);
  const auto loadedBefore = manifestLoadedCount();
  // The asset holds no manifest here, so the loader has to fetch it. No quality is active either,
  // which is why both variants are expected in the body.
  server.answer("/v/abc/master.m3u8", text(kMaster));
  auto request = load(url("lumenoMain", "/v/abc/master.m3u8?token=xyz"));
  ASSERT_EQ(request->outcome(), Outcome::finished);
  const std::string body = textOf(request->respondedData());
  EXPECT_NE(body.find(server.urlString("/v/abc/video/360p.m3u8\n")), std::string::npos) << body;
  EXPECT_NE(body.find(server.urlString("/v/abc/video/720p.m3u8\n")), std::string::npos) << body;
  auto requests = server.requests("/v/abc/master.m3u8");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  // The token of the custom-scheme URL has to survive the change back to https, or the server
  // would be asked without it.
  EXPECT_EQ(requests[0].query, "token=xyz");
  // The event is recorded on the loader queue just after the answer.
  EXPECT_TRUE(
      testsupport::pumpMainUntil([&] { return manifestLoadedCount() - loadedBefore >= 1; }));
  EXPECT_EQ(manifestLoadedCount() - loadedBefore, 1);
}

// One failure seen from both sides: the same answer or fault is given to the master and the media
// playlist, and each has its own expected code.
struct FetchCase {
  const char* name;
  LoopbackAnswer answer;
  std::optional<long> injectedFault;  // a transport error instead of an answer
  long mainCode;                      // 0: answered
  std::string mainMessage;            // checked when not empty
  // Often differs from mainCode. The media side reports 3218 for all the HTTP error statuses
  // listed, while transport failures and unreadable text give the same code on both sides.
  long mediaCode;
};

// The default body is not a playlist, so an error case cannot pass by having its body taken for
// one.
LoopbackAnswer status(int code, std::string body = "x") {
  LoopbackAnswer answer;
  answer.status = code;
  answer.body = std::move(body);
  return answer;
}
LoopbackAnswer delayed() {
  LoopbackAnswer answer = status(200);
  answer.delaySeconds = 10;  // past the cap
  return answer;
}
// Announces a body of 4096 bytes and has the connection closed, so the client sees a lost
// connection despite status 200.
LoopbackAnswer dropped() {
  LoopbackAnswer answer = status(200, std::string(4096, 'x'));
  answer.closeConnection = true;
  return answer;
}

// Every case of the manifest family, by status and by transport failure.
const std::vector<FetchCase>& fetchCases() {
  // Static, so the returned reference stays valid. An empty 204 counts as answered, and the bytes
  // ff fe never occur in UTF-8, which makes that body unreadable. Statuses with a code of their
  // own map to it, such as 404 to 3203; others, such as 402 or a 302 that cannot be followed, keep
  // their number and get the general message. The unmapped transport error -1004 is likewise
  // passed through, with its system text in the message.
  static const std::vector<FetchCase> cases = {
      {"Ok", status(200, "#EXTM3U\n"), std::nullopt, 0, "", 0},
      {"EmptyOk", status(204, ""), std::nullopt, 0, "", 0},
      {"NotUtf8", status(200, "#EXTM3U\n\xff\xfe"), std::nullopt, 3518, "", 3518},
      {"Status400", status(400), std::nullopt, 3200, "", 3218},
      {"Status401", status(401), std::nullopt, 3201, "", 3218},
      {"Status403", status(403), std::nullopt, 3202, "", 3218},
      {"Status404", status(404), std::nullopt, 3203, "", 3218},
      {"Status405", status(405), std::nullopt, 3204, "", 3218},
      {"Status408", status(408), std::nullopt, 3205, "", 3218},
      {"Status429", status(429), std::nullopt, 3206, "", 3218},
      {"Status500", status(500), std::nullopt, 3207, "", 3218},
      {"Status501", status(501), std::nullopt, 3208, "", 3218},
      {"Status502", status(502), std::nullopt, 3209, "", 3218},
      {"Status503", status(503), std::nullopt, 3210, "", 3218},
      {"Status504", status(504), std::nullopt, 3211, "", 3218},
      {"Status302WithoutLocation", status(302), std::nullopt, 302, "Manifest Request Failed!",
       3218},
      {"Status402", status(402), std::nullopt, 402, "Manifest Request Failed!", 3218},
      {"Status505", status(505), std::nullopt, 505, "Manifest Request Failed!", 3218},
      {"TimedOut", delayed(), std::nullopt, 3212, "", 3212},
      {"ConnectionLost", dropped(), std::nullopt, 3214, "", 3214},
      {"Offline", {}, -1009, 3213, "", 3213},
      {"DataNotAllowed", {}, -1020, 3215, "", 3215},
      {"BadServerResponse", {}, -1011, 3216, "", 3216},
      {"CannotConnect",
       {},
       -1004,
       -1004,
       "Manifest Request Failed with message - Could not connect to the server.",
       -1004},
  };
  return cases;
}

class ManifestFetchTest : public AssetResourceLoaderDelegateTest,
                          public ::testing::WithParamInterface<FetchCase> {};

// Runs once for each case with a new fixture, so answers and faults do not mix between cases.
TEST_P(ManifestFetchTest, MapsTheOutcomeForMasterAndMediaPlaylists) {
  const FetchCase& c = GetParam();
  server.answer("/v/abc/master.m3u8", c.answer);
  server.answer("/v/abc/video/720p.m3u8", c.answer);
  // In the timed-out case the master really waits: the answer takes 10 seconds against a cap of 3.
  // The media request gets the time-out injected, and both must report 3212.
  if (c.answer.delaySeconds > 0) {
    // One real time-out is enough: a second handler sleeping at once trips
    // the thread sanitizer inside the test server's library.
    platform::URLFaultInjector::shared()->inject(server.urlString("/v/abc/video/"),
                                                 platform::NSURLErrorTimedOut);
  }
  // The prefix /v/ covers both playlists, so one injected fault serves the two requests.
  if (c.injectedFault)
    platform::URLFaultInjector::shared()->inject(server.urlString("/v/"), *c.injectedFault);

  auto main = load(url("lumenoMain", "/v/abc/master.m3u8"));
  auto media = load(url("lumenoMedia", "/v/abc/video/720p.m3u8"));
  // A code of 0 stands for success and expects a finished request. Other codes expect failed, not
  // refused: the loader took the request on and must report why it could not answer.
  for (auto [request, code] : {std::pair{main, c.mainCode}, std::pair{media, c.mediaCode}}) {
    if (code == 0) {
      EXPECT_EQ(request->outcome(), Outcome::finished);
    } else {
      EXPECT_EQ(request->outcome(), Outcome::failed);
      EXPECT_EQ(codeOf(request), code);
    }
  }
  if (!c.mainMessage.empty()) {
    // The error is dereferenced next, so its absence has to end the test here.
    ASSERT_TRUE(main->errorGiven());
    EXPECT_EQ(main->errorGiven()->localizedDescription, c.mainMessage);
  }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// Keep to that when adding cases.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestFetchTest, ::testing::ValuesIn(fetchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls the static mapping functions directly, for combinations a real server does not readily
// produce. An absent body and an empty one are told apart: nothing at all gives 3217, empty data
// without a status gives 3218.
TEST(AssetResourceLoaderFetchFailure, ACompletionWithoutBodyOrErrorIsUnknown) {
  auto failure =
      AssetResourceLoaderDelegate::mainFetchFailure(std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, 3217);
  EXPECT_EQ(failure->message, "Manifest Request Failed with message - Unknown");
  // Bytes without an HTTP response.
  failure =
      AssetResourceLoaderDelegate::mainFetchFailure(platform::Data{}, std::nullopt, std::nullopt);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, 3218);
  failure =
      AssetResourceLoaderDelegate::mediaFetchFailure(std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, 3217);
}

// --- Media and subtitle playlists -------------------------------------------------

TEST_F(AssetResourceLoaderDelegateTest, MediaPlaylistsAreRewrittenAndTheirKeysCollected) {
  // A key id present beforehand shows that collected keys are appended and do not replace the
  // list.
  asset->setKeyIds({"skd://k0"});
  server.answer("/v/abc/video/720p.m3u8", text(kMedia));
  const std::string mediaUrl = url("lumenoMedia", "/v/abc/video/720p.m3u8?sig=1");
  auto request = load(mediaUrl);
  ASSERT_EQ(request->outcome(), Outcome::finished);
  // Segments resolve against the media playlist's own folder, /v/abc/video/, and not against that
  // of the master.
  const std::string file = server.urlString("/v/abc/video/main.mp4");
  EXPECT_EQ(textOf(request->respondedData()),
            "#EXTM3U\n"
            "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1?kid=7\"\n"
            "#EXT-X-MAP:URI=\"" +
                file +
                "\"\n"
                "#EXTINF:6.0,\n"
                "#EXT-X-BYTERANGE:100@720\n" +
                file +
                "\n"
                "#EXT-X-ENDLIST\n");
  // A second fetch appends the key again.
  ASSERT_EQ(load(mediaUrl)->outcome(), Outcome::finished);
  // Order and repeats are part of the expectation: the list is not reduced to distinct keys, so k1
  // appears once per fetch.
  EXPECT_EQ(asset->keyIds(),
            (std::vector<std::string>{"skd://k0", "skd://k1?kid=7", "skd://k1?kid=7"}));
  EXPECT_EQ(server.requests("/v/abc/video/720p.m3u8")[0].query, "sig=1");
}

// Nothing is fetched: the playlist wraps the whole caption file as a single segment. Its URL is
// the requested one with https as scheme and the query kept, and 125.7 is cut to 125 for the
// target duration.
TEST_F(AssetResourceLoaderDelegateTest, SubtitlePlaylistsAreGeneratedFromTheDuration) {
  auto request = load("lumenoSubtitle://cap.example/c/en.vtt?x=1");
  ASSERT_EQ(request->outcome(), Outcome::finished);
  EXPECT_EQ(textOf(request->respondedData()),
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"
            "#EXT-X-ALLOW-CACHE:NO\n#EXT-X-TARGETDURATION:125\n#EXTINF:125.700, no desc\n"
            "https://cap.example/c/en.vtt?x=1\n#EXT-X-ENDLIST");

  // No duration, or one without a target duration: the caption fails.
  for (std::optional<double> duration : {std::optional<double>(), std::optional<double>(1e300)}) {
    // 1e300 is a valid double but far beyond any integer type, so no whole-second target can be
    // made from it.
    asset->setDuration(duration);
    EXPECT_EQ(load("lumenoSubtitle://cap.example/c/en.vtt")->outcome(), Outcome::refused);
  }
  loader->setAsset(nullptr);
  EXPECT_EQ(load("lumenoSubtitle://cap.example/c/en.vtt")->outcome(), Outcome::refused);
}

// --- Shared state -------------------------------------------------------------------

// Two loaders of one asset (streaming and download) answer on their own
// queues while the fields, key ids and caption flags are read and written
// from other threads; run under the thread sanitizer.
TEST_F(AssetResourceLoaderDelegateTest, ConcurrentRequestsAndFieldAccessStayConsistent) {
  // The cached manifest keeps the master requests off the network, leaving the few media fetches
  // as the only load on the server.
  asset->setManifest(kMaster);
  asset->setIsCaptionEnabled(true);
  // Marked as the default caption. The device language is German and matches neither caption, so
  // the default has to win each time a master playlist is built.
  auto en = std::make_shared<ClosedCaption>("https://cap.example/c/en.vtt", "en", std::nullopt,
                                            std::nullopt, true, false);
  auto fr = std::make_shared<ClosedCaption>("https://cap.example/c/fr.vtt", "fr", std::nullopt,
                                            std::nullopt, std::nullopt, false);
  asset->setCaptions(std::vector{en, fr});
  server.answer("/v/abc/video/720p.m3u8", text(kMedia));

  // Made without a playback attempt, unlike the fixture's loader. Playlists must be answered all
  // the same.
  auto second = std::make_shared<LicenceLoader>();
  second->setAsset(asset);
  auto secondAsset = install(second);
  urlAsset = install(loader);

  constexpr int kRounds = 8;
  // Fewer fetches than the test server has threads, so none waits past the
  // short time-out of the tests.
  constexpr int kMediaRounds = 3;
  std::vector<std::shared_ptr<platform::AVAssetResourceLoadingRequest>> requests;
  const auto master = *platform::URL::string(url("lumenoMain", "/v/abc/master.m3u8"));
  const auto media = *platform::URL::string(url("lumenoMedia", "/v/abc/video/720p.m3u8"));
  std::atomic<bool> stop{false};
  // Cycles through u/0, u/1 and u/2. A quality with an unchanged URL would be ignored, so the
  // changing URL makes each turn a real write that competes with the loaders' reads.
  std::thread writer([&] {
    int i = 0;
    while (!stop.load()) {
      auto quality = std::make_shared<OrvuAsset::VideoQuality>(
          "q", 1400000, true, false, "u/" + std::to_string(i++ % 3), std::nullopt,
          OrvuAsset::VideoQuality::Resolution{});
      loader->setActiveVideoQuality(quality);
      second->setContentKeyId("skd://c" + std::to_string(i));
      (void)asset->keyIds();
      (void)loader->contentKeyId();
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    for (const auto& target : {urlAsset, secondAsset}) {
      // Requests are started without waiting, so both loaders have several under way at once. The
      // vector itself is used by this thread alone.
      requests.push_back(target->resourceLoader()->load(master, false, nullptr));
      if (i < kMediaRounds)
        requests.push_back(target->resourceLoader()->load(media, false, nullptr));
    }
  }
  const bool done = testsupport::pumpMainUntil([&] {
    for (const auto& request : requests) {
      if (request->outcome() == Outcome::waiting) return false;
    }
    return true;
  });
  // Stop and join come before the assertion, because a failed ASSERT leaves the function and
  // destroying a thread that is still joinable terminates the whole program.
  stop.store(true);
  writer.join();
  ASSERT_TRUE(done);
  for (const auto& request : requests) {
    EXPECT_EQ(request->outcome(), Outcome::finished) << codeOf(request);
  }
  // Two loaders with three fetches each and one key per playlist give 6 entries. An append lost
  // between the two queues would leave fewer.
  EXPECT_EQ(asset->keyIds().size(), static_cast<std::size_t>(2 * kMediaRounds));
  // One caption chosen, the default, whatever the interleaving.
  EXPECT_TRUE(en->isSelected());
  EXPECT_FALSE(fr->isSelected());
}

}  // namespace

namespace {

// An asset owns its loaders; the way back must not keep an asset alive once
// nothing else holds it (here: a new asset of the same video took its place
// in the registry).
TEST(AssetResourceLoaderOwnership, AnAssetNobodyHoldsIsFreedDespiteItsLoader) {
  testsupport::TempHome home;
  auto first = assettest::makeAsset("same-video");
  auto loader = std::make_shared<orvu::AssetResourceLoaderDelegate>();
  loader->setAsset(first);
  // From here the asset holds the loader and the loader knows the asset. If both links were
  // owning, neither object could be freed.
  first->setAssetResourceLoaderDelegate(loader);
  std::weak_ptr<orvu::OrvuAsset> weak = first;

  // Taking over the registry entry removes the registry's hold on the first asset, which leaves
  // the local pointer as the last owner.
  auto second = assettest::makeAsset("same-video");
  first.reset();
  EXPECT_TRUE(weak.expired());
  // The loader is still alive through the local pointer, so this shows that it reports a freed
  // asset as null and does not hand out a dangling one.
  EXPECT_EQ(loader->asset(), nullptr);
}

}  // namespace
