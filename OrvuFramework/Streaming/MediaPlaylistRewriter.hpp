#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/Streaming/PlaylistRewriteInput.hpp"

namespace orvu {

// Rewrites a media playlist so the player fetches its one media file over
// HTTPS, and collects the content-key URIs. No state: may be called from any
// thread, concurrently; the debug log is called on the calling thread.
class MediaPlaylistRewriter {
 public:
  struct Result {
    std::string text;
    // Key URIs without quotes, in playlist order, to append to the asset's
    // keyIds (no duplicate check).
    std::vector<std::string> keyIds;
  };

  // `input.playlist` fetched from `playlistUrl`. Lines are read without a
  // trailing CRs and the result ends its lines with LF. The walk collects key
  // URIs until it has both a key and the stream URI (the EXT-X-MAP URI, or the
  // URI line after an EXT-X-BYTERANGE); then each whole occurrence of a
  // relative stream URI (a line, or a quoted value) is made absolute against
  // `playlistUrl`. An absolute stream URI stays as it is.
  static Result rewriteMediaPlaylist(const PlaylistRewriteInput& input,
                                     std::string_view playlistUrl);

  // `base` without query, fragment and last path element (ending in "/"),
  // then `uri` unchanged. A double quote, CR or LF in `base` is
  // percent-encoded so the result stays one quotable line.
  static std::string absoluteUri(std::string_view uri, std::string_view base);

  // True when `uri` starts with a scheme and ":".
  static bool isAbsolute(std::string_view uri);
};

}  // namespace orvu
