// Reads arbitrary text as a URL, and as a reference resolved against a second
// URL (the input split at its first newline), the way playlists, keys and
// segments are resolved. Traps when a URL's text does not parse back to the
// same parts, or percent coding does not round-trip.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.hpp"
#include "Platform/Foundation/URL.hpp"

using platform::URL;

namespace {

// The text of a URL parses back to the same parts (an empty text is no URL:
// a base of only a fragment leaves nothing once the fragment goes).
void checkReparses(const URL& url) {
  if (url.absoluteString().empty()) return;
  auto again = URL::string(url.absoluteString());
  require(again);
  require(again->scheme() == url.scheme());
  require(again->host() == url.host());
  require(again->port() == url.port());
  require(again->user() == url.user());
  require(again->percentEncodedPath() == url.percentEncodedPath());
  require(again->query() == url.query());
  require(again->fragment() == url.fragment());
}

void walk(const URL& url) {
  checkReparses(url);
  (void)url.lastPathComponent();
  (void)url.pathExtension();
  (void)url.hasDirectoryPath();
  checkReparses(url.appendingPathComponent("seg 1.ts"));
  checkReparses(url.deletingLastPathComponent());
  checkReparses(url.appendingPathExtension("m3u8"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto newline = input.find('\n');
  const std::string_view text = input.substr(0, newline);
  const std::string_view baseText =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  auto url = URL::string(text);
  if (url) {
    require(url->absoluteString() == text);
    walk(*url);
  }
  if (auto base = URL::string(baseText)) {
    walk(*base);
    if (auto resolved = URL::string(text, *base)) walk(*resolved);
  }

  const std::string decoded = URL::percentDecode(text);
  require(URL::percentDecode(URL::percentEncode(text)) == text);
  require(URL::percentDecode(URL::percentEncode(decoded, "")) == decoded);
  const auto file = URL::fileURLWithPath(decoded);
  require(file.isFileURL());
  // A relative path is taken from the working directory.
  const std::string path = decoded.empty() || decoded.front() == '/'
                               ? decoded
                               : std::filesystem::current_path().string() + "/" + decoded;
  require(file.path() == path || file.path() + "/" == path);
  checkReparses(file);
  return 0;
}
