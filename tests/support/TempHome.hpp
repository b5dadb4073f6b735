#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// A fresh, empty app home for one test: a new temporary directory that
// ORVU_HOME points at while the object lives, removed afterwards, when
// ORVU_HOME points where it pointed before. Use it as a member of a fixture,
// or derive a fixture from TempHomeTest.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> previous_;
};

// ORVU_HOME as a host may set it: `relative` (inside `home`'s directory,
// created here) relative to the working folder, which is `home`'s directory
// while the object lives. Afterwards both are as they were.
class RelativeHome {
 public:
  RelativeHome(const TempHome& home, const std::filesystem::path& relative);
  ~RelativeHome();
  RelativeHome(const RelativeHome&) = delete;
  RelativeHome& operator=(const RelativeHome&) = delete;

  // Where the home is.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previousFolder_;
  std::optional<std::string> previousHome_;
};

class TempHomeTest : public ::testing::Test {
 protected:
  TempHome home;
};

}  // namespace testsupport
