#include "OrvuFramework/Core/LibraryInfo.hpp"

namespace orvu {

std::string LibraryInfo::version() {
  return ORVU_VERSION;
}

std::string LibraryInfo::sdkHeader() {
  return std::string("OrvuFramework/") + ORVU_VERSION;
}

std::vector<std::string> LibraryInfo::missingOnThisPlatform() {
  return {
      "no FairPlay Streaming: a test key system stands in, so the public asset factories only "
      "print the simulator notice",
      "no decoding or rendering: the player advances time on a clock, the UI records its state",
      "no adaptive bitrate switching and no live playlist reloads",
      "no background transfers across process death",
  };
}

}  // namespace orvu
