/*
 * Crashes a child process on purpose and checks what the crash detector leaves behind. Each test
 * runs its crash inside EXPECT_EXIT, so the child's memory is lost and a file in the temporary
 * home carries the results. The delegates append each record as one line of JSON, and the handler
 * set before the detector appends a line of its own. The parent reads the lines back in the order
 * they were written, which also shows the order of the calls.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrvuFramework/Telemetry/CrashDetector.hpp"
#include "OrvuFramework/UIPlayer/Utils/DispatchOnce.hpp"
#include "Platform/Foundation/Exception.hpp"
#include "tests/support/TempHome.hpp"

// Outside the anonymous namespace, so that its frame has an exported name.
[[noreturn]] void throwOutOfRange() {
  throw std::out_of_range("index 7");
}

namespace {

using orvu::CrashDetector;
using orvu::CrashInfo;

// Where the dying child leaves its lines for the parent to read.
std::filesystem::path& outputFile() {
  static std::filesystem::path path;
  return path;
}

// Opens and closes the file for each line, so the text has left the stdio buffer before the abort
// that follows, which need not flush open streams.
void append(const std::string& line) {
  if (FILE* file = std::fopen(outputFile().c_str(), "a")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
}

struct FileDelegate : orvu::CrashDetectorDelegate {
  void save(const CrashInfo& record) override { append(record.toJson().dump()); }
};

// A save that outlasts a second crash: the first thread's save goes on only
// once the second thread's save has begun; the second waits for the first's
// record before writing its own.
struct OverlappingDelegate : orvu::CrashDetectorDelegate {
  void save(const CrashInfo& record) override {
    std::unique_lock lock(mutex);
    // Read before it is raised, under the lock: the first caller sees 0, the second 1.
    const bool first = arrived++ == 0;
    changed.notify_all();
    // Waiting gives up the mutex, which lets the second thread in to raise arrived to 2. After ten
    // seconds without the other thread, the record is written anyway, so the child does not hang.
    changed.wait_for(lock, std::chrono::seconds(10),
                     [&] { return first ? arrived == 2 : firstWritten; });
    append(record.toJson().dump());
    firstWritten = true;
    changed.notify_all();
  }
  void waitForFirstSave() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived > 0; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  bool firstWritten = false;
};

void previousHandler(const platform::Exception& exception) {
  append("previous " + exception.name + " " + exception.reason.value_or(""));
}

// A file that was not created gives an empty list, not an error; the test without a record relies
// on this.
std::vector<std::string> childLines() {
  std::vector<std::string> lines;
  std::ifstream in(outputFile());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class UncaughtExceptionTest : public testing::Test {
 protected:
  UncaughtExceptionTest() {
    outputFile() = home.path() / "child-output";
    std::filesystem::remove(outputFile());
  }

  // The plain handler must be set first, so that it is the one the detector finds and passes the
  // exception on to. The static pointer keeps the delegate alive after this function returns, when
  // the crash comes.
  static void installDetector() {
    platform::setUncaughtExceptionHandler(&previousHandler);
    static auto delegate = std::make_shared<FileDelegate>();
    CrashDetector::add(delegate);
  }

  testsupport::TempHome home;
};

TEST_F(UncaughtExceptionTest, AnExceptionThroughLibraryCodeGivesOneRecordThenTheChainAborts) {
  EXPECT_EXIT(
      {
        installDetector();
        // This launch's instance has run no block yet.
        std::thread([] { orvu::DispatchOnce::shared().execute([] { throwOutOfRange(); }); }).join();
      },
      testing::KilledBySignal(SIGABRT), "");

  const auto lines = childLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "previous std::out_of_range index 7");
  const auto record = CrashInfo::fromJson(nlohmann::json::parse(lines[0]));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, "std::out_of_range");
  EXPECT_EQ(record->reason, "index 7");
  EXPECT_FALSE(record->isMainThread);

  const std::string stack = record->callStack.value_or("");
  EXPECT_EQ(stack.find('\n'), std::string::npos);
  std::vector<std::string> frames;
  // Splits at each carriage return and keeps the last piece. "0 a\r1 b" gives "0 a" (0 to 3) and
  // "1 b" (4 to 7), then start is 8 and the loop ends. An empty stack gives one empty frame, which
  // the size check below rejects.
  for (std::size_t start = 0, end = 0; start <= stack.size(); start = end + 1) {
    end = stack.find('\r', start);
    if (end == std::string::npos) end = stack.size();
    frames.push_back(stack.substr(start, end - start));
  }
  ASSERT_GE(frames.size(), 3u);
  EXPECT_TRUE(frames[0].starts_with("0 telemetry_tests ")) << frames[0];
  EXPECT_NE(frames[0].find("throwOutOfRange"), std::string::npos) << frames[0];
  EXPECT_TRUE(frames[1].starts_with("1 ")) << frames[1];
  bool libraryFrame = false;
  for (const auto& frame : frames) {
    SCOPED_TRACE(frame);
    if (frame.find("libOrvuFramework") != std::string::npos &&
        frame.find("DispatchOnce::execute") != std::string::npos) {
      libraryFrame = true;
    }
    // The trace must begin at the throwing function, without the frames of the throw and of the
    // handler itself. The slash rules out directory paths in a frame.
    for (const char* handlerPart :
         {"__cxa_throw", "terminate", "CallStack", "libplatform", "CrashDetector", "/"}) {
      EXPECT_EQ(frame.find(handlerPart), std::string::npos) << handlerPart;
    }
  }
  EXPECT_TRUE(libraryFrame) << stack;
}

TEST_F(UncaughtExceptionTest, ASecondThreadCrashingWhileTheFirstSavesLeavesItsRecord) {
  EXPECT_EXIT(
      {
        platform::setUncaughtExceptionHandler(&previousHandler);
        static auto delegate = std::make_shared<OverlappingDelegate>();
        CrashDetector::add(delegate);
        std::thread first([] { throw std::runtime_error("first"); });
        delegate->waitForFirstSave();
        std::thread([] { throw std::runtime_error("second"); }).join();
        first.join();
      },
      testing::KilledBySignal(SIGABRT), "");

  // The first thread's record is stored; the process ends with whichever
  // thread finishes first.
  const auto lines = childLines();
  ASSERT_FALSE(lines.empty());
  // With exceptions off, a line that is not valid JSON gives a discarded value instead of throwing
  // out of the test.
  const auto record = CrashInfo::fromJson(nlohmann::json::parse(lines[0], nullptr, false));
  ASSERT_TRUE(record) << lines[0];
  EXPECT_EQ(record->reason, "first");
}

TEST_F(UncaughtExceptionTest, ATerminateWithoutAnExceptionBuildsNoRecord) {
  EXPECT_EXIT(
      {
        installDetector();
        std::terminate();
      },
      testing::KilledBySignal(SIGABRT), "without an active exception");
  // Empty means that the previous handler wrote nothing either, not just that no record was saved.
  EXPECT_TRUE(childLines().empty());
}

}  // namespace
