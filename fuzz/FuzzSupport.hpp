#pragma once

// What the fuzz targets share: an invariant check that aborts with the line
// that states it, and a temporary app home for targets that write files.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

// A broken invariant aborts with the line that states it.
#define require(condition)                                                                     \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                            \
    }                                                                                          \
  } while (false)

namespace fuzzsupport {

// Points ORVU_HOME at a new temporary directory, removed at exit, so that
// nothing a target writes reaches the real home. Call once, from
// LLVMFuzzerInitialize, before any library call.
inline std::filesystem::path useTempHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvu-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  static const std::filesystem::path home = pattern;
  ::setenv("ORVU_HOME", home.c_str(), 1);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  });
  return home;
}

}  // namespace fuzzsupport
