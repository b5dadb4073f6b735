/*
 * Turns the text of an HLS playlist into plain structs, or into none when it does not begin as
 * one. parseMaster takes its lines from MasterPlaylistLines, so variants meet their URIs under
 * that class's rule. parseMedia goes over lines() and carries what tags say to the URI lines below
 * them: a duration and a byte range serve one segment, a key stays in force until the next key
 * line. The small number parsers report bad input as none, and parseMedia then gives up the whole
 * playlist for a bad count, duration or range.
 */
#include "Platform/AVFoundation/HLSPlaylist.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

#include "Platform/AVFoundation/MasterPlaylistLines.hpp"

namespace platform::hls {
namespace {

std::string_view trim(std::string_view s) {
  return MasterPlaylistLines::trimmed(s);
}

// substr clamps to the length of s, so a line shorter than the prefix compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kByteOrderMark = MasterPlaylistLines::byteOrderMark;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// What a media time at nanosecond scale holds.
constexpr double kMaxSeconds = static_cast<double>(kInt64Max) / 1e9;

// A whole number from 0 up to the int64 maximum, nothing else.
std::optional<std::int64_t> parseCount(std::string_view s) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars reads a minus sign, so "-1" parses and falls to v < 0. "12x" stops before the end,
  // and an empty view is an error.
  if (ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

// Seconds from 0 up to what a media time holds; none for NaN and infinities.
std::optional<double> parseSeconds(std::string_view s) {
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The range test is negated on purpose: NaN fails both comparisons and is refused, where "v < 0
  // || v > kMaxSeconds" would let it pass.
  if (ec != std::errc() || p != s.data() + s.size() || !(v >= 0 && v <= kMaxSeconds))
    return std::nullopt;
  return v;
}

// "<n>[@<o>]"; without an offset the range follows the previous one. None
// when its end (offset + length) does not fit an int64.
std::optional<ByteRange> parseByteRange(std::string_view s, std::int64_t nextOffset) {
  // Without "@" find gives npos, and substr(0, npos) is the whole text. After "500@1000" a plain
  // "200" starts at 1500.
  auto at = s.find('@');
  auto length = parseCount(s.substr(0, at));
  if (!length) return std::nullopt;
  std::int64_t offset = nextOffset;
  if (at != std::string_view::npos) {
    auto o = parseCount(s.substr(at + 1));
    if (!o) return std::nullopt;
    offset = *o;
  }
  // Neither number is negative here, so the subtraction cannot overflow as offset + length could.
  if (offset > kInt64Max - *length) return std::nullopt;
  return ByteRange{offset, *length};
}

std::optional<std::array<std::uint8_t, 16>> parseIV(std::string_view s) {
  // Two characters of prefix and 32 hex digits; a shorter number is not padded.
  if (s.size() != 34 || (s.substr(0, 2) != "0x" && s.substr(0, 2) != "0X")) return std::nullopt;
  std::array<std::uint8_t, 16> iv{};
  for (std::size_t i = 0; i < 16; ++i) {
    unsigned v = 0;
    auto [p, ec] = std::from_chars(s.data() + 2 + 2 * i, s.data() + 4 + 2 * i, v, 16);
    // Both digits of the pair must be used up, so "1g" fails although from_chars reads the 1.
    if (ec != std::errc() || p != s.data() + 4 + 2 * i) return std::nullopt;
    iv[i] = static_cast<std::uint8_t>(v);
  }
  return iv;
}

// An absent name and an empty value look the same here; callers that must tell them apart ask
// count() first.
std::string get(const std::map<std::string, std::string>& a, const std::string& k) {
  auto it = a.find(k);
  return it == a.end() ? std::string() : it->second;
}

}  // namespace

// The views point into `text`, which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  if (startsWith(text, kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    line = trim(line);
    if (!line.empty()) out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::map<std::string, std::string> parseAttributes(std::string_view list) {
  std::map<std::string, std::string> out;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ',' || list[i] == ' ')) ++i;
    std::size_t eq = list.find('=', i);
    // What is left has no "=", so it holds no further attribute and is dropped.
    if (eq == std::string_view::npos) break;
    std::string name(trim(list.substr(i, eq - i)));
    i = eq + 1;
    std::string value;
    if (i < list.size() && list[i] == '"') {
      std::size_t close = list.find('"', i + 1);
      // An unclosed quote takes the rest of the list; i then ends one past the size, which ends
      // the outer loop.
      if (close == std::string_view::npos) close = list.size();
      value = std::string(list.substr(i + 1, close - i - 1));
      // Stands on the comma after the quote, which the next round skips: A=1,B="x,y" gives A as 1
      // and B as x,y.
      i = close + 1;
    } else {
      std::size_t comma = list.find(',', i);
      if (comma == std::string_view::npos) comma = list.size();
      value = std::string(trim(list.substr(i, comma - i)));
      i = comma;
    }
    // A repeated name keeps its last value.
    if (!name.empty()) out[name] = value;
  }
  return out;
}

bool isPlaylist(std::string_view text) {
  auto all = lines(text);
  return !all.empty() && startsWith(all.front(), "#EXTM3U");
}

bool isMasterPlaylist(std::string_view text) {
  return isPlaylist(text) && text.find("#EXT-X-STREAM-INF") != std::string_view::npos;
}

std::optional<MasterPlaylist> parseMaster(std::string_view text) {
  if (!isPlaylist(text)) return std::nullopt;
  MasterPlaylist out;
  // A variant without a URI line is left out.
  std::map<std::string, std::string> waiting;
  MasterPlaylistLines reader(text);
  while (auto read = reader.next()) {
    // The reader knows a variant tag behind leading white space but leaves that space in place, so
    // it must go before a fixed prefix length is cut off.
    const std::string_view line = trim(read->text);
    if (read->role == MasterPlaylistLines::Role::variant) {
      // This role promises a URI line further on, so `waiting` is always picked up. A lostVariant
      // matches no branch here.
      waiting = parseAttributes(line.substr(MasterPlaylistLines::variantTag.size()));
    } else if (read->role == MasterPlaylistLines::Role::variantUri) {
      out.variants.push_back({std::move(waiting), std::string(line)});
      waiting.clear();
    } else if (startsWith(line, "#EXT-X-MEDIA:")) {
      auto a = parseAttributes(line.substr(13));
      Rendition r;
      r.type = get(a, "TYPE");
      r.groupId = get(a, "GROUP-ID");
      r.name = get(a, "NAME");
      // Language and URI stay none when absent, unlike the plain strings above, which become
      // empty.
      if (a.count("LANGUAGE")) r.language = a["LANGUAGE"];
      if (a.count("URI")) r.uri = a["URI"];
      r.isDefault = get(a, "DEFAULT") == "YES";
      r.autoselect = get(a, "AUTOSELECT") == "YES";
      r.forced = get(a, "FORCED") == "YES";
      std::string all = get(a, "CHARACTERISTICS");
      std::string_view chars = all;
      while (!chars.empty()) {
        auto comma = chars.find(',');
        auto c = trim(chars.substr(0, comma));
        if (!c.empty()) r.characteristics.emplace_back(c);
        if (comma == std::string_view::npos) break;
        chars.remove_prefix(comma + 1);
      }
      if (!r.type.empty()) out.renditions.push_back(std::move(r));
    }
  }
  return out;
}

std::optional<MediaPlaylist> parseMedia(std::string_view text) {
  if (!isPlaylist(text)) return std::nullopt;
  MediaPlaylist out;
  std::optional<std::size_t> currentKey;
  // Kept apart from the key list: a repeated key shares one entry there, but its line may bring a
  // different IV.
  std::optional<std::array<std::uint8_t, 16>> currentIV;
  double pendingDuration = 0;  // the next segment's, from its EXTINF
  std::optional<ByteRange> pendingRange;
  std::int64_t nextOffset = 0;
  // A number past its range or outside its domain makes the playlist none.
  for (std::string_view line : lines(text)) {
    if (startsWith(line, "#EXT-X-MEDIA-SEQUENCE:")) {
      auto sequence = parseCount(trim(line.substr(22)));
      if (!sequence) return std::nullopt;
      // Has to come before the first segment, as each segment is numbered when its URI line is
      // read.
      out.mediaSequence = *sequence;
    } else if (startsWith(line, "#EXTINF:")) {
      // In "#EXTINF:6.0,Title" the comma is at 11, so 3 characters are taken. Without a comma the
      // count is huge and substr clamps it to the rest.
      const auto seconds = parseSeconds(trim(line.substr(8, line.find(',') - 8)));
      if (!seconds) return std::nullopt;
      pendingDuration = *seconds;
    } else if (startsWith(line, "#EXT-X-BYTERANGE:")) {
      pendingRange = parseByteRange(trim(line.substr(17)), nextOffset);
      if (!pendingRange) return std::nullopt;
    } else if (startsWith(line, "#EXT-X-KEY:")) {
      auto a = parseAttributes(line.substr(11));
      Key key{get(a, "METHOD"), get(a, "URI"), get(a, "KEYFORMAT"), std::nullopt};
      if (key.keyFormat.empty()) key.keyFormat = "identity";
      if (a.count("IV")) key.iv = parseIV(a["IV"]);
      currentIV = key.iv;
      // Segments from here on are in the clear until another key line.
      if (key.method == "NONE" || key.method.empty()) {
        currentKey.reset();
        continue;
      }
      // The size stands for "not found". Lines for K1, K2 and K1 again give two keys and the
      // indexes 0, 1, 0.
      std::size_t index = out.keys.size();
      for (std::size_t k = 0; k < out.keys.size(); ++k)
        if (out.keys[k].uri == key.uri && out.keys[k].method == key.method) index = k;
      if (index == out.keys.size()) out.keys.push_back(std::move(key));
      currentKey = index;
    } else if (startsWith(line, "#EXT-X-MAP:")) {
      auto a = parseAttributes(line.substr(11));
      MediaMap map{get(a, "URI"), std::nullopt};
      if (a.count("BYTERANGE")) {
        // A map has no range before it to follow, so a missing offset means 0.
        map.byteRange = parseByteRange(a["BYTERANGE"], 0);
        if (!map.byteRange) return std::nullopt;
      }
      // The first map wins, yet the range of a later one must still be readable.
      if (!out.map) out.map = std::move(map);
    } else if (startsWith(line, "#EXT-X-ENDLIST")) {
      out.endList = true;
    } else if (!startsWith(line, "#")) {
      const auto index = static_cast<std::int64_t>(out.segments.size());
      // Guards the sum below: with a media sequence of 100 the third segment gets 102.
      if (index > kInt64Max - out.mediaSequence) return std::nullopt;
      Segment s;
      s.uri = std::string(line);
      s.duration = pendingDuration;
      s.byteRange = pendingRange;
      // Cannot overflow, since parseByteRange has checked this sum.
      if (pendingRange) nextOffset = pendingRange->offset + pendingRange->length;
      s.sequenceNumber = out.mediaSequence + index;
      s.keyIndex = currentKey;
      if (currentKey) s.iv = currentIV;
      out.totalDuration += s.duration;
      // Durations that are each in range can still add up to more than a media time holds.
      if (!(out.totalDuration <= kMaxSeconds)) return std::nullopt;
      out.segments.push_back(std::move(s));
      // Used up by this segment; one without its own EXTINF gets duration 0.
      pendingDuration = 0;
      pendingRange.reset();
    }
  }
  return out;
}

}  // namespace platform::hls
