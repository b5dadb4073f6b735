/*
 * Answers a request for a caption file with a playlist of one segment. The request's URL is turned
 * into the file's https URL, then set into fixed playlist text with the duration in two forms. A
 * step without usable input yields none, and subtitlePlaylist passes that on.
 */
#include "OrvuFramework/Streaming/SubtitlePlaylist.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace orvu {

std::optional<std::string> SubtitlePlaylist::captionFileUrl(std::string_view requestUrl) {
  const std::size_t colon = requestUrl.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string url = "https";
  url.append(requestUrl.substr(colon));
  return url;
}

std::optional<std::string> SubtitlePlaylist::makeSubtitlePlaylist(double duration,
                                                                  std::string_view url) {
  // 2^63 is the first double past the signed 64-bit range.
  if (!std::isfinite(duration) || duration >= 9223372036854775808.0 ||
      duration < -9223372036854775808.0) {
    return std::nullopt;
  }
  // A line break would end the segment's URI early and let the rest read as further playlist
  // lines.
  if (url.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  const auto whole = static_cast<std::int64_t>(std::trunc(duration));
  // to_chars is locale-free: the segment duration always uses a point.
  char target[32];
  const auto targetEnd = std::to_chars(target, target + sizeof target, whole).ptr;
  // Within the range checked above the text needs at most 24 characters (sign, 19 digits, point,
  // three decimals), so to_chars cannot run out of room.
  char segment[400];
  const auto segmentEnd =
      std::to_chars(segment, segment + sizeof segment, duration, std::chars_format::fixed, 3).ptr;

  std::string text =
      "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"
      "#EXT-X-ALLOW-CACHE:NO\n#EXT-X-TARGETDURATION:";
  text.append(target, targetEnd);
  text.append("\n#EXTINF:");
  text.append(segment, segmentEnd);
  text.append(", no desc\n");
  text.append(url);
  text.append("\n#EXT-X-ENDLIST");
  return text;
}

std::optional<std::string> SubtitlePlaylist::subtitlePlaylist(const PlaylistRewriteInput& input,
                                                              std::string_view requestUrl) {
  if (!input.duration) return std::nullopt;
  auto url = captionFileUrl(requestUrl);
  if (!url) return std::nullopt;
  return makeSubtitlePlaylist(*input.duration, *url);
}

}  // namespace orvu
