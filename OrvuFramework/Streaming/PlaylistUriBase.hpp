#pragma once

#include <string>
#include <string_view>

namespace orvu {

// The URL of a playlist, which the relative URIs inside it resolve against.
// Immutable once made: may be used from any thread, concurrently.
class PlaylistUriBase {
 public:
  explicit PlaylistUriBase(std::string_view playlistUrl);

  // Appends `uri` resolved: one starting with "//" takes the playlist's
  // scheme, one starting with a single "/" its scheme and authority; any
  // other follows the playlist's directory (the URL without query, fragment
  // and last path element, ending in "/") unchanged, dot segments and all.
  // Without a "scheme://" in the URL every URI follows the directory. A
  // double quote, CR or LF of the URL is percent-encoded so the result stays
  // one quotable line.
  void append(std::string& out, std::string_view uri) const;
  std::string resolve(std::string_view uri) const;

 private:
  std::string directory_;
  // "scheme://authority" and "scheme:", both empty without "://".
  std::string origin_;
  std::string scheme_;
};

}  // namespace orvu
