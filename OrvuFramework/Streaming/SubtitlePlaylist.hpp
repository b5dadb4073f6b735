#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "OrvuFramework/Streaming/PlaylistRewriteInput.hpp"

namespace orvu {

// The one-segment playlist that stands for a caption file. No state: may be
// called from any thread, concurrently.
class SubtitlePlaylist {
 public:
  // "https" followed by `requestUrl` from its first ":" on; none without ":".
  static std::optional<std::string> captionFileUrl(std::string_view requestUrl);

  // The playlist whose one segment is `url`, as long as `duration` (target
  // duration truncated to whole seconds, segment duration with three
  // decimals). None when the duration is not finite or outside the 64-bit
  // range, or when `url` holds a CR or LF.
  static std::optional<std::string> makeSubtitlePlaylist(double duration, std::string_view url);

  // The answer to a caption request URL: none without a duration or a ":"
  // in the URL.
  static std::optional<std::string> subtitlePlaylist(const PlaylistRewriteInput& input,
                                                     std::string_view requestUrl);
};

}  // namespace orvu
