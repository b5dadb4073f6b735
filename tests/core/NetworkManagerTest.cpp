/*
 * Runs NetworkManager's certificate, caption and crash-log requests against a loopback server and
 * checks what comes back, what is cached, what is printed and what reaches analytics. The main
 * fixture starts the server and records printed lines, and its helpers turn the callback calls
 * into blocking ones through a promise and a future. Transport failures are injected by URL, or
 * come from a server that cuts the connection or holds a certificate of another authority. Several
 * tests compare session pointers to see when a request replaces the shared session. The
 * crash-upload fixture builds on the main one and points the analytics address at the same server.
 * Two tests without a fixture check the language header.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Telemetry/CrashInfo.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/Dispatch/OperationQueue.hpp"
#include "Platform/Foundation/Locale.hpp"
#include "Platform/Foundation/URLCache.hpp"
#include "Platform/Foundation/URLFaultInjector.hpp"
#include "Platform/Foundation/URLSession.hpp"
#include "Platform/Foundation/URLSessionConfiguration.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/support/TrackedErrors.hpp"

namespace {

using namespace std::chrono_literals;
using orvu::NetworkManager;
using orvu::OrvuError;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackServer;
using CachePolicy = platform::URLRequest::CachePolicy;

// Upper limit for waiting on a completion or a printed line. The waits end as soon as the event
// arrives, so a passing test does not spend this time.
constexpr auto kBound = 10s;

// Sets the status and the body and leaves the other fields at their defaults. A test that needs
// more changes the returned value, as the cut-connection test does with closeConnection.
LoopbackAnswer reply(int status, std::string body) {
  LoopbackAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

// The server, the recorded lines and their lock belong to the fixture object, and gtest makes a
// new one per test, so no answers or lines carry over. NetworkManager::shared(), the log sink and
// the fault injector are reached through static calls and outlive the fixture, so a test that
// changes them has to think of the next one.
class NetworkManagerTest : public testsupport::TempHomeTest {
 protected:
  void SetUp() override {
    // Has to come before the first request: a server whose certificate comes from another
    // authority makes the request fail, as a test further down shows.
    LoopbackServer::trustTestCA();
    // A failed start ends SetUp here, and gtest then skips the test body.
    ASSERT_TRUE(server.start());
    testsupport::openAnalyticsEvents();
    // Lines can be printed on the session's queue while the test thread reads them, hence the
    // lock. Each view is copied into a string of its own, since it need not stay valid after the
    // call.
    orvu::LogOutput::setSink([this](std::string_view line) {
      std::lock_guard lock(linesMutex);
      lines.emplace_back(line);
    });
  }
  // The sink captures this fixture, so it has to be taken out before the members it writes to are
  // destroyed.
  void TearDown() override { orvu::LogOutput::setSink(nullptr); }

  // Hands out a copy made under the lock, so callers can loop over it while further lines arrive.
  std::vector<std::string> printed() {
    std::lock_guard lock(linesMutex);
    return lines;
  }
  // Scans the whole record again on each round, so a line printed before the call counts as well.
  // Gives false once kBound has passed without a match.
  bool waitForLine(const std::string& prefix) {
    auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& line : printed()) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a starts-with test.
        if (line.rfind(prefix, 0) == 0) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }

  // The tests expect one side to be filled: data for a 2xx answer, even an empty one, and an error
  // otherwise.
  struct CertificateOutcome {
    std::optional<platform::Data> data;
    std::optional<OrvuError> error;
  };
  // The completion writes to a promise on this stack frame, so the function must not return before
  // it has run; get() sees to that by blocking until the value is set.
  CertificateOutcome requestCertificate(const platform::URL& url) {
    std::promise<CertificateOutcome> promise;
    NetworkManager::shared()->requestCertificate(
        url, [&](std::optional<platform::Data> data, std::optional<OrvuError> error) {
          promise.set_value({std::move(data), std::move(error)});
        });
    auto future = promise.get_future();
    EXPECT_EQ(future.wait_for(kBound), std::future_status::ready);
    return future.get();
  }

  // Gives nullopt when no completion comes within kBound, since a failed caption download never
  // calls it. Callers therefore have to check the value before they go on.
  std::optional<platform::URL> downloadCaption(const platform::URL& from, const platform::URL& to) {
    std::promise<platform::URL> promise;
    NetworkManager::shared()->downloadCaptionFile(
        from, to, [&](const platform::URL& stored) { promise.set_value(stored); });
    auto future = promise.get_future();
    if (future.wait_for(kBound) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  // The bool is the upload's own verdict: true for a 2xx status, false for a refusing status, a
  // transport failure or a list that cannot be encoded.
  bool sendCrashLogs(const std::vector<orvu::CrashInfo>& logs) {
    std::promise<bool> promise;
    NetworkManager::shared()->sendCrashLogs(logs, [&](bool ok) { promise.set_value(ok); });
    auto future = promise.get_future();
    EXPECT_EQ(future.wait_for(kBound), std::future_status::ready);
    return future.get();
  }

  // Makes the directory first, because a caption download does not create the folder of its
  // target: a missing one ends in a write error, as the test for such a target shows.
  platform::URL cachesFile(const std::string& name) const {
    auto caches = home.path() / "Library" / "Caches";
    std::filesystem::create_directories(caches);
    return platform::URL::fileURLWithPath((caches / name).string());
  }

  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an
  // empty string, so a check that a file is absent needs exists() instead.
  static std::string readFile(const platform::URL& url) {
    std::ifstream in(url.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  LoopbackServer server;
  // Guards lines, which the sink fills and printed() copies.
  std::mutex linesMutex;
  std::vector<std::string> lines;
};

TEST_F(NetworkManagerTest, FirstUseMakesTheCacheAndTheDefaultSession) {
  auto manager = NetworkManager::shared();
  auto session = manager->session();
  const auto& settings = session->configuration();
  // Caption requests use these same three settings, so a caption request made first finds a
  // matching session and leaves it in place.
  EXPECT_EQ(settings.timeoutIntervalForResource, 30);
  EXPECT_TRUE(settings.waitsForConnectivity);
  EXPECT_EQ(settings.requestCachePolicy, CachePolicy::reloadRevalidatingCacheData);
  EXPECT_EQ(settings.urlCache, manager->cache());
  // Capacities are in bytes: 20,971,520 in memory and 104,857,600 on disk.
  EXPECT_EQ(manager->cache()->memoryCapacity(), 20u * 1024 * 1024);
  EXPECT_EQ(manager->cache()->diskCapacity(), 100u * 1024 * 1024);
  ASSERT_TRUE(manager->cache()->directoryPath().has_value());
  // Looks for the directory name inside the path, because the part before it depends on the
  // temporary home.
  EXPECT_NE(manager->cache()->directoryPath()->find(NetworkManager::kCacheDirectoryName),
            std::string::npos);
}

// The twelve listed statuses take the codes 3300 to 3311 in ascending order, so 429, the seventh,
// gives 3306. A status outside the list keeps its own number as the code and gets the general
// message, as 418 does. The 302 is an error too, as reply() gives it no redirect target.
TEST_F(NetworkManagerTest, CertificateAnswersMapToTheirCasesWithoutAnalyticsReports) {
  struct Case {
    int status;
    std::int64_t code;
    std::optional<std::string> message;  // checked when given
  };
  const Case cases[] = {
      {400, 3300, {}},
      {401, 3301, {}},
      {403, 3302, {}},
      {404, 3303, {}},
      {405, 3304, {}},
      {408, 3305, {}},
      {429, 3306, {}},
      {500, 3307, {}},
      {501, 3308, {}},
      {502, 3309, {}},
      {503, 3310, {}},
      {504, 3311, {}},
      {418, 418, "Certificate Request Failed"},
      {302, 302, "Certificate Request Failed"},
  };
  for (const auto& c : cases) {
    // Each round puts a new answer on the same path. Certificate requests prefer cached data, so
    // an error answer that had been cached would come back in the next round with the wrong code.
    server.answer("/cert", reply(c.status, "body"));
    auto outcome = requestCertificate(server.url("/cert"));
    SCOPED_TRACE(c.status);
    EXPECT_FALSE(outcome.data.has_value());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code, c.code);
    if (c.message) {
      EXPECT_EQ(outcome.error->message, *c.message);
    }
  }
  // An HTTP status is still an answer from the server; transport failures are the ones that get
  // reported, as a later test checks.
  EXPECT_TRUE(testsupport::trackedErrors().empty());
}

TEST_F(NetworkManagerTest, CertificateBodyOfA2xxAnswerIsPassedAsItIs) {
  // The explicit length keeps the zero byte and what follows it; without it the string would end
  // after the first byte.
  server.answer("/cert", reply(200, std::string("\x01\x00\xff", 3)));
  auto outcome = requestCertificate(server.url("/cert"));
  EXPECT_EQ(outcome.data, (platform::Data{0x01, 0x00, 0xff}));
  EXPECT_FALSE(outcome.error.has_value());

  server.answer("/empty", reply(204, ""));
  outcome = requestCertificate(server.url("/empty"));
  // An empty body is still data: the optional must hold an empty value, and an empty optional
  // would not compare equal to it.
  EXPECT_EQ(outcome.data, platform::Data{});
  EXPECT_FALSE(outcome.error.has_value());
}

// Certificate requests have a mapping of their own: -1009 gives 3313 here, while an OrvuError
// built directly from the platform error gives 3113. A code outside this mapping, such as -1202,
// stays as it is.
TEST_F(NetworkManagerTest, CertificateTransportFailuresMapAndReachAnalytics) {
  struct Case {
    int urlError;
    std::int64_t code;
  };
  const Case cases[] = {
      {-1001, 3312}, {-1009, 3313}, {-1005, 3314}, {-1020, 3315}, {-1011, 3316}, {-1202, -1202},
  };
  auto faults = platform::URLFaultInjector::shared();
  for (const auto& c : cases) {
    faults->inject(server.urlString("/cert"), c.urlError);
    auto outcome = requestCertificate(server.url("/cert"));
    SCOPED_TRACE(c.urlError);
    EXPECT_FALSE(outcome.data.has_value());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->code, c.code);
  }
  // The injector is shared by the whole process, so faults left in place would reach later
  // requests to the same address.
  faults->removeAll();

  // The reports are compared in request order and carry the mapped code, so the first entry is
  // 3312 and not -1001.
  std::vector<std::pair<long, bool>> expected;
  for (const auto& c : cases) expected.emplace_back(c.code, false);
  EXPECT_EQ(testsupport::trackedErrors(), expected);
  // An injected fault takes the place of the network exchange, so the server has seen none of
  // these requests.
  EXPECT_EQ(server.requestCount("/cert"), 0u);
}

// Here the failure comes from a real handshake and not from the injector. The exact code is left
// open; the test asks for the fixed prefix and, through the size check, for some description after
// it.
TEST_F(NetworkManagerTest, CertificateFailureWithAnUnknownCodeKeepsItsDescription) {
  LoopbackServer untrusted(LoopbackServer::Trust::otherCA);
  ASSERT_TRUE(untrusted.start());
  auto outcome = requestCertificate(untrusted.url("/cert"));
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->message.rfind("Certificate Request Failed with message - ", 0), 0u);
  EXPECT_GT(outcome.error->message.size(),
            std::string("Certificate Request Failed with message - ").size());
  EXPECT_NE(outcome.error->code, 3317);
}

TEST_F(NetworkManagerTest, RequestFamiliesSwitchTheSharedSessionOnlyWhenSettingsDiffer) {
  server.answer("/c.vtt", reply(200, "WEBVTT"));
  server.answer("/cert", reply(200, "cert"));
  auto manager = NetworkManager::shared();
  auto target = cachesFile("c.vtt");

  // Both downloads ask for the same settings, so the second must find the session of the first
  // still in place.
  ASSERT_TRUE(downloadCaption(server.url("/c.vtt"), target));
  auto first = manager->session();
  ASSERT_TRUE(downloadCaption(server.url("/c.vtt"), target));
  EXPECT_EQ(manager->session(), first);

  // The result is not looked at; the call is made for its effect on the shared session.
  requestCertificate(server.url("/cert"));
  auto certificateSession = manager->session();
  EXPECT_NE(certificateSession, first);
  EXPECT_FALSE(certificateSession->configuration().waitsForConnectivity);
  EXPECT_EQ(certificateSession->configuration().requestCachePolicy,
            CachePolicy::returnCacheDataElseLoad);
  // The new session is given the manager's one cache, so a switch does not lose stored responses.
  EXPECT_EQ(certificateSession->configuration().urlCache, manager->cache());

  requestCertificate(server.url("/cert"));
  EXPECT_EQ(manager->session(), certificateSession);

  // Going back to captions switches again. The check is that the settings are back; whether the
  // session is the very object from the start is not asked.
  ASSERT_TRUE(downloadCaption(server.url("/c.vtt"), target));
  auto back = manager->session();
  EXPECT_NE(back, certificateSession);
  EXPECT_TRUE(back->configuration().waitsForConnectivity);
  EXPECT_EQ(back->configuration().requestCachePolicy, CachePolicy::reloadRevalidatingCacheData);
  EXPECT_EQ(back->configuration().timeoutIntervalForResource, 30);
}

// Settings equal to the current ones leave the session alone, and one difference is enough to
// replace it: 45 instead of 30 seconds, with the other two arguments unchanged.
TEST_F(NetworkManagerTest, ConfigureSessionKeepsAMatchingSession) {
  auto manager = NetworkManager::shared();
  auto session = manager->session();
  manager->configureSession(30, true, CachePolicy::reloadRevalidatingCacheData);
  EXPECT_EQ(manager->session(), session);
  manager->configureSession(45, true, CachePolicy::reloadRevalidatingCacheData);
  EXPECT_NE(manager->session(), session);
  EXPECT_EQ(manager->session()->configuration().timeoutIntervalForResource, 45);
}

// A caption's parse runs in its completion; were the sessions' queues
// separate, an old session's completion could read a file that a new
// session's download is replacing.
TEST_F(NetworkManagerTest, CompletionsOfEverySessionRunOnOneSerialQueue) {
  server.answer("/c.vtt", reply(200, "WEBVTT"));
  server.answer("/cert", reply(200, "cert"));
  auto manager = NetworkManager::shared();
  using Queue = std::shared_ptr<platform::OperationQueue>;
  // current() is asked inside the completion, because its answer depends on the code that is
  // running at that moment.
  auto caption = [&] {
    std::promise<Queue> promise;
    manager->downloadCaptionFile(server.url("/c.vtt"), cachesFile("c.vtt"), [&](const auto&) {
      promise.set_value(platform::OperationQueue::current());
    });
    auto future = promise.get_future();
    EXPECT_EQ(future.wait_for(kBound), std::future_status::ready);
    return future.get();
  };
  auto certificate = [&] {
    std::promise<Queue> promise;
    manager->requestCertificate(server.url("/cert"), [&](auto, auto) {
      promise.set_value(platform::OperationQueue::current());
    });
    auto future = promise.get_future();
    EXPECT_EQ(future.wait_for(kBound), std::future_status::ready);
    return future.get();
  };

  // Caption, certificate, caption: the family changes twice, so the completions belong to
  // different sessions.
  auto first = caption();
  auto firstSession = manager->session();
  auto second = certificate();
  // Without a real switch in between, equal queues would prove nothing.
  ASSERT_NE(manager->session(), firstSession);
  auto third = caption();
  // Three null queues would also compare equal, so the first has to be a real one.
  ASSERT_TRUE(first);
  EXPECT_EQ(second, first);
  EXPECT_EQ(third, first);
  EXPECT_EQ(first->maxConcurrentOperationCount(), 1);
}

// Four threads ask for certificates and four for captions, so requests with different settings
// compete for the shared session. Reaching eight completions shows that a request survives the
// replacement of the session it started on.
TEST_F(NetworkManagerTest, SessionSwitchesFromManyThreadsAreSafe) {
  server.answer("/c.vtt", reply(200, "WEBVTT"));
  server.answer("/cert", reply(200, "cert"));
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop changes it while the threads run. It also
    // gives each download a file of its own: c0, c2, c4 and c6.
    threads.emplace_back([&, i] {
      auto manager = NetworkManager::shared();
      if (i % 2) {
        manager->requestCertificate(server.url("/cert"), [&](auto, auto) { ++done; });
      } else {
        manager->downloadCaptionFile(server.url("/c.vtt"),
                                     cachesFile("c" + std::to_string(i) + ".vtt"),
                                     [&](const platform::URL&) { ++done; });
      }
    });
  }
  // A joined thread has only started its request, so the completions still have to be waited for
  // below. They write to done by reference, which has to stay alive until then.
  for (auto& thread : threads) thread.join();
  auto deadline = std::chrono::steady_clock::now() + kBound;
  while (done < 8 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(done, 8);
}

TEST_F(NetworkManagerTest, CaptionOf2xxIsCachedAndStoredAndReplacesTheTarget) {
  server.answer("/en/subs.vtt", reply(200, "WEBVTT new"));
  auto target = cachesFile("subs.vtt");
  {
    // The inner scope closes the stream, so the old text is on disk before the download replaces
    // it.
    std::ofstream old(target.path());
    old << "old captions";
  }
  auto stored = downloadCaption(server.url("/en/subs.vtt"), target);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->path(), target.path());
  EXPECT_EQ(readFile(target), "WEBVTT new");

  // A fresh request for the same address, with a policy and time-out chosen here, has to find the
  // stored entry.
  platform::URLRequest request(server.url("/en/subs.vtt"), CachePolicy::useProtocolCachePolicy, 60);
  auto cached = NetworkManager::shared()->cache()->cachedResponse(request);
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(std::string(cached->data.begin(), cached->data.end()), "WEBVTT new");
  // The whole record is compared, character by character, so the printed text must keep its quotes
  // and its spelling, and no other line may appear.
  EXPECT_EQ(printed(), std::vector<std::string>{"\"File written to cache directrory\""});

  // Already cached: not written again, the file is still replaced.
  auto again = downloadCaption(server.url("/en/subs.vtt"), target);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(printed().size(), 1u);
  // Nothing is left beside the target.
  std::size_t files = 0;
  // Looks at this directory only, without going down into it, and counts regular files, so
  // subdirectories add nothing to the sum.
  for (auto& entry : std::filesystem::directory_iterator(home.path() / "Library" / "Caches")) {
    files += entry.is_regular_file();
  }
  EXPECT_EQ(files, 1u);
}

// The status decides about caching and the log line alone: a 404 body still lands in the target
// file and the completion still runs, so a caller cannot take the completion as proof of real
// captions.
TEST_F(NetworkManagerTest, CaptionErrorPageIsPlacedAndReportedButNotCached) {
  server.answer("/missing.vtt", reply(404, "not found page"));
  auto target = cachesFile("missing.vtt");
  auto stored = downloadCaption(server.url("/missing.vtt"), target);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(readFile(target), "not found page");
  platform::URLRequest request(server.url("/missing.vtt"), CachePolicy::useProtocolCachePolicy, 60);
  EXPECT_FALSE(NetworkManager::shared()->cache()->cachedResponse(request).has_value());
  EXPECT_TRUE(printed().empty());
}

TEST_F(NetworkManagerTest, CaptionTransportFailureIsPrintedAndNeverCompletes) {
  auto cut = reply(200, std::string(4096, 'x'));
  // Makes the server close the connection on this answer, which the session reports as -1005.
  cut.closeConnection = true;
  server.answer("/cut.vtt", cut);
  bool completed = false;
  NetworkManager::shared()->downloadCaptionFile(server.url("/cut.vtt"), cachesFile("cut.vtt"),
                                                [&](const platform::URL&) { completed = true; });
  // Has to be waited for first: until the failure has been printed, an unset flag could just mean
  // that the request is still running.
  ASSERT_TRUE(waitForLine("\"Caption Download error\" Error Domain=NSURLErrorDomain Code=-1005"));
  // The session's queue has run the whole completion by now.
  NetworkManager::shared()->session()->delegateQueue()->waitUntilAllOperationsAreFinished();
  EXPECT_FALSE(completed);
  // Nothing may appear at the target after a failed transfer, not even the part that arrived.
  EXPECT_FALSE(std::filesystem::exists(cachesFile("cut.vtt").path()));
}

TEST_F(NetworkManagerTest, CaptionTargetThatCannotBeWrittenIsPrintedAndNeverCompletes) {
  server.answer("/c.vtt", reply(200, "WEBVTT"));
  // The parent folder is left out on purpose, so the download itself succeeds and the step that
  // puts the file in place fails.
  auto target = platform::URL::fileURLWithPath((home.path() / "no-such-dir" / "c.vtt").string());
  bool completed = false;
  NetworkManager::shared()->downloadCaptionFile(server.url("/c.vtt"), target,
                                                [&](const platform::URL&) { completed = true; });
  ASSERT_TRUE(waitForLine("\"File write error\""));
  auto lines = printed();
  // The line has to name the target as well as the error, so a reader of the log can tell which
  // file is meant.
  EXPECT_NE(lines.back().find("\"to target url\" " + target.absoluteString()), std::string::npos);
  EXPECT_FALSE(completed);
}

// Adds the analytics address and the log level to the base fixture. Both are static settings that
// outlive a test, and setting them for each test also undoes the unusable address that one test
// puts in.
class CrashUploadTest : public NetworkManagerTest {
 protected:
  void SetUp() override {
    // Comes first because the address below is taken from the running server.
    NetworkManagerTest::SetUp();
    NetworkManager::setAnalyticsBaseAddress(server.origin());
    orvu::Lumeno::setLogLevel(orvu::Lumeno::LogLevel::info);
  }

  // The reason is the one field that varies. It tells records apart in the sent body and can carry
  // bytes that cannot be encoded.
  static orvu::CrashInfo record(std::string reason) {
    orvu::CrashInfo info;
    info.type = orvu::CrashInfo::CrashType::exception;
    info.name = "NSInvalidArgumentException";
    info.reason = std::move(reason);
    info.callStack = "OrvuFramework frame";
    return info;
  }
};

TEST_F(CrashUploadTest, AcceptedUploadSendsTheRecordsAsOneJsonArray) {
  server.answer("/api/crash/log", reply(204, ""));
  EXPECT_TRUE(sendCrashLogs({record("a"), record("b")}));
  auto requests = server.requests("/api/crash/log");
  // Two records travel in one request, and their order in the array is that of the list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  auto body = nlohmann::json::parse(requests[0].body);
  ASSERT_TRUE(body.is_array());
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[1]["reason"], "b");
  // The crash type goes out as a number; the exception type set in record() is sent as 2.
  EXPECT_EQ(body[0]["crashType"], 2);
  auto logged = printed();
  ASSERT_FALSE(logged.empty());
  // Compared with the raw body and not with parsed JSON, so the logged text must be exactly what
  // was sent.
  EXPECT_EQ(logged[0],
            "[orvu] ======== Tallyo ======== Crash Logging API JSON - " + requests[0].body);
}

// An empty list is not a shortcut: one request still goes out, and the server's status still
// decides the result.
TEST_F(CrashUploadTest, EmptyListIsSentAsAnEmptyArray) {
  server.answer("/api/crash/log", reply(200, "{}"));
  EXPECT_TRUE(sendCrashLogs({}));
  ASSERT_EQ(server.requestCount("/api/crash/log"), 1u);
  EXPECT_EQ(server.requests("/api/crash/log")[0].body, "[]");
}

// The reply is never read: a long one stops being read at its bound, and
// its status still decides.
TEST_F(CrashUploadTest, AnAcceptingReplyPastItsBoundIsStillAnAcceptance) {
  // Sixteen times the reply's bound: past it, and light enough for the test
  // service to answer at once on a loaded machine.
  server.answer("/api/crash/log", reply(200, std::string(1024 * 1024, ' ')));
  EXPECT_TRUE(sendCrashLogs({record("a")}));
  // Same length, other status: 1,048,576 bytes is sixteen times a bound of 65,536, and the result
  // must follow the 500 and not the shortened read.
  server.answer("/api/crash/log", reply(500, std::string(1024 * 1024, ' ')));
  EXPECT_FALSE(sendCrashLogs({record("a")}));
  EXPECT_EQ(printed().back(),
            "[orvu] ======== Tallyo ======== Crash Logging API - HTTP Status code: 500");
}

TEST_F(CrashUploadTest, ServerErrorLogsTheStatusAndReportsFalse) {
  server.answer("/api/crash/log", reply(500, "oops"));
  EXPECT_FALSE(sendCrashLogs({record("a")}));
  // The JSON text is logged before the request, so the status is looked for in the last line.
  EXPECT_EQ(printed().back(),
            "[orvu] ======== Tallyo ======== Crash Logging API - HTTP Status code: 500");
}

TEST_F(CrashUploadTest, TransportFailureIsPrintedAndReportsFalse) {
  platform::URLFaultInjector::shared()->inject(server.urlString("/api/crash/log"), -1004);
  EXPECT_FALSE(sendCrashLogs({record("a")}));
  // Cleared before the checks, so that a failing check cannot leave the fault behind for later
  // uploads.
  platform::URLFaultInjector::shared()->removeAll();
  EXPECT_EQ(printed().back().rfind(
                "\"======== Tallyo ======== Crash Logging API Failed with error - \" Error "
                "Domain=NSURLErrorDomain Code=-1004",
                0),
            0u);
}

// One record with bytes that are not valid UTF-8 holds back the whole list, the good record
// included. The only line printed is the error, so the JSON line of a normal upload does not
// appear.
TEST_F(CrashUploadTest, UnencodableListIsNotSentAndReportsFalse) {
  server.answer("/api/crash/log", reply(200, ""));
  EXPECT_FALSE(sendCrashLogs({record("fine"), record("bad \xff\xfe bytes")}));
  EXPECT_EQ(server.requestCount("/api/crash/log"), 0u);
  auto logged = printed();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].rfind(
                "[orvu] Function: sendCrashLogs(_:completion:), file: NetworkManager, error ", 0),
            0u);
}

// Other failures report false, but here the completion is not called at all. The test therefore
// calls the manager directly, as the blocking helper would wait for an answer that does not come.
TEST_F(CrashUploadTest, UnusableAddressSendsNothingAndNeverCompletes) {
  NetworkManager::setAnalyticsBaseAddress("not a url");
  bool completed = false;
  NetworkManager::shared()->sendCrashLogs({record("a")}, [&](bool) { completed = true; });
  EXPECT_FALSE(completed);
  EXPECT_EQ(server.journal().size(), 0u);
}

// The languages are joined by a comma with no space, in order of preference.
TEST(PreferredLanguagesHeaderTest, JoinsTheLanguagesInOrder) {
  platform::Locale::setPreferredLanguages(std::vector<std::string>{"en-GB", "de-DE"});
  EXPECT_EQ(orvu::preferredLanguagesHeader(), "en-GB,de-DE");
  // Computed once.
  platform::Locale::setPreferredLanguages(std::vector<std::string>{"fr-FR"});
  EXPECT_EQ(orvu::preferredLanguagesHeader(), "en-GB,de-DE");
}

// Needs a process in which the header has not been computed yet, since the first result is kept.
TEST(PreferredLanguagesHeaderTest, SingleLanguageStandsAlone) {
  platform::Locale::setPreferredLanguages(std::vector<std::string>{"fr-FR"});
  EXPECT_EQ(orvu::preferredLanguagesHeader(), "fr-FR");
}

}  // namespace
