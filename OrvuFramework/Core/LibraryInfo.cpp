/*
 * Answers who the library is and what it lacks here from compile-time constants alone, so calls
 * share no state and can come in any order.
 */
#include "OrvuFramework/Core/LibraryInfo.hpp"

namespace orvu {

std::string LibraryInfo::version() {
  return ORVU_VERSION;
}

std::string LibraryInfo::sdkHeader() {
  // Starting from a std::string makes each + a string concatenation. With ORVU_VERSION "1.2.3" the
  // result is "OrvuFramework/1.2.3".
  return std::string("OrvuFramework/") + ORVU_VERSION;
}

std::vector<std::string> LibraryInfo::missingOnThisPlatform() {
  // Neighbouring literals without a comma join into one entry, so a dropped comma silently merges
  // two capabilities into one line.
  return {
      "no FairPlay Streaming: a test key system stands in for it, so the public asset factories "
      "only print the simulator notice",
      "no metadata request: assets come from stored metadata through the library's builder "
      "(OrvuAssetBuilder)",
      "no decoding or rendering: the player advances its time on a clock, and the UI stand-ins "
      "record their state instead of drawing",
      "no adaptive bitrate switching and no live playlist reloads",
      "no background transfers across process death",
      "no lock screen or control centre: the remote-command and now-playing centres hold what the "
      "library sets, and the host or the tests send their events",
      "no Picture-in-Picture window: the host or the tests play the system's side (possible, "
      "started, ended)",
  };
}

}  // namespace orvu
