#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "OrvuFramework/Core/AnswerLimits.hpp"
#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"
#include "OrvuFramework/Streaming/LicenceExchange.hpp"
#include "OrvuFramework/Telemetry/CrashInfo.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "tests/streaming/DownloadService.hpp"
#include "tests/support/TempHome.hpp"

// The library's requests against a server that redirects to clear text or
// sends answers without end.
namespace {

using namespace downloadservice;
using orvu::AnswerLimits;
using orvu::OrvuError;
using Outcome = platform::AVAssetResourceLoadingRequest::Outcome;

constexpr const char* kMaster = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nvideo/360p.m3u8\n";
constexpr const char* kLicence = R"({"license":"TElDRU5DRQ=="})";
// Generous: a loaded machine moves a 16 MiB answer of this build slowly.
constexpr auto kBound = std::chrono::seconds(60);

// The code a printed error line carries ("... Code=-1103 ..."); 0 without one.
long printedCode(const std::string& line) {
  std::smatch match;
  if (!std::regex_search(line, match, std::regex("Code=(-?[0-9]+)"))) return 0;
  return std::stol(match[1]);
}

class HostileServerTest : public testsupport::TempHomeTest {
 public:
  // A kind of answer with its bound, and the request that fetches it.
  struct BoundKind {
    std::string name;
    std::string path;
    std::size_t bound;
    long (*attempt)(HostileServerTest&, const std::string& url);
    // What the attempt reports: the crash upload hands the reply's status on.
    long expected = platform::NSURLErrorDataLengthExceedsMaximum;
  };
  static std::vector<BoundKind> boundKinds();

 protected:
  void SetUp() override {
    LoopbackServer::trustTestCA();
    // Longer than any wait of these tests: a request that waits for an
    // endless answer is still running when the wait gives up.
    platform::URLSessionConfiguration::setDefaultTimeoutCap(90);
    ASSERT_TRUE(server.start());
    orvu::LogOutput::setSink([this](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    });
  }
  void TearDown() override { orvu::LogOutput::setSink(nullptr); }

  // Each kind of request, made as the library makes it; the error code it
  // ended with, 0 on success.
  long licence(const std::string& url) {
    orvu::LicenceRequestContent content;
    content.tech = orvu::Tech::cbcsi;
    content.keyId = "k9";
    content.contentId = "skd://k9";
    content.credentials.token = "JWT-77";
    content.credentials.tokenType = orvu::TokenType::token;
    try {
      orvu::LicenceExchange::obtain(url, content);
      return 0;
    } catch (const OrvuError& error) {
      return static_cast<long>(error.code);
    }
  }

  long certificate(const std::string& url) {
    auto promise = std::make_shared<std::promise<long>>();
    auto future = promise->get_future();
    orvu::NetworkManager::shared()->requestCertificate(
        *platform::URL::string(url), [promise](auto data, std::optional<OrvuError> error) {
          promise->set_value(error ? static_cast<long>(error->code) : data ? 0 : 1);
        });
    if (future.wait_for(kBound) != std::future_status::ready) return 1;
    return future.get();
  }

  // `scheme` is the loader's own: "lumenoMain" or "lumenoMedia".
  long playlist(const std::string& scheme, const std::string& url) {
    auto asset = orvu::OrvuAssetBuilder::build("video-1", orvu::Meta_MetadataTable());
    asset->setManifestUrl(url);
    auto loader = std::make_shared<orvu::AssetResourceLoaderDelegate>();
    loader->setAsset(asset);
    auto urlAsset =
        platform::AVURLAsset::make(*platform::URL::string("lumenoMain://x/master.m3u8"));
    urlAsset->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("loader"));
    auto request = urlAsset->resourceLoader()->load(
        *platform::URL::string(scheme + url.substr(url.find(':'))), false, nullptr);
    if (!pumpMainUntil([&] { return request->outcome() != Outcome::waiting; }, kBound)) return 1;
    auto error = request->errorGiven();
    return error ? error->code : 0;
  }

  // Failures are only printed; the code of the printed line.
  long caption(const std::string& url) {
    auto target = platform::URL::fileURLWithPath((home.path() / "captions.vtt").string());
    auto stored = std::make_shared<std::atomic<bool>>(false);
    orvu::NetworkManager::shared()->downloadCaptionFile(
        *platform::URL::string(url), target, [stored](const platform::URL&) { *stored = true; });
    return printedFailure("\"Caption Download error\"", stored);
  }

  long crashUpload(const std::string& url) {
    orvu::NetworkManager::setAnalyticsBaseAddress(url.substr(0, url.find("/api/crash/log")));
    auto accepted = std::make_shared<std::atomic<bool>>(false);
    orvu::NetworkManager::shared()->sendCrashLogs({}, [accepted](bool ok) { *accepted = ok; });
    return printedFailure("\"======== Tallyo ======== Crash Logging API Failed with error - \"",
                          accepted);
  }

  long printedFailure(const std::string& prefix,
                      const std::shared_ptr<std::atomic<bool>>& succeeded) {
    long code = 0;
    pumpMainUntil(
        [&] {
          std::lock_guard lock(mutex);
          for (const auto& line : lines) {
            if (line.starts_with(prefix)) code = printedCode(line);
          }
          return code != 0 || *succeeded;
        },
        kBound);
    return *succeeded ? 0 : code;
  }

  LoopbackServer server;
  std::mutex mutex;
  std::vector<std::string> lines;
};

// A redirect of an https request to http is refused with the platform's
// insecure-load error, mapped by each request family, before anything goes
// out in clear text; a redirect to https is followed.
TEST_F(HostileServerTest, HttpsRequestsNeverFollowARedirectToClearText) {
  LoopbackServer clear(LoopbackServer::Trust::clearText);
  ASSERT_TRUE(clear.start());
  struct Kind {
    std::string name;
    std::string path;
    LoopbackAnswer answer;
    std::function<long(const std::string&)> attempt;
  };
  const std::vector<Kind> kinds = {
      {"licence", "/licence", body(kLicence), [this](auto& url) { return licence(url); }},
      {"certificate", "/cert.der", body("CERT"), [this](auto& url) { return certificate(url); }},
      {"playlist", "/master.m3u8", body(kMaster),
       [this](auto& url) { return playlist("lumenoMain", url); }},
  };
  for (const auto& kind : kinds) {
    server.answer(kind.path, kind.answer);
    clear.answer(kind.path, kind.answer);
    for (int status : {301, 302, 303, 307, 308}) {
      for (bool secure : {true, false}) {
        SCOPED_TRACE(kind.name + " " + std::to_string(status) +
                     (secure ? " to https" : " to http"));
        std::string from = "/moved/" + std::to_string(status) + (secure ? "/s" : "/c") + kind.path;
        server.answer(
            from, LoopbackAnswer::redirect(status, (secure ? server : clear).urlString(kind.path)));
        long code = kind.attempt(server.urlString(from));
        EXPECT_EQ(code,
                  secure ? 0 : platform::NSURLErrorAppTransportSecurityRequiresSecureConnection);
      }
    }
  }
  // The certificate address itself must be https, like the licence server's.
  EXPECT_EQ(certificate(clear.urlString("/cert.der")),
            platform::NSURLErrorAppTransportSecurityRequiresSecureConnection);
  EXPECT_TRUE(clear.journal().empty());
}

std::vector<HostileServerTest::BoundKind> HostileServerTest::boundKinds() {
  using T = HostileServerTest;
  return {
      {"Licence", "/licence", AnswerLimits::licence,
       [](T& t, const std::string& url) { return t.licence(url); }},
      {"Certificate", "/cert.der", AnswerLimits::certificate,
       [](T& t, const std::string& url) { return t.certificate(url); }},
      {"MasterPlaylist", "/master.m3u8", AnswerLimits::playlist,
       [](T& t, const std::string& url) { return t.playlist("lumenoMain", url); }},
      {"MediaPlaylist", "/video/360p.m3u8", AnswerLimits::playlist,
       [](T& t, const std::string& url) { return t.playlist("lumenoMedia", url); }},
      {"CaptionFile", "/en.vtt", AnswerLimits::captionFile,
       [](T& t, const std::string& url) { return t.caption(url); }},
      {"CrashUploadReply", "/api/crash/log", AnswerLimits::crashUploadReply,
       [](T& t, const std::string& url) { return t.crashUpload(url); }, 0},
  };
}

void PrintTo(const HostileServerTest::BoundKind& kind, std::ostream* os) {
  *os << kind.name;
}

class AnswerBoundTest : public HostileServerTest,
                        public ::testing::WithParamInterface<HostileServerTest::BoundKind> {};

// Each kind of answer has its bound: an answer that goes on past it ends
// its request with -1103 (as each family maps it; the crash upload, which
// reads only the status, hands that on), and the transfer stops there, while
// the server still has more to send.
TEST_P(AnswerBoundTest, AnAnswerPastItsBoundEndsTheRequestThere) {
  const auto& kind = GetParam();
  LoopbackAnswer endless;
  endless.fillerThenTrickle = kind.bound;
  server.answer(kind.path, endless);
  EXPECT_EQ(kind.attempt(*this, server.urlString(kind.path)), kind.expected);
  EXPECT_TRUE(pumpMainUntil([&] { return server.hangUps(kind.path) == 1; }, kBound));
}

INSTANTIATE_TEST_SUITE_P(Kinds, AnswerBoundTest,
                         ::testing::ValuesIn(HostileServerTest::boundKinds()),
                         [](const auto& info) { return info.param.name; });

// A poster past its bound is dropped when the download completes: the
// transfer stops at the bound and nothing is written.
TEST_F(HostileServerTest, APosterPastItsBoundIsDropped) {
  SegmentGate gate;
  serveVideo(server, gate);
  LoopbackAnswer endless;
  endless.fillerThenTrickle = AnswerLimits::poster;
  server.answer("/poster.jpg", endless);
  startDownload(servedAsset(server, "vid-1"));
  ASSERT_TRUE(pumpMainUntil([&] { return server.hangUps("/poster.jpg") == 1; }, kDownloadBound));
  testsupport::pumpMain();
  EXPECT_FALSE(fs::exists(posterPath("vid-1")));
}

}  // namespace
