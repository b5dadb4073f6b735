/*
 * Checks how a session's tasks end. A transport failure must reach the completion as an error
 * alone, a finished HTTP exchange as a body and a response without an error, and a cancelled task
 * as one single cancellation. The fixture's TLS loopback server gives answers that stall, break
 * off or redirect, and the failure table adds another CA, a closed port, a plain HTTP server and
 * injected faults. Both tables go through fetch, so a completion that never comes fails the row
 * and does not hang the test.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "Platform/Foundation/URLSession.hpp"
#include "tests/network/Fetch.hpp"
#include "tests/support/LoopbackServer.hpp"

using namespace networktest;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackServer;

namespace {

class URLSessionErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopbackServer::trustTestCA();
    ASSERT_TRUE(server.start());
  }

  static LoopbackAnswer answer(int status, std::string body = {}) {
    LoopbackAnswer a;
    a.status = status;
    a.body = std::move(body);
    return a;
  }

  LoopbackServer server;
};

// Transport failures reach the completion as URL errors, with neither body nor response.
TEST_F(URLSessionErrors, TransportFailuresMapToURLErrorCodes) {
  auto stall = answer(200, "late");
  // 10 s lies between the capped session's 0.3 s and fetch's bound of 20 s, so even a time-out
  // that fails to fire ends in an arrival with a clear mismatch.
  stall.delaySeconds = 10;
  server.answer("/stall", stall);
  auto cut = answer(200, "never complete");
  cut.closeConnection = true;
  server.answer("/cut", cut);
  auto loop = answer(302);
  // The path redirects to itself, so only a limit on the client's side can end the task.
  loop.headers = {{"Location", "/loop"}};
  server.answer("/loop", loop);

  LoopbackServer untrusted(LoopbackServer::Trust::otherCA);
  ASSERT_TRUE(untrusted.start());
  untrusted.answer("/", answer(200, "hello"));

  // A port that nobody listens on any more.
  LoopbackServer gone;
  // Starting the server first yields a real port number; once it has stopped, a connection to that
  // port is refused.
  ASSERT_TRUE(gone.start());
  int closedPort = gone.port();
  gone.stop();

  // TLS spoken to a plain HTTP server.
  httplib::Server plain;
  plain.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("x", "text/plain");
  });
  // Binding before the thread starts makes the port known to the rows below. listen_after_bind
  // blocks until stop is called, so it needs a thread of its own.
  int plainPort = plain.bind_to_any_port("127.0.0.1");
  ASSERT_GT(plainPort, 0);
  std::thread plainThread([&] { plain.listen_after_bind(); });

  auto configuration = URLSessionConfiguration::defaultConfiguration();
  configuration.faultInjector = std::make_shared<URLFaultInjector>();
  configuration.faultInjector->inject(server.urlString("/offline"),
                                      NSURLErrorNotConnectedToInternet);
  // The row asks for /cellular?x=1, so an injected fault must also apply when a query follows the
  // given URL.
  configuration.faultInjector->inject(server.urlString("/cellular"), NSURLErrorDataNotAllowed);
  auto session = URLSession::make(configuration);
  // Only the stall runs under the short cap: a loaded machine may need longer for the rest.
  // Uncapped, the stall would end in its late answer, not in a time-out.
  configuration.timeoutCap = 0.3;
  auto capped = URLSession::make(configuration);

  struct Row {
    std::string name;
    std::string url;
    long code;
  };
  const std::vector<Row> rows = {
      {"stall past the time-out cap", server.urlString("/stall"), NSURLErrorTimedOut},
      {"refused port", "https://127.0.0.1:" + std::to_string(closedPort) + "/",
       NSURLErrorCannotConnectToHost},
      {"connection closed mid-body", server.urlString("/cut"), NSURLErrorNetworkConnectionLost},
      {"certificate of another CA", untrusted.urlString("/"), NSURLErrorServerCertificateUntrusted},
      {"TLS to a plain server", "https://127.0.0.1:" + std::to_string(plainPort) + "/",
       NSURLErrorSecureConnectionFailed},
      {"redirect loop", server.urlString("/loop"), NSURLErrorHTTPTooManyRedirects},
      {"injected offline", server.urlString("/offline"), NSURLErrorNotConnectedToInternet},
      {"injected data not allowed", server.urlString("/cellular?x=1"), NSURLErrorDataNotAllowed},
      {"unsupported scheme", "ftp://127.0.0.1/file", NSURLErrorUnsupportedURL},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The row is picked by its expected code, so the time-out row alone runs on the capped
    // session.
    auto result = fetch(row.code == NSURLErrorTimedOut ? capped : session, *URL::string(row.url));
    ASSERT_TRUE(result.arrived);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, row.code);
    EXPECT_EQ(result.error->domain, "NSURLErrorDomain");
    EXPECT_FALSE(result.error->localizedDescription.empty());
    // The error carries the URL as it was asked for, the query included.
    EXPECT_EQ(result.error->userInfo[NSURLErrorFailingURLStringErrorKey], row.url);
    EXPECT_FALSE(result.body);
    EXPECT_FALSE(result.response);
  }
  // An injected fault must end the task before anything is sent, and a refused certificate before
  // the request goes out on the connection.
  EXPECT_EQ(server.requestCount("/offline"), 0u);
  EXPECT_EQ(untrusted.journal().size(), 0u);

  // stop makes listen_after_bind return; without it join would wait for ever.
  plain.stop();
  plainThread.join();
}

// A completed exchange is not an error, whatever its status, and always has a body.
TEST_F(URLSessionErrors, HTTPStatusesArriveWithABodyAndNoError) {
  struct Row {
    int status;
    std::string body;
  };
  // The empty bodies of 200 and 204 must still arrive as a present body of zero length, not as a
  // missing one.
  const std::vector<Row> rows = {{200, ""}, {204, ""}, {404, "missing"}, {500, "broken"}};
  for (const auto& row : rows) {
    server.answer("/s" + std::to_string(row.status), answer(row.status, row.body));
  }
  auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    auto url = server.url("/s" + std::to_string(row.status));
    auto result = fetch(session, url);
    ASSERT_TRUE(result.arrived);
    EXPECT_FALSE(result.error);
    ASSERT_TRUE(result.body);
    EXPECT_EQ(result.text(), row.body);
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode, row.status);
    EXPECT_EQ(result.response->url, url);
  }
}

// Covers a task that was never started and one that was started on the 10 s stall. In both cases
// the resume after the cancel must neither start the task nor bring a second completion.
TEST_F(URLSessionErrors, CancelEndsATaskWithCancelledOnce) {
  auto stall = answer(200, "late");
  stall.delaySeconds = 10;
  server.answer("/stall", stall);
  auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration());

  for (bool startFirst : {false, true}) {
    SCOPED_TRACE(startFirst ? "running" : "suspended");
    std::promise<Fetched> promise;
    auto future = promise.get_future();
    std::atomic<int> calls{0};
    auto task = session->dataTask(server.url("/stall"), [&](auto body, auto response, auto error) {
      // A second set_value would throw, so only the first call sets the result, and the counter
      // records any further ones for the check at the end.
      if (calls++ == 0) promise.set_value(Fetched{true, body, response, error});
    });
    EXPECT_EQ(task->state(), URLSessionTask::State::suspended);
    if (startFirst) task->resume();
    task->cancel();
    task->resume();  // too late: nothing happens
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto result = future.get();
    EXPECT_EQ(result.code(), NSURLErrorCancelled);
    EXPECT_FALSE(result.body);
    EXPECT_EQ(task->state(), URLSessionTask::State::completed);
    // Anything still queued on the delegate queue has run by now.
    std::promise<void> drained;
    session->delegateQueue()->addOperation([&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_EQ(calls.load(), 1);
  }
}

}  // namespace
