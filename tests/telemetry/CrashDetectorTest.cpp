/*
 * Exercises the path of an uncaught exception: the detector's handler turns it into a CrashInfo,
 * hands that to each live delegate in order of registration, then calls the handler that was
 * installed before. Adding the first delegate installs the detector's handler, and removing the
 * last live one restores the earlier handler. This state is process-wide, so tests remove the
 * delegates they add. Most go through platform::raiseUncaughtException(); some call
 * handleUncaughtException() directly to reach the handler in a particular state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Telemetry/CrashDetector.hpp"
#include "OrvuFramework/Telemetry/CrashLogger.hpp"
#include "Platform/Foundation/Exception.hpp"
#include "tests/support/ManualClock.hpp"

namespace {

using orvu::CrashDetector;
using orvu::CrashInfo;

// What reached the delegates and the previous handler, in order.
std::vector<std::string>& events() {
  static std::vector<std::string> list;
  return list;
}

struct RecordingDelegate : orvu::CrashDetectorDelegate {
  explicit RecordingDelegate(std::string label) : label(std::move(label)) {}
  void save(const CrashInfo& record) override {
    records.push_back(record);
    events().push_back(label + " " + record.name.value_or(""));
  }
  std::string label;
  std::vector<CrashInfo> records;
};

// Lets an exception escape from save(), which the detector has to contain for the delegates after
// it to be reached.
struct ThrowingDelegate : orvu::CrashDetectorDelegate {
  void save(const CrashInfo&) override { throw std::runtime_error("save failed"); }
};

void previousHandler(const platform::Exception& exception) {
  events().push_back("previous " + exception.name);
}

const platform::Exception kException{"std::out_of_range", "index 7", {"A", "B", "C"}};

class CrashDetectorTest : public testing::Test {
 protected:
  CrashDetectorTest() {
    events().clear();
    // Set before any delegate is added, so this is the handler the detector finds, chains to and
    // later restores.
    platform::setUncaughtExceptionHandler(&previousHandler);
  }
  ~CrashDetectorTest() override { platform::setUncaughtExceptionHandler(nullptr); }

  // Returns once the handlers have run, so one test can raise several exceptions in a row.
  static void raise(const platform::Exception& exception = kException) {
    platform::raiseUncaughtException(exception);
  }
  static bool previousIsCurrent() {
    return platform::getUncaughtExceptionHandler() == &previousHandler;
  }
};

TEST_F(CrashDetectorTest, Registration) {
  auto a = std::make_shared<RecordingDelegate>("a");
  auto b = std::make_shared<RecordingDelegate>("b");
  auto stranger = std::make_shared<RecordingDelegate>("stranger");
  struct Case {
    const char* what;
    std::function<void()> steps;
    std::vector<std::string> events;
    // Whether the detector's handler is still in place after the steps, before the loop's own
    // clean-up.
    bool installedAfter;
  };
  const Case cases[] = {
      {"added twice is one entry, and one remove restores the previous handler",
       [&] {
         CrashDetector::add(a);
         CrashDetector::add(a);
         raise();
         CrashDetector::remove(a);
       },
       {"a std::out_of_range", "previous std::out_of_range"},
       false},
      {"delegates in order, before the previous handler",
       [&] {
         CrashDetector::add(b);
         CrashDetector::add(a);
         raise();
       },
       {"b std::out_of_range", "a std::out_of_range", "previous std::out_of_range"},
       true},
      {"a released delegate is skipped",
       [&] {
         auto gone = std::make_shared<RecordingDelegate>("gone");
         CrashDetector::add(gone);
         CrashDetector::add(a);
         // The detector does not keep delegates alive: this drops the last owner, so "gone"
         // records nothing although it was added first.
         gone.reset();
         raise();
       },
       {"a std::out_of_range", "previous std::out_of_range"},
       true},
      {"removing a stranger when only dead entries remain restores the previous handler",
       [&] {
         auto gone = std::make_shared<RecordingDelegate>("gone");
         CrashDetector::add(gone);
         gone.reset();
         // The stranger was never added. The call still finds that no live entry is left and
         // restores the previous handler.
         CrashDetector::remove(stranger);
       },
       {},
       false},
      {"reached with the flag cleared it only chains",
       [&] {
         CrashDetector::add(a);
         CrashDetector::remove(a);
         // Called directly, because after remove() the platform goes straight to previousHandler
         // without passing through the detector.
         CrashDetector::handleUncaughtException(kException);
       },
       {"previous std::out_of_range"},
       false},
      {"a failing delegate does not stop the next",
       [&] {
         auto failing = std::make_shared<ThrowingDelegate>();
         CrashDetector::add(failing);
         CrashDetector::add(a);
         raise();
         // Takes out only the failing delegate; `a` remains, which is why the handler is still
         // installed after this case.
         CrashDetector::remove(failing);
       },
       {"a std::out_of_range", "previous std::out_of_range"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    events().clear();
    c.steps();
    EXPECT_EQ(events(), c.events);
    EXPECT_EQ(CrashDetector::handlerInstalled(), c.installedAfter);
    EXPECT_EQ(previousIsCurrent(), !c.installedAfter);
    // Some cases have already removed these or never added them, so removal must tolerate an
    // absent delegate. The assertions then stop the loop, since a leftover registration would
    // distort the next case.
    CrashDetector::remove(a);
    CrashDetector::remove(b);
    ASSERT_FALSE(CrashDetector::handlerInstalled());
    ASSERT_TRUE(previousIsCurrent());
  }
}

TEST_F(CrashDetectorTest, TheRecordOfAnException) {
  testsupport::ManualClock clock(1741064767.089);
  auto delegate = std::make_shared<RecordingDelegate>("d");
  CrashDetector::add(delegate);
  const double launch = CrashDetector::frameworkLaunchTime();
  // Separates launch from crash by a minute: the crash time becomes 1741064827.089, or
  // 05:07:07.089 UTC, while the launch time stays at 1741064767.089.
  clock.advance(60);
  raise();
  raise({"std::bad_alloc", std::nullopt, {}});
  // Joined at once, so the three records arrive in a fixed order and the delegate's vector is not
  // used by two threads together.
  std::thread([] { raise({"worker", std::nullopt, {"X"}}); }).join();
  CrashDetector::remove(delegate);

  ASSERT_EQ(delegate->records.size(), 3u);
  const auto& first = delegate->records[0];
  EXPECT_EQ(first.type, CrashInfo::CrashType::exception);
  EXPECT_EQ(first.deviceType, "mobile-iOS");
  EXPECT_EQ(first.reason, "index 7");
  // Frames are joined with a carriage return, not a newline, and none follows the last frame.
  EXPECT_EQ(first.callStack, "A\rB\rC");
  EXPECT_TRUE(first.isMainThread);
  EXPECT_FALSE(first.isDebug);
  EXPECT_EQ(first.sysTime, "2025-03-04T05:07:07.089Z");
  EXPECT_EQ(first.crashTime, "1741064827.089");
  EXPECT_EQ(first.frameworkLaunchTime, "1741064767.089");
  EXPECT_EQ(launch, 1741064767.089);
  EXPECT_FALSE(delegate->records[1].reason);
  EXPECT_EQ(delegate->records[1].callStack, "");
  EXPECT_EQ(delegate->records[1].frameworkLaunchTime, first.frameworkLaunchTime);
  EXPECT_FALSE(delegate->records[2].isMainThread);
}

TEST_F(CrashDetectorTest, TextsThatAreNotUtf8StillWriteAndReadBack) {
  auto delegate = std::make_shared<RecordingDelegate>("d");
  CrashDetector::add(delegate);
  // Three kinds of malformed text: a byte that UTF-8 never uses, a lead byte followed by "("
  // instead of a continuation byte, and a sequence cut short at the end.
  raise({"bad\xff name", std::string("reason \xc3(\xe2\x82"), {"frame \xfe", "ok"}});
  CrashDetector::remove(delegate);
  ASSERT_EQ(delegate->records.size(), 1u);
  const auto& record = delegate->records[0];
  std::string text;
  // nlohmann's dump() throws on invalid UTF-8 by default, so the texts must be repaired before
  // this point. The equality below shows that the record itself already holds the repaired text.
  ASSERT_NO_THROW(text = record.toJson().dump());
  auto back = CrashInfo::fromJson(nlohmann::json::parse(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, record);
  // The three bytes are U+FFFD, the replacement character, standing where the single bad byte was.
  EXPECT_EQ(back->name, "bad\xef\xbf\xbd name");
}

TEST_F(CrashDetectorTest, LaunchTimeIsFixedWhenTheLoggerIsMade) {
  testsupport::ManualClock clock(1000.5);
  // Making the logger reads the clock at 1000.5; the ten seconds that follow must not move the
  // launch time.
  orvu::CrashLogger::shared();
  clock.advance(10);
  EXPECT_EQ(CrashDetector::frameworkLaunchTime(), 1000.5);
}

struct CountingDelegate : orvu::CrashDetectorDelegate {
  void save(const CrashInfo&) override { ++saved; }
  std::atomic<int> saved = 0;
};

// A crash on one thread while another registers and unregisters delegates:
// the handler reads the list as it stood, without a data race.
TEST_F(CrashDetectorTest, TheHandlerReadsTheListWhileAnotherThreadChangesIt) {
  auto kept = std::make_shared<CountingDelegate>();
  // Registered before the other thread starts and removed after it ends, so the list never runs
  // empty and the handler stays installed throughout.
  CrashDetector::add(kept);
  std::atomic<bool> done = false;
  std::thread changer([&] {
    while (!done) {
      auto other = std::make_shared<CountingDelegate>();
      CrashDetector::add(other);
      CrashDetector::remove(other);
    }
  });
  constexpr int kCrashes = 2000;
  for (int i = 0; i < kCrashes; ++i) CrashDetector::handleUncaughtException(kException);
  // Must come before join(), or the other thread would loop forever.
  done = true;
  changer.join();
  CrashDetector::remove(kept);
  // One save per crash, 2000 in all. A handler that saw the list half changed could miss this
  // delegate and leave the count lower.
  EXPECT_EQ(kept->saved.load(), kCrashes);
}

// Writes to stderr because the death test matches the child process's stderr; an entry in events()
// would stay in the child's memory.
void reenteringPrevious(const platform::Exception& exception) {
  fprintf(stderr, "previous %s\n", exception.name.c_str());
}

// Enters the handler again on the same thread while the first exception is still being handled.
// Passing "second" on to the delegates would call this save() again without end.
struct ReenteringDelegate : orvu::CrashDetectorDelegate {
  void save(const CrashInfo&) override {
    CrashDetector::handleUncaughtException({"second", std::nullopt, {}});
  }
};

// The statement runs in a child process, so the handler and the delegate registered there do not
// reach other tests.
TEST(CrashDetectorDeathTest, AFailureInsideTheHandlerChainsAndAborts) {
  EXPECT_EXIT(
      {
        platform::setUncaughtExceptionHandler(&reenteringPrevious);
        auto delegate = std::make_shared<ReenteringDelegate>();
        CrashDetector::add(delegate);
        platform::raiseUncaughtException({"first", std::nullopt, {}});
      },
      testing::KilledBySignal(SIGABRT), "previous second");
}

}  // namespace
