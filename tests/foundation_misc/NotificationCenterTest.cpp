/*
 * Checks who receives a posted notification, on which thread, and until when. Observers without a
 * queue run inside post(), so their effects can be checked right after it; observers with a queue
 * are held back by a gate that the test opens itself, which makes the order certain without
 * sleeping. Blocks report through counters and lists of the test, which therefore have to outlive
 * the deliveries. The last test covers the typed reading of the user info that travels with a
 * notification.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/OperationQueue.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "tests/support/MainQueuePump.hpp"

using platform::DispatchQueue;
using platform::Notification;
using platform::NotificationCenter;
using platform::OperationQueue;
using platform::UserInfo;

namespace {

// Waits (bounded) until `condition` holds, without pumping the main queue.
bool waitUntil(const std::function<bool()>& condition) {
  return testsupport::pumpMainUntil(condition);
}

}  // namespace

TEST(NotificationCenter, DefaultCenterIsOneInstanceAndMadeCentresAreSeparate) {
  auto first = NotificationCenter::defaultCenter();
  // Repeated calls share one center, so observers added through one are reached by posts through
  // the other.
  EXPECT_EQ(first, NotificationCenter::defaultCenter());
  auto own = std::make_shared<NotificationCenter>();
  EXPECT_NE(own, first);

  int onDefault = 0, onOwn = 0;
  first->addObserver("N", nullptr, nullptr, [&](const Notification&) { ++onDefault; });
  own->addObserver("N", nullptr, nullptr, [&](const Notification&) { ++onOwn; });
  own->post("N");
  EXPECT_EQ(onDefault, 0);
  EXPECT_EQ(onOwn, 1);
  first->post("N");
  EXPECT_EQ(onDefault, 1);
  EXPECT_EQ(onOwn, 1);
}

TEST(NotificationCenter, MatchesByNameAndSenderIdentity) {
  NotificationCenter center;
  auto sender = std::make_shared<int>(1);
  auto other = std::make_shared<int>(1);  // equal value, different object
  struct Case {
    const char* label;
    std::optional<std::string> name;
    std::shared_ptr<void> object;
    // Counted per observer, so one pass of posts can be checked against all filters.
    int received = 0;
  };
  std::vector<Case> cases{{"name A, any sender", "A", nullptr},
                          {"any name, any sender", std::nullopt, nullptr},
                          {"name A, sender only", "A", sender},
                          {"any name, sender only", std::nullopt, sender},
                          {"name B, any sender", "B", nullptr}};
  // Taken by reference, because each block counts into its own element. The vector must not grow
  // after this, or those references would dangle.
  for (auto& c : cases) {
    center.addObserver(c.name, c.object, nullptr, [&c](const Notification&) { ++c.received; });
  }
  center.post("A", sender);
  center.post("A", other);
  center.post("A");
  center.post("C", sender);

  // With name A and any sender, the first three posts match. No filter takes all 4. A with the
  // sender takes the first only, the sender under any name the first and the fourth, and B none.
  std::vector<int> expected{3, 4, 1, 2, 0};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].received, expected[i]) << cases[i].label;
  }
}

TEST(NotificationCenter, SenderFilterDoesNotKeepSenderAliveAndGoneSenderMatchesNothing) {
  NotificationCenter center;
  auto sender = std::make_shared<std::string>("sender");
  std::weak_ptr<std::string> watch = sender;
  int received = 0;
  center.addObserver("A", sender, nullptr, [&](const Notification&) { ++received; });
  // The test holds the last reference, so the object goes now unless the center kept one.
  sender.reset();
  EXPECT_TRUE(watch.expired());
  // A filter whose sender is gone must not turn into one for any sender, so a post without a
  // sender is not delivered.
  center.post("A");
  // The new object may well be given the memory of the old one, so comparing bare addresses could
  // match it by mistake.
  center.post("A", std::make_shared<std::string>("newcomer"));
  EXPECT_EQ(received, 0);
}

TEST(NotificationCenter, DeliversNameObjectAndUserInfo) {
  NotificationCenter center;
  auto sender = std::make_shared<int>(7);
  Notification got;
  // Copies the notification, since the reference is only good for the length of the call.
  center.addObserver(std::nullopt, nullptr, nullptr, [&](const Notification& n) { got = n; });
  center.post("AssetDownloadFailedNotification", sender,
              UserInfo{{"ErrorMessage", std::string("no key")}, {"ErrorCode", 3521}});
  EXPECT_EQ(got.name, "AssetDownloadFailedNotification");
  EXPECT_EQ(got.object, sender);
  EXPECT_EQ(platform::userInfoValue<std::string>(got.userInfo, "ErrorMessage"), "no key");
  // Stored as an int and read as a long: whole numbers may be read in another width if the value
  // fits.
  EXPECT_EQ(platform::userInfoValue<long>(got.userInfo, "ErrorCode"), 3521);
}

TEST(NotificationCenter, ObserversRunInOrderAndStayUntilRemoved) {
  NotificationCenter center;
  std::vector<int> calls;
  auto first =
      center.addObserver("N", nullptr, nullptr, [&](const Notification&) { calls.push_back(1); });
  // Dropping the token does not remove the observer.
  center.addObserver("N", nullptr, nullptr, [&](const Notification&) { calls.push_back(2); });
  // No queue is given, so both blocks have run, in the order they were added, by the time post()
  // returns.
  center.post("N");
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));

  center.removeObserver(first);
  center.removeObserver(first);    // twice: harmless
  center.removeObserver(nullptr);  // empty token: harmless
  NotificationCenter elsewhere;
  elsewhere.removeObserver(first);  // another centre's token: harmless
  calls.clear();
  center.post("N");
  // Observer 2 still answers, though its token was dropped long ago: only an explicit removal ends
  // an observer.
  EXPECT_EQ(calls, (std::vector<int>{2}));
}

TEST(NotificationCenter, BlocksMayAddRemoveAndPostDuringAPost) {
  NotificationCenter center;
  std::vector<std::string> calls;
  // Declared before the blocks, which reach them by reference. "later" is filled in only after the
  // first observer exists, but before anything is posted.
  NotificationCenter::Token self, later, added;
  self = center.addObserver("N", nullptr, nullptr, [&](const Notification&) {
    calls.push_back("self");
    center.removeObserver(self);   // its own token, while it runs
    center.removeObserver(later);  // one that is still due in this post
    added = center.addObserver("N", nullptr, nullptr,
                               [&](const Notification&) { calls.push_back("added"); });
    center.post("Nested");  // re-entrant post: no deadlock
  });
  center.addObserver("Nested", nullptr, nullptr,
                     [&](const Notification&) { calls.push_back("nested"); });
  later = center.addObserver("N", nullptr, nullptr,
                             [&](const Notification&) { calls.push_back("later"); });

  // The first block removes itself and "later", adds "added" and posts "Nested". The removed one
  // is skipped although it was due, and the added one has to wait for the next post.
  center.post("N");
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "nested"}));
  calls.clear();
  center.post("N");
  // Both the first block and "later" are gone for good, so only the observer added during the
  // first post is left.
  EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
}

TEST(NotificationCenter, QueuedObserverRunsOnItsQueueWithoutBlockingThePoster) {
  NotificationCenter center;
  auto queue = OperationQueue::make("observer");
  // Keeps the block from finishing until the test allows it.
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<bool> ranOnQueue{false};
  std::atomic<int> received{0};
  center.addObserver("N", nullptr, queue, [&, gate](const Notification& n) {
    gate.wait();  // the post must return while this waits
    ranOnQueue = OperationQueue::current() == queue;
    if (platform::userInfoValue<int>(n.userInfo, "k") == 5) ++received;
  });
  // If the block ran inside post(), it would wait for a gate that is opened only after post()
  // returns, and the test would hang here.
  center.post("N", nullptr, UserInfo{{"k", 5}});
  EXPECT_EQ(received.load(), 0);
  release.set_value();
  // Needed before the checks and before the locals go away, as the block refers to them.
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(received.load(), 1);
  EXPECT_TRUE(ranOnQueue.load());
}

TEST(NotificationCenter, MainQueueObserverRunsInlineOnMainThreadAndQueuedFromOthers) {
  NotificationCenter center;
  std::atomic<int> received{0};
  // Starts as true and is only ever narrowed, so a single delivery on another thread stays
  // visible.
  std::atomic<bool> onMain{true};
  center.addObserver("N", nullptr, OperationQueue::main(), [&](const Notification&) {
    onMain = onMain && DispatchQueue::isMainThread();
    ++received;
  });
  center.post("N");  // from the main thread
  EXPECT_EQ(received.load(), 1);

  // The poster is joined while the main thread is blocked, so a post that waited for its
  // main-queue delivery would never return.
  std::thread([&] { center.post("N"); }).join();
  EXPECT_EQ(received.load(), 1);  // waits for the main queue
  // Nothing ran the main queue until now; the second delivery happens during this wait.
  EXPECT_TRUE(waitUntil([&] { return received.load() == 2; }));
  EXPECT_TRUE(onMain.load());
}

TEST(NotificationCenter, RemovedObserverGetsNothingStillWaitingOnItsQueue) {
  NotificationCenter center;
  auto queue = OperationQueue::make("observer");
  // One operation at a time, so the delivery cannot overtake the blocked operation before it.
  queue->setMaxConcurrentOperationCount(1);
  std::promise<void> release;
  auto gate = release.get_future().share();
  queue->addOperation([gate] { gate.wait(); });  // holds the queue busy
  std::atomic<int> received{0};
  auto token = center.addObserver("N", nullptr, queue, [&](const Notification&) { ++received; });
  center.post("N");
  // The delivery is already waiting on the queue at this point, so the removal must be checked
  // when it comes to run and not only when posting.
  center.removeObserver(token);
  release.set_value();
  queue->waitUntilAllOperationsAreFinished();
  EXPECT_EQ(received.load(), 0);
}

TEST(NotificationCenter, ConcurrentPostsAddsAndRemovesAreSafe) {
  auto center = std::make_shared<NotificationCenter>();
  std::atomic<int> stable{0};
  // Present throughout, so it must receive every post whatever the other observers do.
  center->addObserver("N", nullptr, nullptr, [&](const Notification&) { ++stable; });
  constexpr int kPosters = 4, kPosts = 300;
  std::atomic<bool> stop{false};
  std::vector<std::thread> churn;
  for (int i = 0; i < 2; ++i) {
    churn.emplace_back([&] {
      // Lives as long as its thread. The threads end only after all posters are joined, so no post
      // can still be running a block that refers to it.
      std::atomic<int> ignored{0};
      while (!stop) {
        // Matches any name, so posts do meet these short-lived observers.
        auto token = center->addObserver(std::nullopt, nullptr, nullptr,
                                         [&](const Notification&) { ++ignored; });
        center->removeObserver(token);
      }
    });
  }
  std::vector<std::thread> posters;
  for (int i = 0; i < kPosters; ++i) {
    posters.emplace_back([&] {
      for (int k = 0; k < kPosts; ++k) center->post("N");
    });
  }
  for (auto& t : posters) t.join();
  // Set after the posters are done, so observers come and go during all of the posts.
  stop = true;
  for (auto& t : churn) t.join();
  // 4 posters with 300 posts each make 1200 deliveries, none lost or doubled.
  EXPECT_EQ(stable.load(), kPosters * kPosts);
}

TEST(UserInfo, TypedValues) {
  UserInfo info{{"text", std::string("abc")},
                {"literal", "lit"},
                {"int", 42},
                {"negative", -1},
                {"double", 0.25},
                {"flag", true}};
  using platform::userInfoValue;
  EXPECT_EQ(userInfoValue<std::string>(info, "text"), "abc");
  EXPECT_EQ(userInfoValue<std::string>(info, "literal"), "lit");
  EXPECT_EQ(userInfoValue<int>(info, "int"), 42);
  EXPECT_EQ(userInfoValue<long long>(info, "int"), 42);
  // A whole number that the asked type cannot hold gives no value instead of wrapping round to a
  // huge one.
  EXPECT_EQ(userInfoValue<unsigned>(info, "negative"), std::nullopt);  // does not fit
  EXPECT_EQ(userInfoValue<double>(info, "double"), 0.25);
  EXPECT_EQ(userInfoValue<bool>(info, "flag"), true);
  // Kinds are not mixed: a flag is no number, and below a whole number is no real one.
  EXPECT_EQ(userInfoValue<int>(info, "flag"), std::nullopt);
  EXPECT_EQ(userInfoValue<int>(info, "text"), std::nullopt);
  EXPECT_EQ(userInfoValue<std::string>(info, "int"), std::nullopt);
  EXPECT_EQ(userInfoValue<double>(info, "int"), std::nullopt);
  EXPECT_EQ(userInfoValue<int>(info, "missing"), std::nullopt);
  // A null pointer must come out as no value, because building a std::string from it is undefined.
  EXPECT_EQ(
      userInfoValue<std::string>(UserInfo{{"null", static_cast<const char*>(nullptr)}}, "null"),
      std::nullopt);
}
