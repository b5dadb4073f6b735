// The main of every test executable: the tests run inside one scratch
// directory of this process, removed as the process ends, so that nothing a test
// writes lands in the user's own folders.
//
// - ORVU_HOME points at <scratch>/home unless the caller set it (a relaunched
//   child shares its parent's home); a test's own TempHome overrides it while
//   it lives.
// - TMPDIR points at <scratch>/tmp: temporary files of the test and of child
//   processes it starts stay inside the scratch, even when a child is killed.
// - Between tests the stand-ins and the library start a new launch, the
//   environment is put back and the home emptied, so that the tests also
//   pass when the whole executable runs in one process.
// - The platform stand-ins keep their journals (now-playing history, remote
//   command log, view animations), which tests read.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.hpp"
#include "Platform/UIKit/UIViewAnimation.hpp"
#include "tests/support/RelaunchBetweenTests.hpp"

namespace {

std::filesystem::path& scratchPath() {
  static auto* path = new std::filesystem::path;  // never destroyed: read at exit
  return *path;
}

std::filesystem::path makeScratch() {
  auto pattern = (std::filesystem::temp_directory_path() / "orvu-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// As the process ends, however it ends: registered before the stand-ins set
// up their own exit handlers, so it runs after them, once their late disk
// writes are over. Queues can still be at work meanwhile, and a file one of
// them makes and removes again (a refused download's temporary file) fails a
// removal that meets it on a folder that is not empty. So a failed removal is
// tried again, for up to a second, and one that still fails says why (a
// folder left behind fails tools/test).
void removeScratch() {
  std::error_code ec;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::remove_all(scratchPath(), ec);
    if (!ec) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fprintf(stderr, "cannot remove the scratch directory %s: %s\n", scratchPath().c_str(),
               ec.message().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  platform::MPNowPlayingInfoCenter::setKeepsHistoryForTesting(true);
  platform::MPRemoteCommandCenter::setKeepsLogForTesting(true);
  platform::UIViewAnimation::setLoggedForTesting(true);
  scratchPath() = makeScratch();
  const auto& scratch = scratchPath();
  if (scratch.empty()) {
    std::fprintf(stderr, "cannot create a scratch directory for the tests\n");
    return 1;
  }
  std::atexit(removeScratch);
  std::error_code ec;
  std::filesystem::create_directory(scratch / "home", ec);
  std::filesystem::create_directory(scratch / "tmp", ec);
  const char* home = ::getenv("ORVU_HOME");
  const bool ownHome = !home || !*home;
  if (ownHome) ::setenv("ORVU_HOME", (scratch / "home").c_str(), 1);
  ::setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  ::testing::UnitTest::GetInstance()->listeners().Append(
      new testsupport::RelaunchBetweenTests(ownHome ? scratch / "home" : std::filesystem::path()));

  return RUN_ALL_TESTS();
}
