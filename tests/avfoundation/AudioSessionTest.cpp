// The shared audio session: setters that answer errors, the failure knob,
// the route, and the route-change and interruption notifications.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVAudioSession.hpp"
#include "Platform/Foundation/NotificationCenter.hpp"
#include "tests/support/MainQueuePump.hpp"

using namespace platform;
using testsupport::pumpMainUntil;
using Call = AVAudioSession::Call;
using Policy = AVAudioSession::RouteSharingPolicy;

namespace {

// The session is one shared object, so a failure, route or call record set by one test would reach
// the next. Resetting before each test makes it independent of what ran earlier, and resetting
// after it leaves nothing behind for other suites.
struct SessionTest : ::testing::Test {
  std::shared_ptr<AVAudioSession> session = AVAudioSession::sharedInstance();
  void SetUp() override { session->resetForTesting(); }
  void TearDown() override { session->resetForTesting(); }
};

// The set-up a player screen makes: category, then category with mode and
// policy, then activation; each answers its error.
std::vector<std::optional<Error>> configure(AVAudioSession& session) {
  // A braced list evaluates its elements from left to right, so the four calls run in the order
  // written and answer i belongs to call i. An empty optional means success. The third call names
  // no policy, so the policy chosen by the second one stays.
  return {session.setCategory(AVAudioSessionCategoryPlayback),
          session.setCategory(AVAudioSessionCategoryPlayback, AVAudioSessionModeMoviePlayback,
                              Policy::longFormVideo, 0),
          session.setCategory(AVAudioSessionCategoryPlayback, AVAudioSessionModeDefault, 0),
          session.setActive(true, AVAudioSession::SetActiveOptions::notifyOthersOnDeactivation)};
}

}  // namespace

// Runs the same four calls once without a failure and once for each failing call. A refused call
// must answer the error, still be recorded, and leave the state to the calls that succeeded.
TEST_F(SessionTest, TheFailureKnobFailsTheChosenCallOnlyAndChangesNothing) {
  const Error failure("NSOSStatusErrorDomain", -50, "paramErr");
  // An empty failing field is the run without a failure. The other four fields are the state
  // expected after all four calls, not just after the failing one.
  struct Case {
    std::optional<Call> failing;
    AVAudioSessionCategory category;
    AVAudioSessionMode mode;
    Policy policy;
    bool active;
  };
  // Without the policy call nothing sets longFormVideo, so default_ remains. Without the third
  // call the moviePlayback mode from the second is never replaced. A failing first call leaves no
  // trace in the state, because later calls set the same category; only its answer and its record
  // show it.
  const Case cases[] = {
      {std::nullopt, AVAudioSessionCategoryPlayback, AVAudioSessionModeDefault,
       Policy::longFormVideo, true},
      {Call::setCategory, AVAudioSessionCategoryPlayback, AVAudioSessionModeDefault,
       Policy::longFormVideo, true},
      {Call::setCategoryModePolicyOptions, AVAudioSessionCategoryPlayback,
       AVAudioSessionModeDefault, Policy::default_, true},
      {Call::setCategoryModeOptions, AVAudioSessionCategoryPlayback,
       AVAudioSessionModeMoviePlayback, Policy::longFormVideo, true},
      {Call::setActive, AVAudioSessionCategoryPlayback, AVAudioSessionModeDefault,
       Policy::longFormVideo, false},
  };
  // Must list the calls in the same order as configure makes them, since answers and expected
  // records are matched by index.
  const Call order[] = {Call::setCategory, Call::setCategoryModePolicyOptions,
                        Call::setCategoryModeOptions, Call::setActive};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing ? static_cast<int>(*c.failing) : -1);
    // Drops the failure and the call records of the previous case, which would otherwise add to
    // this one.
    session->resetForTesting();
    if (c.failing) session->setFailureForTesting(*c.failing, failure);
    auto answers = configure(*session);
    std::vector<AVAudioSession::CallRecord> expectedCalls;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      // An empty optional compares unequal to any Call, so the run without a failure expects
      // success at all four positions.
      bool fails = c.failing == order[i];
      expectedCalls.push_back({order[i], fails});
      EXPECT_EQ(answers[i].has_value(), fails);
      if (fails) {
        EXPECT_EQ(answers[i]->debugDescription(),
                  "Error Domain=NSOSStatusErrorDomain Code=-50 \"paramErr\"");
      }
    }
    EXPECT_EQ(session->callsForTesting(), expectedCalls);
    EXPECT_EQ(session->category(), c.category);
    EXPECT_EQ(session->mode(), c.mode);
    EXPECT_EQ(session->routeSharingPolicy(), c.policy);
    EXPECT_EQ(session->isActive(), c.active);
  }

  // Cleared, the call succeeds again.
  session->setFailureForTesting(Call::setActive, failure);
  // Passing no error takes the failure back for this one call, without a full reset.
  session->setFailureForTesting(Call::setActive, std::nullopt);
  EXPECT_FALSE(session->setActive(true, AVAudioSession::SetActiveOptions::none));
}

// Posts four notifications from three places each and checks the thread the observer runs on, the
// sender, and the exact contents of userInfo.
TEST_F(SessionTest, NotificationsCarryThePlatformKeysFromTheThreadThatPosts) {
  const AVAudioSessionRouteDescription headphones{{{AVAudioSessionPortHeadphones}}};
  using Reason = AVAudioSession::RouteChangeReason;
  using Type = AVAudioSession::InterruptionType;
  using Options = AVAudioSession::InterruptionOptions;
  // The post function receives the queue to post from, and a null queue means posting directly on
  // the calling thread. The numbers are written as literals, not enumerators, so renumbering an
  // enumerator fails here.
  struct Case {
    const char* name;
    std::function<void(std::shared_ptr<DispatchQueue>)> post;
    std::string notification;
    std::vector<std::pair<std::string, unsigned long>> numbers;  // key and value
    bool previousRoute;
  };
  const Case cases[] = {
      {"old device gone",
       [&](auto from) {
         AVAudioSession::sharedInstance()->postRouteChangeForTesting(Reason::oldDeviceUnavailable,
                                                                     headphones, from);
       },
       AVAudioSessionRouteChangeNotification,
       {{AVAudioSessionRouteChangeReasonKey, 2}},
       true},
      {"new device",
       [&](auto from) {
         // With no previous route the key must be absent from userInfo, not present with an empty
         // route.
         AVAudioSession::sharedInstance()->postRouteChangeForTesting(Reason::newDeviceAvailable,
                                                                     std::nullopt, from);
       },
       AVAudioSessionRouteChangeNotification,
       {{AVAudioSessionRouteChangeReasonKey, 1}},
       false},
      {"interruption began",
       [&](auto from) {
         // No options are given, so userInfo may hold the type key alone.
         AVAudioSession::sharedInstance()->postInterruptionForTesting(Type::began, std::nullopt,
                                                                      from);
       },
       AVAudioSessionInterruptionNotification,
       {{AVAudioSessionInterruptionTypeKey, 1}},
       false},
      {"interruption ended, resume",
       [&](auto from) {
         // Ended is 0 and began is 1, so a missing type must not be mistaken for a value; the
         // option key appears beside it with 1.
         AVAudioSession::sharedInstance()->postInterruptionForTesting(Type::ended,
                                                                      Options::shouldResume, from);
       },
       AVAudioSessionInterruptionNotification,
       {{AVAudioSessionInterruptionTypeKey, 0}, {AVAudioSessionInterruptionOptionKey, 1}},
       false},
  };
  enum class From { caller, mainQueue, otherThread };
  for (const auto& c : cases) {
    for (From from : {From::caller, From::mainQueue, From::otherThread}) {
      SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(static_cast<int>(from)));
      std::mutex mutex;
      std::optional<Notification> received;  // guarded by mutex
      bool onMain = false;
      // With a null queue the handler runs on whichever thread posts, which is what onMain
      // captures. Passing the session as the object limits delivery to its own notifications.
      auto token = NotificationCenter::defaultCenter()->addObserver(
          c.notification, session, nullptr, [&](const Notification& n) {
            std::lock_guard lock(mutex);
            received = n;
            onMain = DispatchQueue::isMainThread();
          });
      std::shared_ptr<DispatchQueue> queue;
      if (from == From::mainQueue) queue = DispatchQueue::main();
      if (from == From::otherThread) queue = DispatchQueue::make("test.audio");
      c.post(queue);
      // The test occupies the main thread, so work on the main queue runs only while it is pumped;
      // a plain wait would never end. The lock is taken inside the predicate and not held across
      // the pump, because the handler needs it too.
      ASSERT_TRUE(pumpMainUntil([&] {
        std::lock_guard lock(mutex);
        return received.has_value();
      }));
      // The handler refers to locals of this round, so it must not be called by the posts of the
      // next one.
      NotificationCenter::defaultCenter()->removeObserver(token);
      std::lock_guard lock(mutex);
      // The test body itself runs on the main thread, so posting from the caller counts as main
      // just like the main queue does.
      EXPECT_EQ(onMain, from != From::otherThread);
      EXPECT_EQ(received->object, session);
      // An exact count catches stray keys. The lost device gives one number plus the previous
      // route, 2; the ended interruption gives two numbers and no route, also 2.
      EXPECT_EQ(received->userInfo.size(), c.numbers.size() + (c.previousRoute ? 1 : 0));
      for (const auto& [key, value] : c.numbers)
        EXPECT_EQ(userInfoValue<unsigned long>(received->userInfo, key), value) << key;
      auto previous = userInfoValue<AVAudioSessionRouteDescription>(
          received->userInfo, AVAudioSessionRouteChangePreviousRouteKey);
      EXPECT_EQ(previous.has_value(), c.previousRoute);
      if (previous) {
        EXPECT_EQ(previous->outputs.at(0).portType, AVAudioSessionPortHeadphones);
      }
    }
  }
}

TEST_F(SessionTest, TheRouteIsScriptedAndResetRestoresTheStartState) {
  // The start state is a single output, the built-in speaker.
  EXPECT_EQ(session->currentRoute().outputs.at(0).portType, AVAudioSessionPortBuiltInSpeaker);
  session->setCurrentRouteForTesting(
      {{{AVAudioSessionPortBuiltInReceiver}, {AVAudioSessionPortHeadphones}}});
  EXPECT_EQ(session->currentRoute().outputs.size(), 2u);
  // Together with the two-port route this leaves something of each kind to clear: a pending
  // failure, four call records and, as only the first call fails, an active session.
  session->setFailureForTesting(Call::setCategory, Error("d", 1));
  (void)configure(*session);
  session->resetForTesting();
  EXPECT_EQ(session->currentRoute().outputs.size(), 1u);
  EXPECT_TRUE(session->callsForTesting().empty());
  // Success here shows that the reset removed the failure too. It comes after the check for empty
  // records because this call adds a record of its own.
  EXPECT_FALSE(session->setCategory(AVAudioSessionCategoryPlayback));
  EXPECT_FALSE(session->isActive());
}
