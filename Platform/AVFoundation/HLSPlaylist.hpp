#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::hls {

// A tolerant reader of the HLS playlists the media stand-in loads. It accepts
// a byte-order mark, blank lines, CR LF endings, white space around lines,
// comments and tags between a variant and its URI line, and target durations
// below segment durations, and never throws: text that is not a playlist gives none.
// So does a media playlist with a number that is unreadable, negative or past
// its range: a media sequence or byte range beyond int64, a byte range whose
// end (offset + length) or a segment whose sequence number passes it, or a
// duration (each or all) that is not finite or longer than a media time at
// nanosecond scale holds. So every range it gives ends, and every sequence
// number lies, within int64.

// Attribute lists: NAME=value or NAME="quoted value" separated by commas. A
// quoted value keeps its commas and "=" signs; quotes are removed.
std::map<std::string, std::string> parseAttributes(std::string_view list);

struct Rendition {
  std::string type;  // AUDIO, SUBTITLES, CLOSED-CAPTIONS, VIDEO
  std::string groupId;
  std::string name;
  std::optional<std::string> language;
  std::optional<std::string> uri;
  bool isDefault = false;
  bool autoselect = false;
  bool forced = false;
  std::vector<std::string> characteristics;  // from CHARACTERISTICS
};

struct Variant {
  std::map<std::string, std::string> attributes;
  std::string uri;
};

struct MasterPlaylist {
  std::vector<Variant> variants;
  std::vector<Rendition> renditions;
};

struct ByteRange {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

struct Key {
  std::string method;  // NONE, AES-128, SAMPLE-AES, ...
  std::string uri;
  std::string keyFormat;  // "identity" when absent
  std::optional<std::array<std::uint8_t, 16>> iv;
};

struct Segment {
  std::string uri;
  double duration = 0;
  std::optional<ByteRange> byteRange;
  std::int64_t sequenceNumber = 0;
  std::optional<std::size_t> keyIndex;  // into MediaPlaylist::keys
  // The IV of the key line in force (a key written again may carry another).
  std::optional<std::array<std::uint8_t, 16>> iv;
};

struct MediaMap {
  std::string uri;
  std::optional<ByteRange> byteRange;
};

struct MediaPlaylist {
  std::vector<Segment> segments;
  std::vector<Key> keys;  // distinct by URI, in order of appearance; IV of the first line
  std::optional<MediaMap> map;
  double totalDuration = 0;
  std::int64_t mediaSequence = 0;
  bool endList = false;
};

// The lines the reader looks at: trimmed, blank ones and a leading
// byte-order mark left out.
std::vector<std::string_view> lines(std::string_view text);

// True when the text starts with #EXTM3U (after an optional byte-order mark).
bool isPlaylist(std::string_view text);
// A master playlist has at least one #EXT-X-STREAM-INF.
bool isMasterPlaylist(std::string_view text);
std::optional<MasterPlaylist> parseMaster(std::string_view text);
std::optional<MediaPlaylist> parseMedia(std::string_view text);

}  // namespace platform::hls
