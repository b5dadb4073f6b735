/*
 * Redirects ORVU_HOME, and for a relative home the working folder too, while an object lives: the
 * constructor remembers the old values and the destructor puts them back. A RelativeHome works
 * inside a TempHome's directory, so declare it after the TempHome to have it destroyed first. A
 * home that cannot be created or entered is reported as a test failure.
 */
#include "tests/support/TempHome.hpp"

#include <stdlib.h>

#include <string>
#include <system_error>

#include "Platform/Foundation/ProcessInfo.hpp"

namespace testsupport {

TempHome::TempHome() {
  auto pattern = (std::filesystem::temp_directory_path() / "orvu-home-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in this buffer, so pattern then holds the real name. On failure
  // path_ stays empty, which tells the destructor there is nothing to remove.
  if (!::mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot create a temporary home from " << pattern;
    return;
  }
  path_ = pattern;
  previous_ = platform::ProcessInfo::environment("ORVU_HOME");
  platform::ProcessInfo::setEnvironment("ORVU_HOME", path_.string());
}

TempHome::~TempHome() {
  // Back to the home of the test process (see TestMain.cpp), never to none.
  platform::ProcessInfo::setEnvironment("ORVU_HOME", previous_);
  if (path_.empty()) return;
  std::error_code ec;
  // Tests may leave read-only entries behind; give the owner rights back first.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

RelativeHome::RelativeHome(const TempHome& home, const std::filesystem::path& relative)
    : path_(home.path() / relative) {
  std::error_code ec;
  previousFolder_ = std::filesystem::current_path(ec);
  std::filesystem::create_directories(path_, ec);
  // The relative ORVU_HOME names path_ only from this folder: with home /t/h and relative a/b,
  // both mean /t/h/a/b.
  std::filesystem::current_path(home.path(), ec);
  if (ec) ADD_FAILURE() << "cannot work in " << home.path() << ": " << ec.message();
  previousHome_ = platform::ProcessInfo::environment("ORVU_HOME");
  platform::ProcessInfo::setEnvironment("ORVU_HOME", relative.string());
}

RelativeHome::~RelativeHome() {
  platform::ProcessInfo::setEnvironment("ORVU_HOME", previousHome_);
  std::error_code ignored;
  std::filesystem::current_path(previousFolder_, ignored);
}

}  // namespace testsupport
