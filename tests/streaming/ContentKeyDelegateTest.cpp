/*
 * Drives the content key delegate against a loopback licence server and checks what a key request
 * leaves behind: its outcome, the error codes that reach the reporter and the requests the server
 * saw. A test arranges the asset and the server's answers, makes the request, pumps the main queue
 * until it is answered and then compares. Rows of a table share one asset and one server, so rows
 * that change them set them up again first, and counts taken after a loop cover the whole table.
 * The last test uses no server and looks at the manager's single instance and its queues.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/streaming/LicenceService.hpp"
#include "tests/support/TrackedErrors.hpp"

namespace {

using namespace licenceservice;

class ContentKeyDelegateTest : public LicenceServiceTest {
 protected:
  void SetUp() override {
    LicenceServiceTest::SetUp();
    testsupport::openAnalyticsEvents();
    // The key requests belong to a running playback, as a play call starts.
    asset->beginPlaybackAttempt();
  }
};

TEST_F(ContentKeyDelegateTest, FpsItemOfARecipientAssetBecomesReady) {
  auto loader = std::make_shared<mediatest::MemoryLoader>();
  loader->serve("lumenoMain://host/v/master.m3u8", kMaster);
  loader->serve("lumenoMain://host/v/video/360p.m3u8", kMedia);
  for (const char* segment : {"seg0.mp4", "seg1.mp4"})
    loader->serve(std::string("lumenoMain://host/v/video/") + segment, "segment");
  auto urlAsset =
      platform::AVURLAsset::make(*platform::URL::string("lumenoMain://host/v/master.m3u8"));
  urlAsset->resourceLoader()->setDelegate(loader, platform::DispatchQueue::make("test.loader"));
  // Added before the item exists, so the key session is already in place when loading comes to the
  // key in the playlist.
  manager->contentKeySession->addContentKeyRecipient(urlAsset);
  auto item = platform::AVPlayerItem::make(urlAsset);
  auto player = platform::AVPlayer::make();
  player->replaceCurrentItem(item);

  // Any status but unknown ends the wait, so a failed item stops it at once and the next assertion
  // can print the item's error.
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
  // Gives a report still queued for the main thread the chance to arrive; without it the empty
  // list below could just be early.
  testsupport::pumpMain();
  EXPECT_TRUE(delegate->reported().empty());
  auto analytics = orvu::TallyoTrackingManager::shared()->fields();
  std::vector<std::string> events;
  for (const auto& event : analytics.pendingEvents) events.push_back(event.value("name", ""));
  // The whole list is compared, so an additional event fails the test as well as a wrong order.
  EXPECT_EQ(events,
            (std::vector<std::string>{"certificateRequestCompleted", "licenseRequestCompleted"}));
  EXPECT_TRUE(analytics.dataStore.contains("licenseLoadDuration"));
}

// No request is left waiting: one whose key the running play does not name
// is cancelled, one without a key id fails; neither asks for anything.
TEST_F(ContentKeyDelegateTest, RequestsThePlayDoesNotNameOrWithoutKeyIdFailUnasked) {
  // The first identifier yields the key id `other`, which the attempt does not name, and ends with
  // the cancelled code. The second has an empty host and the third is no URI at all, so there is
  // no key id to look up and both end with code 1.
  const struct {
    const char* identifier;
    long code;  // of the error the request was given
  } cases[] = {
      {"skd://other", platform::NSURLErrorCancelled}, {"skd:///no-host", 1}, {"not a uri", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    auto keyRequest = request(c.identifier);
    settle(keyRequest);
    EXPECT_EQ(keyRequest->outcome(), Outcome::failed);
    ASSERT_TRUE(keyRequest->errorGiven());
    EXPECT_EQ(keyRequest->errorGiven()->code, c.code);
  }
  EXPECT_EQ(server.requestCount("/cert"), 0u);
  EXPECT_EQ(server.requestCount("/licence"), 0u);
  EXPECT_TRUE(delegate->reported().empty());
}

// The list comparison checks the code and the number of reports together: a second 3303 would fail
// it. The licence count stays at zero because the flow stops at the certificate.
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
    // Code and flag of each error tracked during the row. The flag is true only in the row whose
    // error is held back from the reporter.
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
    // The session log is compared whole further down, so a row must start on an attempt that
    // carries no entries from the row before.
    asset->beginPlaybackAttempt();
    asset->setShouldRetryRecoverableErrors(c.fallbackLeft);
    asset->setFallbackLicenseServers(
        c.fallbackLeft ? std::optional<std::vector<std::string>>({server.urlString("/fb1")})
                       : std::nullopt);
    delegate->codes.clear();
    // Tracked errors pile up over the rows. Remembering the size here lets the comparison below
    // take only the tail this row added.
    auto before = testsupport::trackedErrors().size();
    // The handler gets its own copy, so a request that comes late does not depend on the locals of
    // this iteration.
    LoopbackAnswer answer = c.answer;
    serveLicence([answer](const fks::RequestData&) { return answer; });

    auto keyRequest = request("skd://k1");
    settle(keyRequest);
    // The failure callback may reach the key queue after the outcome is set.
    EXPECT_TRUE(pumpMainUntil([&] {
      auto log = asset->sessionErrorLog();
      // At least, not exactly: a surplus entry ends the wait and then fails the exact comparisons,
      // instead of running into the time limit. In the fallback row the reporter's condition holds
      // from the start, since no report is expected there.
      return log && log->size() >= c.logged.size() &&
             delegate->reported().size() >= c.reported.size() &&
             testsupport::trackedErrors().size() >= before + c.tracked.size();
    }));
    EXPECT_EQ(keyRequest->outcome(), Outcome::failed);
    EXPECT_EQ(delegate->reported(), c.reported);
    auto tracked = testsupport::trackedErrors();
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
    // Breaks one step. It is called only after the row's defaults are restored, so the credentials
    // row, for instance, has the certificate URL that the first row took away.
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
      // Answered with the error, so the item fails instead of waiting.
      {"no online credentials",
       [&] { asset->setOnlineCredentials(std::nullopt); },
       Outcome::failed,
       {3513}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asset->beginPlaybackAttempt();
    asset->setCertificateUrl(server.urlString("/cert"));
    asset->setOnlineCredentials(
        orvu::Credentials{"OTP-7", "PI-7", std::nullopt, orvu::TokenType::otp});
    delegate->codes.clear();
    c.arrange();

    auto keyRequest = request("skd://k1");
    ASSERT_TRUE(pumpMainUntil([&] {
      return keyRequest->outcome() != Outcome::unanswered &&
             delegate->reported().size() >= c.reported.size();
    }));
    // An empty block run with sync returns after the work queued before it, and the pump then
    // delivers what that work sent to the main queue. The second row needs this, because it
    // expects no report and the wait above cannot notice one that comes late.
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
    // The files really exist, so a false answer below means that the id was refused and not that
    // nothing was found. For example `../k1` would reach the `k1-Key` beside the keys folder.
    std::ofstream(path) << "PKEY1";
  }
  struct Case {
    // Not a C string, because one row holds a NUL: its four characters would be cut to `k1`, whose
    // file exists, and the row would test nothing.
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
  // The flag is off now, so the key file decides. The outcome is compared without settling, and
  // this request adds nothing to the licence count.
  auto persistable = request("skd://k1");
  EXPECT_EQ(persistable->outcome(), Outcome::persistableRequested);
  // A refused hand-over still gets an online key, and the refusal is reported.
  manager->contentKeySession->setRefusesPersistableContentKeyRequestsForTesting(true);
  auto refused = request("skd://k1");
  settle(refused);
  EXPECT_EQ(refused->outcome(), Outcome::responded);
  EXPECT_EQ(delegate->reported().size(), 1u);
  // One licence for the forced request and one for the refused hand-over; the persistable request
  // in between fetched none.
  EXPECT_EQ(server.requestCount("/licence"), 2u);
}

TEST(ContentKeyManager, OneManagerWithTwoSessionsOnTheirOwnQueues) {
  // Sized before the threads start, so each writes its own element without a lock; the joins come
  // before the first read.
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
