/*
 * Runs URLSession against a server on the loopback interface: a test registers answers by path,
 * sends requests, then compares what the completion received with what the server recorded. The
 * base fixture gives each test its own server and session, and a derived one adds a fault injector
 * that makes requests fail as if offline. Plain cases go through fetch and look at its result.
 * Cases about queues, downloads or waiting start the tasks themselves and learn of the completion
 * through a promise or a semaphore. An answer has to be registered before the request that needs
 * it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchSemaphore.hpp"
#include "Platform/Foundation/URLSession.hpp"
#include "tests/network/Fetch.hpp"
#include "tests/support/LoopbackServer.hpp"

using namespace networktest;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackServer;

namespace {

// A xorshift generator with a fixed seed, so a given size yields the same bytes on every run. The
// seed must not be zero: shifts and xors of zero stay zero, and the whole body would be NUL bytes.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return bytes;
}

LoopbackAnswer ok(std::string body, std::string type = "application/octet-stream") {
  LoopbackAnswer a;
  a.body = std::move(body);
  a.contentType = std::move(type);
  return a;
}

class URLSessionTransfers : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopbackServer::trustTestCA();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with a null
    // session.
    ASSERT_TRUE(server.start());
    session = URLSession::make(URLSessionConfiguration::defaultConfiguration());
  }

  // Members are destroyed in reverse order, so the fixture lets go of the session before the
  // server goes away.
  LoopbackServer server;
  std::shared_ptr<URLSession> session;
};

TEST_F(URLSessionTransfers, LargeBodyArrivesIntactWithItsHeaders) {
  auto body = pattern(8 * 1024 * 1024);
  // Mixed case and a quoted charset are sent on purpose: the checks below expect the type in lower
  // case without its parameter, and the charset in lower case without quotes.
  server.answer("/big.bin", ok(body, "Video/MP2T; charset=\"UTF-8\""));
  auto result = fetch(session, server.url("/big.bin"));
  ASSERT_TRUE(result.arrived);
  ASSERT_FALSE(result.error);
  ASSERT_TRUE(result.body);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 8 MiB binary strings on a
  // mismatch.
  EXPECT_TRUE(result.text() == body);
  EXPECT_EQ(result.response->expectedContentLength(), 8 * 1024 * 1024);
  EXPECT_EQ(result.response->mimeType(), "video/mp2t");
  EXPECT_EQ(result.response->textEncodingName(), "utf-8");
  EXPECT_EQ(result.response->value("content-length"), std::to_string(body.size()));
}

TEST_F(URLSessionTransfers, ConcurrentRequestsFromSeveralQueuesAllComplete) {
  constexpr int kQueues = 4, kPerQueue = 6;
  // The answer repeats the request's path, so a completion that was handed another request's body
  // notices it.
  server.route("/echo/*", [](const testsupport::LoopbackRequest& r) { return ok(r.path); });
  std::atomic<int> done{0}, good{0};
  DispatchSemaphore finished(0);
  for (int q = 0; q < kQueues; ++q) {
    auto queue = DispatchQueue::make("caller " + std::to_string(q));
    for (int i = 0; i < kPerQueue; ++i) {
      auto path = "/echo/" + std::to_string(q) + "-" + std::to_string(i);
      // The path and the index are copied, since both are gone or changed by the time the queue
      // runs the block. Odd indexes use the shared session and even ones make their own, which
      // gives 12 requests of each kind.
      queue->async([&, path, i] {
        // A fresh session per request, as library code does, next to a shared one.
        auto s =
            i % 2 ? session : URLSession::make(URLSessionConfiguration::defaultConfiguration());
        // The block drops its reference to a fresh session once resume() returns, so the task must
        // complete without its caller holding the session.
        s->dataTask(server.url(path), [&, path](auto body, auto response, auto error) {
           if (!error && body && stringFromData(*body) == path && response->statusCode == 200) {
             ++good;
           }
           // The good count is raised before the done count, so it is final when the signal comes.
           // Each increment returns a different number, so exactly one completion sees 24 and
           // signals.
           if (++done == kQueues * kPerQueue) finished.signal();
         })->resume();
      });
    }
  }
  ASSERT_EQ(finished.wait(20), DispatchTimeoutResult::success);
  EXPECT_EQ(good.load(), kQueues * kPerQueue);
  // Exactly 24 entries also shows that no request was sent twice.
  EXPECT_EQ(server.journal().size(), static_cast<std::size_t>(kQueues * kPerQueue));
}

// Bodies go out at once, with each header field exactly once and no form type of the transport's
// own.
TEST_F(URLSessionTransfers, PostSendsBodyWithoutExpectAndWithoutDoubledFields) {
  server.route("POST", "/licence", [](const testsupport::LoopbackRequest& r) {
    return ok("got " + std::to_string(r.body.size()));
  });
  auto payload = pattern(4096);
  URLRequest request(server.url("/licence"));
  request.httpMethod = "POST";
  request.httpBody = dataFromString(payload);
  request.setValue("application/json", "Content-Type");
  // Field names match regardless of case, so this value is overwritten by the next line and the
  // server must see one Accept field holding the later value.
  request.setValue("text/plain", "accept");
  request.setValue("application/json", "Accept");  // the same field: replaces
  request.setValue("de-DE, en;q=0.8", "Accept-Language");
  auto result = fetch(session, request);
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.text(), "got 4096");

  URLRequest bare(server.url("/licence"));
  bare.httpMethod = "POST";
  bare.httpBody = dataFromString("k=v");
  ASSERT_FALSE(fetch(session, bare).error);

  // Each fetch ended before the next began, so the first entry is the 4096-byte request and the
  // second the bare one.
  auto seen = server.requests("/licence");
  // Fatal, because the checks below index both entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, payload);
  EXPECT_EQ(seen[0].headerCount("Expect"), 0u);
  // The test never sets Content-Length or Host, so for these two the count shows that the
  // transport adds them, and just once.
  for (const char* field :
       {"Content-Type", "Accept", "Accept-Language", "Content-Length", "Host"}) {
    EXPECT_EQ(seen[0].headerCount(field), 1u) << field;
  }
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[1].body, "k=v");
  EXPECT_EQ(seen[1].headerCount("Content-Type"), 0u);
  EXPECT_EQ(seen[1].headerCount("Expect"), 0u);
}

// A PUT or POST without a body still states its length, so a server does not
// wait for a body that never comes.
TEST_F(URLSessionTransfers, BodilessPutAndPostSendAZeroLength) {
  // Registered without a method, so the same route answers both PUT and POST.
  server.route("/doc", [](const testsupport::LoopbackRequest&) { return ok("fine"); });
  for (const char* method : {"PUT", "POST"}) {
    URLRequest request(server.url("/doc"));
    request.httpMethod = method;
    auto result = fetch(session, request);
    ASSERT_FALSE(result.error) << method;
    EXPECT_EQ(result.text(), "fine");
  }
  auto seen = server.requests("/doc");
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    EXPECT_EQ(request.header("Content-Length"), "0") << request.method;
    EXPECT_EQ(request.body, "");
  }
}

TEST_F(URLSessionTransfers, RedirectsAreFollowedAndAnUnfollowableOneArrives) {
  LoopbackAnswer hop;
  hop.status = 302;
  // A relative target with a query: it is resolved against the first URL, and the server finds the
  // answer registered for "/to" although "?x=1" follows the path.
  hop.headers = {{"Location", "/to?x=1"}};
  server.answer("/from", hop);
  server.answer("/to", ok("arrived"));
  // A 302 without a Location leaves nowhere to go. It has to arrive as an ordinary response with
  // its status and body, not as an error.
  LoopbackAnswer nowhere;
  nowhere.status = 302;
  nowhere.body = "no location";
  server.answer("/nowhere", nowhere);

  auto result = fetch(session, server.url("/from"));
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.text(), "arrived");
  // The response carries the URL of the last hop, not the one that was asked for.
  EXPECT_EQ(result.response->url, server.url("/to?x=1"));

  auto stuck = fetch(session, server.url("/nowhere"));
  ASSERT_FALSE(stuck.error);
  EXPECT_EQ(stuck.status(), 302);
  EXPECT_EQ(stuck.text(), "no location");
}

TEST_F(URLSessionTransfers, ScriptedAnswersChangeAfterTheirCount) {
  LoopbackAnswer busy;
  busy.status = 503;
  // Each step pairs an answer with its count. The last step stays in force once its count is used
  // up: requests one and two get 503, the third gets 200, and so does the fourth.
  server.script("/flaky", {{busy, 2}, {ok("fine"), 1}});
  std::vector<int> statuses;
  for (int i = 0; i < 4; ++i) statuses.push_back(fetch(session, server.url("/flaky")).status());
  EXPECT_EQ(statuses, (std::vector<int>{503, 503, 200, 200}));
  // Four fetches and four requests: the session does not retry a 503 by itself.
  EXPECT_EQ(server.requests("/flaky").size(), 4u);
}

TEST_F(URLSessionTransfers, DownloadTaskHandsOverItsFileForTheCompletion) {
  auto body = pattern(300 * 1024);
  server.answer("/caption.vtt", ok(body, "text/vtt"));
  std::promise<void> done;
  std::optional<std::string> path;
  std::string contents;
  session
      ->downloadTask(server.url("/caption.vtt"),
                     [&](auto file, auto response, auto error) {
                       EXPECT_FALSE(error);
                       EXPECT_EQ(response->statusCode, 200);
                       if (file) {
                         // The path is kept for the check after the completion, but the contents
                         // must be read here, while the file still exists.
                         path = file->path();
                         std::ifstream in(*path, std::ios::binary);
                         contents.assign(std::istreambuf_iterator<char>(in), {});
                       }
                       done.set_value();
                     })
      ->resume();
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ASSERT_TRUE(path);
  EXPECT_TRUE(contents == body);
  // Once the completion has returned the file is gone.
  std::promise<bool> exists;
  // The promise is fulfilled while the completion is still running, so looking from the test's
  // thread could come too early. An operation added to the delegate queue takes its turn behind
  // the completion.
  session->delegateQueue()->addOperation([&] { exists.set_value(std::filesystem::exists(*path)); });
  EXPECT_FALSE(exists.get_future().get());

  std::promise<Fetched> failed;
  auto configuration = URLSessionConfiguration::defaultConfiguration();
  // The injector belongs to the configuration, so it has to be in place before the session is made
  // from it.
  configuration.faultInjector = std::make_shared<URLFaultInjector>();
  configuration.faultInjector->inject("", NSURLErrorNotConnectedToInternet);
  URLSession::make(configuration)
      ->downloadTask(server.url("/caption.vtt"),
                     [&](auto file, auto response, auto error) {
                       // A failed download hands over no file, just the error whose code is
                       // checked below.
                       EXPECT_FALSE(file);
                       failed.set_value(Fetched{true, std::nullopt, response, error});
                     })
      ->resume();
  EXPECT_EQ(failed.get_future().get().code(), NSURLErrorNotConnectedToInternet);
}

// A caller on a serial queue (or inside another session's completion) may wait
// for a completion that runs on a different queue.
TEST_F(URLSessionTransfers, WaitingForACompletionInsideACallbackDoesNotDeadlock) {
  server.answer("/cert", ok("certificate"));
  server.answer("/licence", ok("licence"));
  auto keyQueue = DispatchQueue::make("key delegate");
  auto other = URLSession::make(URLSessionConfiguration::defaultConfiguration());
  std::promise<std::string> outcome;
  // Three queues take part: this block waits for the first session's completion, which itself
  // waits for the second session's. If both sessions ran completions on one serial queue, the
  // inner one could never start. The limits of 10, 15 and 20 seconds grow outwards, so the
  // innermost stuck wait reports first: "certificate+timeout" points to the licence task,
  // "timeout" to the certificate task.
  keyQueue->async([&] {
    DispatchSemaphore certDone(0);
    std::string cert;
    session
        ->dataTask(server.url("/cert"),
                   [&](auto body, auto, auto) {
                     cert = body ? stringFromData(*body) : "none";
                     // Inside this completion, wait for a task of another session.
                     DispatchSemaphore licenceDone(0);
                     other
                         ->dataTask(server.url("/licence"),
                                    [&](auto b, auto, auto) {
                                      // The string is written from several queues but needs no
                                      // lock: each writer signals after its write, and the next
                                      // one waits for that signal.
                                      cert += "+" + (b ? stringFromData(*b) : "none");
                                      licenceDone.signal();
                                    })
                         ->resume();
                     if (licenceDone.wait(10) != DispatchTimeoutResult::success) cert += "+timeout";
                     certDone.signal();
                   })
        ->resume();
    if (certDone.wait(15) != DispatchTimeoutResult::success) cert = "timeout";
    outcome.set_value(cert);
  });
  auto future = outcome.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(future.get(), "certificate+licence");
}

TEST_F(URLSessionTransfers, CompletionsRunOnTheGivenDelegateQueue) {
  server.answer("/a", ok("a"));
  auto queue = OperationQueue::make("delegate");
  auto s = URLSession::make(URLSessionConfiguration::defaultConfiguration(), queue);
  std::promise<bool> onQueue;
  s->dataTask(server.url("/a"), [&](auto, auto, auto) {
     // Asked inside the completion, since the current queue is that of the running operation.
     onQueue.set_value(OperationQueue::current() == queue);
   })->resume();
  EXPECT_TRUE(onQueue.get_future().get());
}

// Adds sessions that wait for a connection instead of failing at once. The injector is shared with
// the session's configuration, so a test can add or remove faults while a task is under way.
class WaitingForConnectivity : public URLSessionTransfers {
 protected:
  std::shared_ptr<URLSession> waitingSession(double resourceTimeout) {
    auto configuration = URLSessionConfiguration::defaultConfiguration();
    configuration.waitsForConnectivity = true;
    configuration.timeoutIntervalForResource = resourceTimeout;
    configuration.faultInjector = injector;
    return URLSession::make(configuration);
  }
  std::shared_ptr<URLFaultInjector> injector = std::make_shared<URLFaultInjector>();
};

TEST_F(WaitingForConnectivity, TaskGoesAheadWhenConnectivityReturns) {
  server.answer("/poster.jpg", ok("poster"));
  server.answer("/probe", ok("probe"));
  // The fault is tied to one URL, so the probe below gets through on the same session while the
  // poster waits.
  injector->inject(server.urlString("/poster.jpg"), NSURLErrorNotConnectedToInternet);
  auto s = waitingSession(30);
  std::promise<Fetched> promise;
  auto task = s->dataTask(server.url("/poster.jpg"), [&](auto body, auto response, auto error) {
    promise.set_value(Fetched{true, body, response, error});
  });
  task->resume();
  // A later request makes a full round trip; the waiting one has not failed meanwhile.
  ASSERT_FALSE(fetch(s, server.url("/probe")).error);
  auto future = promise.get_future();
  // A zero wait merely polls: a time-out here means that the completion has not run yet.
  EXPECT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_EQ(task->state(), URLSessionTask::State::running);

  injector->removeAll();
  // The 10 seconds stay below the session's resource limit of 30, so the task's own time-out
  // cannot be what ends this wait.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto result = future.get();
  EXPECT_FALSE(result.error);
  EXPECT_EQ(result.text(), "poster");
}

TEST_F(WaitingForConnectivity, TaskTimesOutAfterItsResourceTimeOut) {
  injector->inject("", NSURLErrorDataNotAllowed);
  auto started = std::chrono::steady_clock::now();
  auto result = fetch(waitingSession(0.4), server.url("/poster.jpg"));
  // The task reports the time-out, not the connectivity error that kept it waiting.
  EXPECT_EQ(result.code(), NSURLErrorTimedOut);
  // Allows 50 ms of slack below the limit of 0.4 s. A task that failed at once instead of waiting
  // would fall far short of it.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(350));
  EXPECT_EQ(server.journal().size(), 0u);
}

}  // namespace
