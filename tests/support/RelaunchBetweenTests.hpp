#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// Lets the tests of one executable run in one process as if each had a
// process of its own: after every test it ends the launch of the stand-ins
// and the library (platform::Launch::relaunchForTesting), puts the
// environment back as it was when the tests began, and empties `home` (the
// app home of the run; none when the caller chose the home).
class RelaunchBetweenTests : public ::testing::EmptyTestEventListener {
 public:
  explicit RelaunchBetweenTests(std::filesystem::path home);

  void OnTestEnd(const ::testing::TestInfo& test) override;

 private:
  void restoreEnvironment() const;

  std::filesystem::path home_;
  std::map<std::string, std::string> environment_;
};

}  // namespace testsupport
