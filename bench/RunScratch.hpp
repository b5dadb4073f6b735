#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

// A folder in the temporary directory for what one run of a benchmark writes
// (`prefix` names it), made on first use and removed as the process exits.
inline const std::filesystem::path& runScratch(const char* prefix) {
  // Never destroyed: the exit handler that removes it runs after the
  // destructors of statics made before it was registered.
  static const std::filesystem::path* scratch = [prefix] {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      std::fprintf(stderr, "%s: no scratch directory\n", prefix);
      std::exit(2);
    }
    auto* path = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*scratch, ignored);
    });
    return path;
  }();
  return *scratch;
}

}  // namespace bench
