/*
 * Snapshots the environment on construction and, after each test, relaunches the platform state,
 * puts the environment back and empties the home directory, so that no test sees what an earlier
 * one left behind.
 */
#include "tests/support/RelaunchBetweenTests.hpp"

#include <stdlib.h>

#include <system_error>
#include <vector>

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"

extern char** environ;

namespace testsupport {
namespace {

std::map<std::string, std::string> currentEnvironment() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    auto equals = text.find('=');
    // An entry without "=" has no name to restore it by.
    if (equals == std::string::npos) continue;
    variables.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return variables;
}

}  // namespace

RelaunchBetweenTests::RelaunchBetweenTests(std::filesystem::path home)
    : home_(std::move(home)), environment_(currentEnvironment()) {}

void RelaunchBetweenTests::OnTestEnd(const ::testing::TestInfo&) {
  platform::Launch::relaunchForTesting();
  restoreEnvironment();
  // An empty path turns the cleanup off.
  if (home_.empty()) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(home_, ec)) {
    // Removes the contents but keeps the directory itself for the next test.
    std::filesystem::remove_all(entry.path(), ec);
  }
}

void RelaunchBetweenTests::restoreEnvironment() const {
  // Under the process's environment lock: work of the test that ended may
  // still read the environment on other threads.
  for (const auto& [name, value] : currentEnvironment()) {
    // Variables the test added are unset; the loop walks a copy, so changing the environment here
    // is fine.
    if (!environment_.contains(name)) platform::ProcessInfo::setEnvironment(name, std::nullopt);
  }
  for (const auto& [name, value] : environment_) {
    // Writes back just the values that differ from the snapshot.
    if (platform::ProcessInfo::environment(name) != value) {
      platform::ProcessInfo::setEnvironment(name, value);
    }
  }
}

}  // namespace testsupport
