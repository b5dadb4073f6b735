#pragma once

#include <string>
#include <vector>

namespace orvu {

// What this build of the library is and can do on the machine it runs on.
struct LibraryInfo {
  static std::string version();
  // The value of the "orvu-sdk" header the library sends.
  static std::string sdkHeader();
  // Short lines, one per capability the library lacks here.
  static std::vector<std::string> missingOnThisPlatform();
};

}  // namespace orvu
