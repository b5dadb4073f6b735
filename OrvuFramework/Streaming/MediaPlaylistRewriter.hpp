#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/Streaming/PlaylistRewriteInput.hpp"

namespace orvu {

// Rewrites a media playlist so the player fetches its media files over
// HTTPS, and collects the content-key URIs. No state: may be called from any
// thread, concurrently; the debug log is called on the calling thread.
class MediaPlaylistRewriter {
 public:
  struct Result {
    std::string text;
    // Key URIs without quotes, each once, in order of first appearance, to
    // append to the asset's keyIds (no check against what it holds).
    std::vector<std::string> keyIds;
  };

  // `input.playlist` fetched from `playlistUrl`. Lines are read without
  // trailing CRs and the result ends its lines with LF; a leading byte-order
  // mark stays in front of the first line. Each relative URI
  // line, and each relative URI value of EXT-X-MAP, EXT-X-PART and
  // EXT-X-PRELOAD-HINT (quoted or not), is resolved against `playlistUrl`;
  // absolute URIs, key URIs and every other line stay as they are.
  static Result rewriteMediaPlaylist(const PlaylistRewriteInput& input,
                                     std::string_view playlistUrl);

  // `uri` resolved against `base` (PlaylistUriBase).
  static std::string absoluteUri(std::string_view uri, std::string_view base);

  // True when `uri` starts with a scheme and ":".
  static bool isAbsolute(std::string_view uri);
};

}  // namespace orvu
