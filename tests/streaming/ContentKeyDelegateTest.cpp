#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Streaming/AssetPlaybackDelegate.hpp"
#include "OrvuFramework/Streaming/ContentKeyManager.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/AVFoundation/AVPlayer.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/AVFoundation/FakeKeySystem.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
#include "tests/avfoundation/MediaFixtures.hpp"
#include "tests/core/AssetTestSupport.hpp"
#include "tests/support/LicenceProtocolCheck.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/MainQueuePump.hpp"
#include "tests/support/TempHome.hpp"

namespace {

using platform::AVContentKeyRequest;
using platform::Data;
using testsupport::LicenceProtocolExpectation;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackRequest;
using testsupport::LoopbackServer;
using testsupport::pumpMainUntil;
using Outcome = AVContentKeyRequest::Outcome;
namespace fks = platform::fakekeysystem;

class RecordingDelegate : public orvu::AssetPlaybackDelegate {
 public:
  void streamPlaybackManagerWithPlayerReadyToPlay(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamPlaybackManagerWithPlayerCurrentItemDidChange(
      const std::shared_ptr<platform::AVPlayer>&) override {}
  void streamLoadErrorWithError(const orvu::OrvuError& error) override {
    std::lock_guard lock(mutex);
    codes.push_back(error.code);
  }
  std::vector<std::int64_t> reported() {
    std::lock_guard lock(mutex);
    return codes;
  }
  std::mutex mutex;
  std::vector<std::int64_t> codes;
};

std::optional<Data> decodeBase64(const std::string& text) {
  auto bytes = platform::Base64::decode(text);
  if (!bytes) return std::nullopt;
  return Data(bytes->begin(), bytes->end());
}

// The request data inside a licence request body, or none.
std::optional<fks::RequestData> requestDataOf(const std::string& body) {
  auto outer = nlohmann::json::parse(body, nullptr, false);
  if (!outer.is_object() || !outer["token"].is_string()) return std::nullopt;
  auto fields = decodeBase64(outer["token"].get<std::string>());
  if (!fields) return std::nullopt;
  auto layer2 = nlohmann::json::parse(platform::stringFromData(*fields), nullptr, false);
  if (!layer2.is_object() || !layer2["licenseRequest"].is_string()) return std::nullopt;
  auto layer1 = nlohmann::json::parse(layer2["licenseRequest"].get<std::string>(), nullptr, false);
  if (!layer1.is_object() || !layer1["spc"].is_string()) return std::nullopt;
  auto spc = decodeBase64(layer1["spc"].get<std::string>());
  if (!spc) return std::nullopt;
  return fks::parseRequestData(*spc);
}

LoopbackAnswer json(int status, const nlohmann::json& body) {
  LoopbackAnswer answer;
  answer.status = status;
  answer.body = body.dump();
  answer.contentType = "application/json";
  return answer;
}

const char* kMaster = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nvideo/360p.m3u8\n";
const char* kMedia =
    "#EXTM3U\n#EXT-X-TARGETDURATION:6\n"
    "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
    "#EXTINF:6.0,\nseg0.mp4\n#EXTINF:4.0,\nseg1.mp4\n#EXT-X-ENDLIST\n";

// A loopback licence service (certificate and licence routes; the licence
// route checks the protocol on every request and answers with a licence for
// the request data it carries) and a registered fps asset that uses it.
class ContentKeyDelegateTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    LoopbackServer::trustTestCA();
    platform::URLSessionConfiguration::setDefaultTimeoutCap(20);  // bounds a hang, never reached
    ASSERT_TRUE(server.start());
    server.answer("/cert", certificateAnswer());
    serveLicence([](const fks::RequestData& request) {
      return json(200, {{"license", platform::Base64::encode(fks::makeLicence(
                                        request, mediatest::KeyDelegate::keyFor("k1")))},
                        {"sessionLicense", "SL-1"}});
    });
    orvu::Lumeno::setPlaybackDelegate(delegate);
    ASSERT_TRUE(asset);
    asset->setCertificateUrl(server.urlString("/cert"));
    asset->setLicenseServer(server.urlString("/licence"));
    asset->setOnlineCredentials(
        orvu::Credentials{"OTP-7", "PI-7", std::nullopt, orvu::TokenType::otp});
    asset->setIsQualityChanged(false);
    manager->contentKeyDelegate->shouldAlwaysProvideOnlineKey = true;
    // The key directory is made inside an existing documents directory.
    std::filesystem::create_directories(platform::Home::documents());
  }

  void TearDown() override {
    std::lock_guard lock(mutex);
    for (const auto& violation : violations) ADD_FAILURE() << "licence protocol: " << violation;
  }

  LoopbackAnswer certificateAnswer() {
    LoopbackAnswer answer;
    answer.body = platform::stringFromData(certificate);
    return answer;
  }

  void serveLicence(std::function<LoopbackAnswer(const fks::RequestData&)> answer,
                    const std::string& path = "/licence") {
    server.route("POST", path, [this, answer, path](const LoopbackRequest& request) {
      LicenceProtocolExpectation expected;
      expected.path = path;
      expected.token = "OTP-7";
      expected.playbackInfo = "PI-7";
      expected.sessionLicense = testsupport::LicenceFieldExpectation::absent();
      auto found = testsupport::checkLicenceProtocol(request, expected);
      auto requestData = requestDataOf(request.body);
      if (!requestData)
        found.push_back("no request data in the body");
      else if (requestData->certificateHash != fks::certificateHash(certificate))
        found.push_back("request data made for another certificate");
      {
        std::lock_guard lock(mutex);
        violations.insert(violations.end(), found.begin(), found.end());
      }
      if (!requestData) return json(400, nlohmann::json::object());
      return answer(*requestData);
    });
  }

  // A request for `identifier` on the playback session, once its delegate
  // has handled it.
  std::shared_ptr<AVContentKeyRequest> request(const std::string& identifier) {
    auto index = manager->contentKeySession->contentKeyRequests().size();
    manager->contentKeySession->processContentKeyRequest(identifier);
    manager->contentKeyDelegateQueue->sync([] {});
    return manager->contentKeySession->contentKeyRequests().at(index);
  }

  // Waits for the request's answer and for every report it causes.
  void settle(const std::shared_ptr<AVContentKeyRequest>& keyRequest) {
    ASSERT_TRUE(pumpMainUntil([&] { return keyRequest->outcome() != Outcome::unanswered; }));
    manager->contentKeyDelegateQueue->sync([] {});  // the failure callback, if any
    testsupport::pumpMain();
  }

  LoopbackServer server;
  Data certificate = fks::makeCertificate();
  std::shared_ptr<orvu::ContentKeyManager> manager = orvu::ContentKeyManager::shared();
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<orvu::OrvuAsset> asset =
      assettest::makeAsset("vid", orvu::Meta_TechOptions::fps, {"skd://k1"});
  std::mutex mutex;
  std::vector<std::string> violations;
};

TEST_F(ContentKeyDelegateTest, FpsItemOfARecipientAssetBecomesReady) {
  auto loader = std::make_shared<mediatest::MemoryLoader>();
  loader->serve("lumenoMain://host/v/master.m3u8", kMaster);
  loader->serve("lumenoMain://host/v/video/360p.m3u8", kMedia);
  auto urlAsset =
      platform::AVURLAsset::make(*platform::URL::string("lumenoMain://host/v/master.m3u8"));
  urlAsset->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("test.loader"));
  manager->contentKeySession->addContentKeyRecipient(urlAsset);
  auto item = platform::AVPlayerItem::make(urlAsset);
  auto player = platform::AVPlayer::make();
  player->replaceCurrentItem(item);

  ASSERT_TRUE(
      pumpMainUntil([&] { return item->status() != platform::AVPlayerItem::Status::unknown; }));
  ASSERT_EQ(item->status(), platform::AVPlayerItem::Status::readyToPlay)
      << item->error()->localizedDescription;
  auto requests = manager->contentKeySession->contentKeyRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]->outcome(), Outcome::responded);
  EXPECT_EQ(server.requestCount("/cert"), 1u);
  EXPECT_EQ(server.requestCount("/licence"), 1u);
  // The first licence of a session keeps the server's session licence.
  EXPECT_EQ(asset->onlineCredentials()->sessionLicense, "SL-1");
  testsupport::pumpMain();
  EXPECT_TRUE(delegate->reported().empty());
  auto calls = orvu::TallyoTrackingManager::shared()->calls().calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "trackEvent(_:payload:)"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "licenseDidLoad()"), 1);
}

TEST_F(ContentKeyDelegateTest, RequestsThatNoAssetListsOrWithoutKeyIdStayUnanswered) {
  for (const char* identifier : {"skd://other", "skd:///no-host", "not a uri"}) {
    SCOPED_TRACE(identifier);
    auto keyRequest = request(identifier);
    EXPECT_EQ(keyRequest->outcome(), Outcome::unanswered);
  }
  EXPECT_EQ(server.requestCount("/cert"), 0u);
  EXPECT_EQ(server.requestCount("/licence"), 0u);
}

TEST_F(ContentKeyDelegateTest, CertificateFailureReachesTheReporterOnce) {
  LoopbackAnswer missing;
  missing.status = 404;
  server.answer("/cert", missing);
  auto keyRequest = request("skd://k1");
  settle(keyRequest);
  EXPECT_EQ(keyRequest->outcome(), Outcome::failed);
  EXPECT_EQ(delegate->reported(), std::vector<std::int64_t>{3303});
  EXPECT_EQ(server.requestCount("/licence"), 0u);
}

TEST_F(ContentKeyDelegateTest, LicenceFailureIsReportedOnceOrLoggedForARetry) {
  struct Case {
    const char* name;
    bool fallbackLeft;
    LoopbackAnswer answer;
    std::vector<std::int64_t> reported;
    std::vector<std::pair<long, bool>> tracked;
    std::vector<std::int64_t> logged;
  } cases[] = {
      {"server error, no fallback",
       false,
       json(500, nlohmann::json::object()),
       {3107},
       {{3107, false}},
       {3107}},
      {"server error, fallback left",
       true,
       json(500, nlohmann::json::object()),
       {},
       {{3107, true}},
       {3107}},
      {"refusal, fallback left",
       true,
       json(403, {{"message", "Token expired"}, {"code", 2003}}),
       {2003},
       {{2003, false}},
       {2003}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asset->resetSessionErrorLog();
    asset->setShouldRetryRecoverableErrors(c.fallbackLeft);
    asset->setFallbackLicenseServers(
        c.fallbackLeft ? std::optional<std::vector<std::string>>({server.urlString("/fb1")})
                       : std::nullopt);
    delegate->codes.clear();
    auto before = orvu::TallyoTrackingManager::shared()->trackedErrors().size();
    LoopbackAnswer answer = c.answer;
    serveLicence([answer](const fks::RequestData&) { return answer; });

    auto keyRequest = request("skd://k1");
    settle(keyRequest);
    // The failure callback may reach the key queue after the outcome is set.
    EXPECT_TRUE(pumpMainUntil([&] {
      auto log = asset->sessionErrorLog();
      return log && log->size() >= c.logged.size() &&
             delegate->reported().size() >= c.reported.size() &&
             orvu::TallyoTrackingManager::shared()->trackedErrors().size() >=
                 before + c.tracked.size();
    }));
    EXPECT_EQ(keyRequest->outcome(), Outcome::failed);
    EXPECT_EQ(delegate->reported(), c.reported);
    auto tracked = orvu::TallyoTrackingManager::shared()->trackedErrors();
    std::vector<std::pair<long, bool>> fresh(tracked.begin() + before, tracked.end());
    EXPECT_EQ(fresh, c.tracked);
    std::vector<std::int64_t> logged;
    for (const auto& e : asset->sessionErrorLog().value_or(std::vector<orvu::OrvuError>{}))
      logged.push_back(e.code);
    EXPECT_EQ(logged, c.logged);
  }
}

TEST_F(ContentKeyDelegateTest, StepsBeforeTheLicenceFailByTheirOwnRules) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    Outcome outcome;
    std::vector<std::int64_t> reported;
  } cases[] = {
      {"no certificate URL",
       [&] { asset->setCertificateUrl(std::nullopt); },
       Outcome::failed,
       {3501}},
      {"certificate of another key system",
       [&] {
         LoopbackAnswer other;
         other.body = "NOT A CERTIFICATE";
         server.answer("/other-cert", other);  // its own URL: certificates are cached
         asset->setCertificateUrl(server.urlString("/other-cert"));
       },
       Outcome::failed,
       {}},
      {"no online credentials",
       [&] { asset->setOnlineCredentials(std::nullopt); },
       Outcome::unanswered,
       {3513}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asset->resetSessionErrorLog();
    asset->setCertificateUrl(server.urlString("/cert"));
    asset->setOnlineCredentials(
        orvu::Credentials{"OTP-7", "PI-7", std::nullopt, orvu::TokenType::otp});
    delegate->codes.clear();
    c.arrange();

    auto keyRequest = request("skd://k1");
    ASSERT_TRUE(pumpMainUntil([&] {
      return keyRequest->outcome() != Outcome::unanswered || !delegate->reported().empty();
    }));
    manager->contentKeyDelegateQueue->sync([] {});
    testsupport::pumpMain();
    EXPECT_EQ(keyRequest->outcome(), c.outcome);
    EXPECT_EQ(delegate->reported(), c.reported);
  }
  EXPECT_EQ(server.requestCount("/licence"), 0u);
}

TEST_F(ContentKeyDelegateTest, UnsafeKeyIdsHaveNoKeyFile) {
  auto keys = manager->contentKeyDelegate->contentKeyDirectory();
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, platform::Home::documents() / ".keys");
  ASSERT_TRUE(std::filesystem::is_directory(*keys));
  // Files an unsafe id would reach if it became part of a path.
  for (auto path :
       {*keys / "k1-Key", *keys / ".k1-Key", keys->parent_path() / "k1-Key", *keys / "a%2Fb-Key"}) {
    std::ofstream(path) << "PKEY1";
  }
  struct Case {
    std::string keyId;
    bool exists;
  } cases[] = {
      {"k1", true},       {"k2", false},     {"", false},      {".k1", false},
      {"../k1", false},   {"..\\k1", false}, {"a%2Fb", false}, {std::string("k1\0x", 4), false},
      {"a/../k1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyId);
    EXPECT_EQ(manager->contentKeyDelegate->persistableContentKeyExistsOnDisk(c.keyId), c.exists);
  }
}

TEST_F(ContentKeyDelegateTest, AKeyFileLeadsToThePersistableBranchUnlessOnlineKeysAreForced) {
  auto keys = manager->contentKeyDelegate->contentKeyDirectory();
  ASSERT_TRUE(keys);
  std::ofstream(*keys / "k1-Key") << "PKEY1";

  auto forced = request("skd://k1");
  settle(forced);
  EXPECT_EQ(forced->outcome(), Outcome::responded);

  manager->contentKeyDelegate->shouldAlwaysProvideOnlineKey = false;
  auto persistable = request("skd://k1");
  EXPECT_EQ(persistable->outcome(), Outcome::persistableRequested);
  // A refused hand-over still gets an online key, and the refusal is reported.
  manager->contentKeySession->setRefusesPersistableContentKeyRequestsForTesting(true);
  auto refused = request("skd://k1");
  settle(refused);
  EXPECT_EQ(refused->outcome(), Outcome::responded);
  EXPECT_EQ(delegate->reported().size(), 1u);
  EXPECT_EQ(server.requestCount("/licence"), 2u);
}

TEST(ContentKeyManager, OneManagerWithTwoSessionsOnTheirOwnQueues) {
  std::vector<std::shared_ptr<orvu::ContentKeyManager>> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = orvu::ContentKeyManager::shared(); });
  for (auto& t : threads) t.join();
  for (const auto& m : seen) EXPECT_EQ(m, seen[0]);
  auto m = seen[0];
  EXPECT_NE(m->contentKeySession, m->downloadContentKeySession);
  EXPECT_EQ(m->contentKeySession->delegateQueue(), m->contentKeyDelegateQueue);
  EXPECT_EQ(m->downloadContentKeySession->delegateQueue(), m->downloadContentKeyDelegateQueue);
  EXPECT_NE(m->contentKeyDelegateQueue, m->downloadContentKeyDelegateQueue);
  EXPECT_FALSE(m->contentKeyDelegate->shouldAlwaysProvideOnlineKey);
}

}  // namespace
