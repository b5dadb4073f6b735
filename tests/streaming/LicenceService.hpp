#pragma once

// A loopback licence service for the streaming tests: certificate and licence
// routes, the licence route checking the protocol on every request.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

namespace licenceservice {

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
      const std::shared_ptr<platform::AVPlayer>&) override {
    ++ready;
  }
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
  std::atomic<int> ready{0};
  std::mutex mutex;
  std::vector<std::int64_t> codes;
};

inline std::optional<Data> decodeBase64(const std::string& text) {
  auto bytes = platform::Base64::decode(text);
  if (!bytes) return std::nullopt;
  return Data(bytes->begin(), bytes->end());
}

// The request data inside a licence request body, or none.
inline std::optional<fks::RequestData> requestDataOf(const std::string& body) {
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

inline LoopbackAnswer json(int status, const nlohmann::json& body) {
  LoopbackAnswer answer;
  answer.status = status;
  answer.body = body.dump();
  answer.contentType = "application/json";
  return answer;
}

inline const char* const kMaster = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nvideo/360p.m3u8\n";
inline const char* const kMedia =
    "#EXTM3U\n#EXT-X-TARGETDURATION:6\n"
    "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
    "#EXTINF:6.0,\nseg0.mp4\n#EXTINF:4.0,\nseg1.mp4\n#EXT-X-ENDLIST\n";

// A loopback licence service (certificate and licence routes; the licence
// route checks the protocol on every request and answers with a licence for
// the request data it carries) and a registered fps asset that uses it.
class LicenceServiceTest : public testsupport::TempHomeTest {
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
      auto found = testsupport::checkLicenceProtocol(request, expectation(path));
      auto requestData = requestDataOf(request.body);
      if (!requestData)
        found.push_back("no request data in the body");
      else if (requestData->certificateHash != fks::certificateHash(certificate))
        found.push_back("request data made for another certificate");
      recordViolations(found);
      if (!requestData) return json(400, nlohmann::json::object());
      return answer(*requestData);
    });
  }

  // A cbcsi licence route at `path`: every request must keep the cbcsi form
  // of the protocol with the fixture's credentials, key id and content id.
  void serveCbcsiLicence(std::function<LoopbackAnswer()> answer,
                         const std::string& path = "/licence") {
    server.route("POST", path, [this, answer, path](const LoopbackRequest& request) {
      LicenceProtocolExpectation expected = expectation(path);
      expected.tech = "cbcsi";
      expected.keyId = expectedKeyId;
      expected.contentId = expectedContentId;
      recordViolations(testsupport::checkLicenceProtocol(request, expected));
      return answer();
    });
  }

  // What a request to `path` must carry: the fixture's credentials, no
  // session licence (no quality change happens in these tests).
  LicenceProtocolExpectation expectation(const std::string& path) const {
    LicenceProtocolExpectation expected;
    expected.path = path;
    expected.credentialForm = credentialForm;
    expected.token = expectedToken;
    expected.playbackInfo = expectedPlaybackInfo;
    expected.sessionLicense = testsupport::LicenceFieldExpectation::absent();
    return expected;
  }
  void recordViolations(const std::vector<std::string>& found) {
    std::lock_guard lock(mutex);
    violations.insert(violations.end(), found.begin(), found.end());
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

  // What every licence request must carry: the credentials SetUp gives the asset.
  testsupport::LicenceProtocolExpectation::CredentialForm credentialForm =
      testsupport::LicenceProtocolExpectation::CredentialForm::otp;
  std::optional<std::string> expectedToken = "OTP-7";
  std::optional<std::string> expectedPlaybackInfo = "PI-7";
  // What every cbcsi licence request must name.
  std::optional<std::string> expectedKeyId;
  std::optional<std::string> expectedContentId;
  Data certificate = fks::makeCertificate();
  std::shared_ptr<orvu::ContentKeyManager> manager = orvu::ContentKeyManager::shared();
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<orvu::OrvuAsset> asset =
      assettest::makeAsset("vid", orvu::Meta_TechOptions::fps, {"skd://k1"});
  std::mutex mutex;
  std::vector<std::string> violations;
  // Last, so it stops first: its routes read the members above until then.
  LoopbackServer server;
};

}  // namespace licenceservice
