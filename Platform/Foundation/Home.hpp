#pragma once

#include <filesystem>

namespace platform {

// The app's home directory, always a plain absolute path: ORVU_HOME when set
// and not empty (lexically normal, and a relative one made absolute against
// the working folder when it is first seen, once), else
// $XDG_DATA_HOME/orvu-home, else $HOME/.local/share/orvu-home. Read from the
// environment (ProcessInfo::environment) on every call, as tests point it at
// a fresh directory; empty when none of these is known. Nothing here creates
// directories.
struct Home {
  static std::filesystem::path directory();
  static std::filesystem::path documents();    // <home>/Documents
  static std::filesystem::path caches();       // <home>/Library/Caches
  static std::filesystem::path preferences();  // <home>/Library/Preferences
};

}  // namespace platform
