/*
 * Checks the URL cache both through sessions that talk to a loopback server and directly on cache
 * objects. In the session tests, request counts and If-None-Match headers show whether the cache
 * or the network answered. The fixture's versioned route builds body and ETag from one number, so
 * raising it between two fetches tells a stored answer from a new one. Disk tests open a second
 * cache on the same temporary directory to read what was really written.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "Platform/Foundation/URLCache.hpp"
#include "Platform/Foundation/URLSession.hpp"
#include "tests/network/Fetch.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/ManualClock.hpp"

using namespace networktest;
using testsupport::LoopbackAnswer;
using testsupport::LoopbackServer;
using Policy = URLRequest::CachePolicy;

namespace {

// A temporary directory for one test's disk cache.
struct TempDirectory {
  TempDirectory() {
    // mkdtemp rewrites the six X's in the string's own buffer, so the pattern has to be mutable.
    // On failure the path stays empty, which the destructor takes as nothing to remove.
    std::string pattern = (std::filesystem::temp_directory_path() / "urlcache-XXXXXX").string();
    path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDirectory() {
    // With an error_code a filesystem failure is reported, not thrown: an exception leaving a
    // destructor would end the process.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  URL url() const { return URL::fileURLWithPath(path, true); }
  std::string path;
};

// The body has exactly size bytes, so a test can work out what fits a given capacity; headers come
// on top of that.
CachedURLResponse entry(const URL& url, std::size_t size) {
  return CachedURLResponse{HTTPURLResponse(url, 200), Data(size, 'x')};
}

// The text must parse as a URL, since the result is dereferenced without a check.
URLRequest get(const std::string& text) {
  return URLRequest(*URL::string(text));
}

class URLCachePolicies : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopbackServer::trustTestCA();
    ASSERT_TRUE(server.start());
  }

  // Sessions made here use the fixture's one cache, so what one stores another may serve.
  std::shared_ptr<URLSession> sessionWith(Policy policy) {
    auto configuration = URLSessionConfiguration::defaultConfiguration();
    configuration.urlCache = cache;
    configuration.requestCachePolicy = policy;
    return URLSession::make(configuration);
  }

  // Answers "v<n>" with an ETag, or 304 when the client already has the current one.
  void serveVersioned(const std::string& path,
                      std::vector<std::pair<std::string, std::string>> extra = {}) {
    // The handler runs after this call has returned, so extra is captured by value. The version is
    // read at each request, which lets a test change the next answer without a new route.
    server.route(path, [this, extra](const testsupport::LoopbackRequest& r) {
      LoopbackAnswer a;
      auto tag = "\"" + std::to_string(version) + "\"";
      if (r.header("If-None-Match") == tag) {
        a.status = 304;
        return a;
      }
      a.body = "v" + std::to_string(version);
      a.headers = extra;
      a.headers.emplace_back("ETag", tag);
      return a;
    });
  }

  LoopbackServer server;
  // 20 << 20 is 20 MiB of memory, far more than these tests store, so nothing is dropped for lack
  // of room. The disk capacity is zero.
  std::shared_ptr<URLCache> cache = std::make_shared<URLCache>(20 << 20, 0);
  // Atomic, so that a handler on another thread may read it while the test raises it.
  std::atomic<int> version{1};
};

// A second trip to the server would have returned v2, and a revalidation would have counted as a
// request. Reading v1 with a count of 1 rules out both.
TEST_F(URLCachePolicies, ReturnCacheDataElseLoadServesARepeatedGetWithoutAsking) {
  serveVersioned("/cert");
  auto session = sessionWith(Policy::returnCacheDataElseLoad);
  auto first = fetch(session, server.url("/cert"));
  version = 2;
  auto second = fetch(session, server.url("/cert"));
  EXPECT_EQ(first.text(), "v1");
  EXPECT_EQ(second.text(), "v1");
  EXPECT_EQ(second.status(), 200);
  EXPECT_FALSE(second.error);
  EXPECT_EQ(server.requestCount("/cert"), 1u);
}

// Three fetches make three requests. The first has no tag to send. The second sends "1", gets a
// 304, and the caller still sees the stored v1 with status 200. By the third the version is 2, so
// the old tag no longer matches and the new body arrives.
TEST_F(URLCachePolicies, ReloadRevalidatingAsksAgainAndServesTheStoredBodyOn304) {
  serveVersioned("/captions/en.vtt");
  auto session = sessionWith(Policy::reloadRevalidatingCacheData);
  EXPECT_EQ(fetch(session, server.url("/captions/en.vtt")).text(), "v1");
  auto unchanged = fetch(session, server.url("/captions/en.vtt"));
  EXPECT_EQ(unchanged.text(), "v1");
  EXPECT_EQ(unchanged.status(), 200);
  version = 2;
  EXPECT_EQ(fetch(session, server.url("/captions/en.vtt")).text(), "v2");

  auto seen = server.requests("/captions/en.vtt");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].header("If-None-Match"));
  EXPECT_EQ(seen[1].header("If-None-Match"), "\"1\"");
  EXPECT_EQ(seen[1].headerCount("If-None-Match"), 1u);
}

// The session's own policy would ask the server each time. The first override reads v1 without a
// request; the second fetches v2 and must not offer the stored tag, as a 304 would lead back to
// the cache. That leaves two requests: the initial fetch and the ignoring one.
TEST_F(URLCachePolicies, RequestPolicyWinsOverTheSessionsAndIgnoringSkipsTheCache) {
  serveVersioned("/a");
  auto session = sessionWith(Policy::reloadRevalidatingCacheData);
  fetch(session, server.url("/a"));
  version = 2;
  URLRequest fromCache(server.url("/a"), Policy::returnCacheDataElseLoad);
  EXPECT_EQ(fetch(session, fromCache).text(), "v1");
  URLRequest ignoring(server.url("/a"), Policy::reloadIgnoringLocalCacheData);
  EXPECT_EQ(fetch(session, ignoring).text(), "v2");
  EXPECT_FALSE(server.requests("/a").back().header("If-None-Match"));
  EXPECT_EQ(server.requestCount("/a"), 2u);
}

TEST_F(URLCachePolicies, ProtocolPolicyServesWhileFreshThenRevalidates) {
  testsupport::ManualClock clock;
  serveVersioned("/poster.jpg", {{"Cache-Control", "public, max-age=60"}});
  LoopbackAnswer noStore;
  noStore.body = "secret";
  noStore.headers = {{"Cache-Control", "no-store"}};
  server.answer("/private", noStore);
  auto session = sessionWith(Policy::useProtocolCachePolicy);

  fetch(session, server.url("/poster.jpg"));
  fetch(session, server.url("/poster.jpg"));
  EXPECT_EQ(server.requestCount("/poster.jpg"), 1u);
  // One second past max-age=60 the entry is stale but not lost: its tag goes out with the next
  // request, and as the version is still 1 the 304 lets the stored body be served.
  clock.advance(61);
  EXPECT_EQ(fetch(session, server.url("/poster.jpg")).text(), "v1");
  EXPECT_EQ(server.requestCount("/poster.jpg"), 2u);
  EXPECT_EQ(server.requests("/poster.jpg").back().header("If-None-Match"), "\"1\"");

  // The answer is delivered as usual, but no-store must keep it out of the cache.
  fetch(session, server.url("/private"));
  EXPECT_FALSE(cache->cachedResponse(URLRequest(server.url("/private"))));
}

// Four bodies of 800 bytes make 3200, over the 3000 allowed, so the oldest has to go while the
// newest stays.
TEST(URLCache, MemoryTierDropsTheOldestPastItsCapacity) {
  URLCache cache(3000, 0);
  for (int i = 0; i < 4; ++i) {
    auto request = get("https://h/" + std::to_string(i));
    cache.storeCachedResponse(entry(request.url, 800), request);
  }
  EXPECT_LE(cache.currentMemoryUsage(), 3000u);
  EXPECT_FALSE(cache.cachedResponse(get("https://h/0")));
  EXPECT_TRUE(cache.cachedResponse(get("https://h/3")));
  // A fragment is not part of what identifies an entry, so this finds the one stored without it.
  EXPECT_EQ(cache.cachedResponse(get("https://h/3#frag"))->data.size(), 800u);

  // Too large for the tier, and requests other than GET, are not kept.
  cache.storeCachedResponse(entry(*URL::string("https://h/big"), 4000), get("https://h/big"));
  EXPECT_FALSE(cache.cachedResponse(get("https://h/big")));
  auto post = get("https://h/post");
  post.httpMethod = "POST";
  cache.storeCachedResponse(entry(post.url, 10), post);
  EXPECT_FALSE(cache.cachedResponse(post));

  cache.removeAllCachedResponses();
  EXPECT_EQ(cache.currentMemoryUsage(), 0u);
  EXPECT_FALSE(cache.cachedResponse(get("https://h/3")));
}

TEST(URLCache, DiskTierKeepsEntriesAcrossInstancesWithinItsCapacity) {
  TempDirectory dir;
  ASSERT_FALSE(dir.path.empty());
  {
    // With no memory capacity the disk is the only place an entry can live. The scope ends this
    // instance before the next one opens the directory, so nothing read later can come from it.
    URLCache cache(0, 3000, dir.url());
    for (int i = 0; i < 4; ++i) {
      auto request = get("https://h/" + std::to_string(i));
      auto value = entry(request.url, 800);
      value.response.headers.setValue("text/vtt", "Content-Type");
      cache.storeCachedResponse(value, request);
    }
    EXPECT_LE(cache.currentDiskUsage(), 3000u);
    EXPECT_EQ(cache.currentMemoryUsage(), 0u);
  }
  // What a write cut short by a process's end leaves is swept on opening.
  const auto interrupted = std::filesystem::path(dir.path) / "0123abcd.cache.tmp";
  std::ofstream(interrupted) << "orvu-url-cache-1\n";
  URLCache reopened(0, 3000, dir.url());
  EXPECT_FALSE(std::filesystem::exists(interrupted));
  EXPECT_FALSE(reopened.cachedResponse(get("https://h/0")));
  auto kept = reopened.cachedResponse(get("https://h/3"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->data, Data(800, 'x'));
  EXPECT_EQ(kept->response.statusCode, 200);
  EXPECT_EQ(kept->response.mimeType(), "text/vtt");

  // A damaged file reads as nothing, and a smaller cache trims what it finds.
  for (const auto& file : std::filesystem::directory_iterator(dir.path)) {
    // Any one file will do, so the loop stops after the first.
    std::filesystem::resize_file(file.path(), 5);
    break;
  }
  // No more than one 800-byte body fits into 1000 bytes.
  URLCache small(0, 1000, dir.url());
  EXPECT_LE(small.currentDiskUsage(), 1000u);
  // The smaller cache may have deleted files that this one still counts. Clearing must end at zero
  // usage and an empty directory all the same.
  reopened.removeAllCachedResponses();
  EXPECT_EQ(reopened.currentDiskUsage(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

// A session's answer reaches the disk after its delivery: whatever happens
// to the entry meanwhile decides what that write may still do.
TEST(URLCache, TheDiskWriteAfterDeliveryNeverRevivesOrOvertakes) {
  const auto request = get("https://h/master.m3u8");
  const HTTPURLResponse response(request.url, 200);
  const Data fresh(100, 'n');
  struct Case {
    const char* what;
    std::size_t memoryCapacity;
    // Stores a 3-byte answer first, so that an older one is on disk when the new one comes.
    bool olderOnDisk;
    std::function<void(URLCache&)> meanwhile;
    // What storeInMemoryBeforeDelivery must return: true when the disk write is left for after the
    // delivery, false when it is done at once.
    bool writeWaits;
    std::optional<Data> onDisk;  // what a reopened cache reads
  };
  const Case cases[] = {
      {"nothing", 4096, false, [](URLCache&) {}, true, fresh},
      {"removed", 4096, false, [&](URLCache& c) { c.removeCachedResponse(request); }, true, {}},
      {"all removed", 4096, false, [](URLCache& c) { c.removeAllCachedResponses(); }, true, {}},
      {"stored again", 4096, false,
       [&](URLCache& c) {
         c.storeCachedResponse(CachedURLResponse{response, Data(7, 'a')}, request);
       },
       true, Data(7, 'a')},
      {"too large for memory: at once", 50, false, [](URLCache&) {}, false, fresh},
      {"an older answer on disk: at once", 4096, true, [](URLCache&) {}, false, fresh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir;
    URLCache cache(c.memoryCapacity, 1 << 20, dir.url());
    if (c.olderOnDisk)
      cache.storeCachedResponse(CachedURLResponse{response, Data(3, 'o')}, request);
    EXPECT_EQ(cache.storeInMemoryBeforeDelivery(response, fresh, request), c.writeWaits);
    // The new answer must be readable before the later write. In the row with 50 bytes of memory
    // the 100-byte body cannot be held there, so it has to be on disk already.
    auto served = cache.cachedResponse(request);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->data, fresh);
    c.meanwhile(cache);
    // Called in each row, even when the entry is gone or already written. In "stored again" the
    // 7-byte body must survive: writing the 100-byte one now would put an older answer over a
    // newer one.
    cache.storeOnDiskAfterDelivery(response, fresh, request);
    // A new cache without memory over the same directory can answer only from disk.
    auto read = URLCache(0, 1 << 20, dir.url()).cachedResponse(request);
    EXPECT_EQ(read ? std::optional<Data>(read->data) : std::nullopt, c.onDisk);
  }
}

// Through a session: a request made from the completion is served from the
// cache, and once the delegate queue is idle the answer is on disk too.
TEST(URLCache, ASessionsAnswerServesItsCompletionAndReachesTheDisk) {
  LoopbackServer::trustTestCA();
  LoopbackServer server;
  ASSERT_TRUE(server.start());
  LoopbackAnswer answer;
  answer.body = "#EXTM3U";
  server.answer("/master.m3u8", answer);
  TempDirectory dir;
  auto configuration = URLSessionConfiguration::defaultConfiguration();
  configuration.urlCache = std::make_shared<URLCache>(4096, 1 << 20, dir.url());
  configuration.requestCachePolicy = Policy::returnCacheDataElseLoad;
  // A queue of the test's own, so that it can wait below for the work on it to finish.
  auto queue = OperationQueue::make("cache test delegate queue");
  auto session = URLSession::make(configuration, queue);
  const auto url = server.url("/master.m3u8");
  std::promise<std::string> fromCompletion;
  // The inner task starts while the first completion is still running, so the answer must be in
  // the cache before it is delivered. The single request counted below shows that the server was
  // not asked again.
  auto first = session->dataTask(url, [&](auto, auto, auto) {
    session
        ->dataTask(url,
                   [&](auto body, auto, auto) {
                     fromCompletion.set_value(body ? stringFromData(*body) : "none");
                   })
        ->resume();
  });
  first->resume();
  auto again = fromCompletion.get_future();
  ASSERT_EQ(again.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(again.get(), "#EXTM3U");
  EXPECT_EQ(server.requestCount("/master.m3u8"), 1u);
  // The inner completion may run before the disk write is done. Without this wait the read below
  // could come too early.
  queue->waitUntilAllOperationsAreFinished();
  auto read = URLCache(0, 1 << 20, dir.url()).cachedResponse(URLRequest(url));
  ASSERT_TRUE(read);
  EXPECT_EQ(stringFromData(read->data), "#EXTM3U");
}

TEST(URLCache, LibraryCapacitiesAndDiskPathForms) {
  TempDirectory dir;
  URLCache byURL(20 * 1024 * 1024, 100 * 1024 * 1024, dir.url());
  EXPECT_EQ(byURL.memoryCapacity(), 20u * 1024 * 1024);
  EXPECT_EQ(byURL.diskCapacity(), 100u * 1024 * 1024);
  EXPECT_EQ(byURL.directoryPath(), dir.path);
  // The older form takes a path, which may be a file URL's text.
  URLCache byPath(1, 1, dir.url().absoluteString());
  EXPECT_EQ(byPath.directoryPath(), dir.path);
  setenv("ORVU_HOME", dir.path.c_str(), 1);
  // A bare name is no path: it is placed under Library/Caches in the home folder, which ORVU_HOME
  // points at the temporary directory here.
  URLCache byName(1, 1, std::string("com.example.cache"));
  EXPECT_EQ(byName.directoryPath(), dir.path + "/Library/Caches/com.example.cache");
  // A disk capacity alone names no place, so there is no directory.
  EXPECT_FALSE(URLCache(1, 1).directoryPath());
}

}  // namespace
