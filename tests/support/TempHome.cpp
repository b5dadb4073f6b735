#include "tests/support/TempHome.hpp"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace testsupport {

TempHome::TempHome() {
  auto pattern = (std::filesystem::temp_directory_path() / "orvu-home-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot create a temporary home from " << pattern;
    return;
  }
  path_ = pattern;
  if (const char* previous = ::getenv("ORVU_HOME")) previous_ = previous;
  ::setenv("ORVU_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
  // Back to the home of the test process (see TestMain.cpp), never to none.
  if (previous_) {
    ::setenv("ORVU_HOME", previous_->c_str(), 1);
  } else {
    ::unsetenv("ORVU_HOME");
  }
  if (path_.empty()) return;
  std::error_code ec;
  // Tests may leave read-only entries behind; give the owner rights back first.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ec)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
