/*
 * Sends licence requests to a loopback server and checks which licence or error code comes out.
 * exchange() builds the request, sends it through LicenceExchange::send and hands body, status and
 * transport error to LicenceResponse::evaluate, so the whole path is covered apart from the
 * player. The route set by serve() checks the arriving request and stores breaches under the
 * mutex, and TearDown turns those into test failures. A test has to call serve() before
 * exchange(), and may call it again to change the answer.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "OrvuFramework/Streaming/LicenceExchange.hpp"
#include "OrvuFramework/Streaming/LicenceRequest.hpp"
#include "OrvuFramework/Streaming/LicenceResponse.hpp"
#include "Platform/Foundation/URLFaultInjector.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
#include "tests/support/LicenceProtocolCheck.hpp"
#include "tests/support/LoopbackServer.hpp"

namespace orvu {
namespace {

using testsupport::LicenceProtocolExpectation;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackRequest;
using testsupport::LoopbackServer;

// The licence route checks the protocol on every request it receives.
class LicenceExchangeLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this the TLS handshake with the server would fail and the tests would see
    // certificate errors instead of the outcomes they are after.
    LoopbackServer::trustTestCA();
    platform::URLSessionConfiguration::setDefaultTimeoutCap(
        2.0);  // long enough for a loaded machine
    ASSERT_TRUE(server.start());
  }

  void TearDown() override {
    // The route hands out its answer even when the request breaks the protocol, so this is where a
    // breach becomes visible.
    std::lock_guard lock(mutex);
    for (const auto& violation : violations) ADD_FAILURE() << "licence protocol: " << violation;
  }

  void serve(const std::string& path, LoopbackAnswer answer) {
    server.route("POST", path, [this, answer](const LoopbackRequest& request) {
      LicenceProtocolExpectation expected;
      expected.tech = "cbcsi";
      expected.credentialForm = LicenceProtocolExpectation::CredentialForm::token;
      // The path is fixed whatever path is served, so serving another one would be reported as a
      // breach. The values below must match what exchange() puts into its request.
      expected.path = "/licence";
      expected.token = "JWT-77";
      expected.keyId = "k9";
      expected.contentId = "skd://k9";
      auto found = testsupport::checkLicenceProtocol(request, expected);
      std::lock_guard lock(mutex);
      violations.insert(violations.end(), found.begin(), found.end());
      return answer;
    });
  }

  // None when the exchange did not end in an error.
  static std::optional<std::int64_t> errorCode(const LicenceResponse::Outcome& outcome) {
    if (!outcome.error()) return std::nullopt;
    return outcome.error()->code;
  }

  LicenceResponse::Outcome exchange(const std::string& path) {
    LicenceRequestContent content;
    content.tech = Tech::cbcsi;
    content.keyId = "k9";
    content.contentId = "skd://k9";
    content.credentials.token = "JWT-77";
    content.credentials.tokenType = TokenType::token;
    // std::get throws if the builder refused the content, which ends the test before anything is
    // sent.
    auto request = std::get<platform::URLRequest>(
        LicenceRequest::make(server.urlString(path), content, "en-US,de"));
    // On the test's own thread, with the main queue never pumped.
    auto received = LicenceExchange::send(request);
    return LicenceResponse::evaluate(Tech::cbcsi, received.body, received.httpStatus,
                                     received.transportError);
  }

  static LoopbackAnswer answer(int status, std::string body) {
    LoopbackAnswer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = "application/json";
    return a;
  }

  LoopbackServer server;
  std::mutex mutex;
  std::vector<std::string> violations;
};

TEST_F(LicenceExchangeLoopback, SuccessCarriesTheLicenceAndTheSideValues) {
  serve("/licence", answer(200, R"({"license":"Q0tDMQ==","annotationCode":"wm",)"
                                R"("lastResumeTime":{"resumeTime":42,"syncDelta":900}})"));
  auto outcome = exchange("/licence");
  // error() is dereferenced only when the assertion fails, because gtest evaluates the streamed
  // message only then; on success it would be null.
  ASSERT_NE(outcome.response(), nullptr) << outcome.error()->message;
  // Q0tDMQ== is the base64 form of the four bytes CKC1, so the licence is expected decoded.
  EXPECT_EQ(outcome.response()->licence, platform::dataFromString("CKC1"));
  EXPECT_EQ(outcome.response()->annotationCode, "wm");
  EXPECT_EQ(outcome.response()->lastResumeTime, (LicenceResponse::ResumePosition{42, 900}));
  // One exchange makes one request: a success must not be fetched twice.
  EXPECT_EQ(server.requestCount("/licence"), 1u);
}

TEST_F(LicenceExchangeLoopback, HttpAndTransportFailuresMapToTheirErrors) {
  serve("/licence", answer(403, R"({"message":"Token expired","code":2003})"));
  // The code inside the JSON body wins over the HTTP status: 2003 comes out, not something made
  // from 403.
  EXPECT_EQ(errorCode(exchange("/licence")), 2003);

  serve("/licence", answer(503, "<html>busy</html>"));
  // An HTML body holds no code to read, so the failure gets the general code 3110.
  EXPECT_EQ(errorCode(exchange("/licence")), 3110);

  auto stall = answer(200, R"({"license":"AAAA"})");
  // The answer comes after 10 seconds while the cap from SetUp is 2, so the client gives up first.
  stall.delaySeconds = 10;  // past the shortened time-out
  serve("/licence", stall);
  EXPECT_EQ(errorCode(exchange("/licence")), 3112);

  auto cut = answer(200, R"({"license":"AAAA"})");
  // The connection closes without a usable reply, which must stay distinct from the time-out
  // above: 3114 against 3112.
  cut.closeConnection = true;
  serve("/licence", cut);
  EXPECT_EQ(errorCode(exchange("/licence")), 3114);

  // The fault is injected on the client side, since a running loopback server cannot play a
  // missing internet connection (-1009).
  platform::URLFaultInjector::shared()->inject(server.urlString("/licence"), -1009);
  EXPECT_EQ(errorCode(exchange("/licence")), 3113);
  // The injector is shared by the process, so a fault left behind would outlast this test.
  platform::URLFaultInjector::shared()->removeAll();
}

TEST_F(LicenceExchangeLoopback, UntrustedServerFailsWithItsOwnCode) {
  // This certificate comes from a CA that SetUp did not make trusted.
  LoopbackServer untrusted(LoopbackServer::Trust::otherCA);
  ASSERT_TRUE(untrusted.start());
  untrusted.answer("/licence", answer(200, R"({"license":"AAAA"})"));
  LicenceRequestContent content;
  content.credentials.token = "t";
  content.credentials.tokenType = TokenType::token;
  auto request = std::get<platform::URLRequest>(
      LicenceRequest::make(untrusted.urlString("/licence"), content, "en"));
  auto received = LicenceExchange::send(request);
  auto outcome = LicenceResponse::evaluate(Tech::fps, received.body, received.httpStatus,
                                           received.transportError);
  ASSERT_NE(outcome.error(), nullptr);
  // The platform's code for an untrusted certificate is passed on as it is, not mapped to a 31xx
  // code like the failures above.
  EXPECT_EQ(outcome.error()->code, -1202);
  EXPECT_TRUE(outcome.error()->message.starts_with("License Request Failed with message - "));
  // The handshake fails before any HTTP is sent, so the token never reaches the server.
  EXPECT_EQ(untrusted.requestCount("/licence"), 0u);
}

}  // namespace
}  // namespace orvu
