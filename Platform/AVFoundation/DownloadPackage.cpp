/*
 * Turns a downloaded HLS stream into names and playlist texts that refer to files in its own
 * folder. The functions work on strings and paths alone: they touch no disk and share no state, so
 * the caller creates the folders and writes the files. Both playlist rewriters go through their
 * input line by line, copying, replacing or dropping each line. They depend on the caller passing
 * the names under which the pieces were really stored. Tags that carry a URI are edited in place,
 * so their other attributes survive.
 */
#include "Platform/AVFoundation/DownloadPackage.hpp"

#include <cctype>
#include <cstdio>

#include "Platform/AVFoundation/HLSPlaylist.hpp"
#include "Platform/AVFoundation/MasterPlaylistLines.hpp"
#include "Platform/Foundation/UUID.hpp"

namespace platform::avinternal {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Where the value of the URI attribute starts and ends (the quotes excluded).
std::optional<std::pair<std::size_t, std::size_t>> uriValue(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  bool quoted = false;
  // For #EXT-X-MAP:URI="a.mp4" the scan matches at 11 and gives the pair (16, 21), the closing
  // quote being at 21.
  for (std::size_t i = colon + 1; i + 5 <= line.size(); ++i) {
    // Text inside quotes is skipped, so a quoted value that happens to contain ,URI= is not
    // mistaken for the attribute.
    if (line[i] == '"') quoted = !quoted;
    if (quoted) continue;
    // The name must follow the colon or a comma, or the tail of a longer attribute name would
    // match.
    bool atName = line[i - 1] == ':' || line[i - 1] == ',';
    if (atName && line.substr(i, 5) == "URI=\"") {
      std::size_t close = line.find('"', i + 5);
      if (close == std::string_view::npos) return std::nullopt;
      return std::make_pair(i + 5, close);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string safeFileComponent(std::string_view text, std::string_view fallback) {
  std::string safe;
  for (char c : text.substr(0, 128)) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters, spoiling UTF-8 text.
    bool bad = c == '/' || c == '\\' || c == '%' || static_cast<unsigned char>(c) < 0x20;
    safe += bad ? '_' : c;
  }
  if (safe.empty()) return std::string(fallback);
  // Runs after the replacement, so "../x" first becomes ".._x" and then "_._x".
  if (safe.front() == '.') safe.front() = '_';
  return safe;
}

std::filesystem::path newPackagePath(const std::filesystem::path& downloads,
                                     std::string_view title) {
  // The random suffix lets two downloads with the same title get different folders. The path is
  // only composed here, neither created nor looked up.
  std::string safe = safeFileComponent(title, "download");
  auto id = UUID::random();
  // Four bytes of two digits each, plus the terminating null.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", id.bytes[0], id.bytes[1], id.bytes[2],
                id.bytes[3]);
  return downloads / (safe + "_" + hex + ".movpkg");
}

std::string localFileName(const URL& url, std::string_view stem) {
  std::string ext = url.pathExtension();
  // An extension that is empty, longer than 8 characters or not purely alphanumeric is given up
  // whole for "bin", not trimmed. Stem "7" with extension "m4s" gives "7.m4s".
  bool ok = !ext.empty() && ext.size() <= 8;
  for (char c : ext) ok = ok && std::isalnum(static_cast<unsigned char>(c));
  return std::string(stem) + "." + (ok ? ext : "bin");
}

std::string replacingURIAttribute(std::string_view line, std::string_view uri) {
  auto at = uriValue(line);
  if (!at) return std::string(line);
  std::string out(line.substr(0, at->first));
  out += uri;
  // The rest starts at the closing quote, so both quotes of the original line are kept and `uri`
  // must come without its own.
  out += line.substr(at->second);
  return out;
}

std::string localMediaPlaylist(std::string_view text, const URL& playlistURL,
                               const std::vector<std::string>& segmentNames,
                               const std::optional<std::string>& mapName) {
  std::string out;
  std::size_t segment = 0;
  for (std::string_view line : hls::lines(text)) {
    // Each range is stored as a file of its own, so an offset into the original resource would
    // point at the wrong bytes.
    if (startsWith(line, "#EXT-X-BYTERANGE:")) continue;
    if (startsWith(line, "#EXT-X-MAP:")) {
      if (mapName) out += "#EXT-X-MAP:URI=\"" + *mapName + "\"\n";
      continue;
    }
    if (startsWith(line, "#EXT-X-KEY:")) {
      auto at = uriValue(line);
      // Without a URI attribute this stays empty, the test below fails and the tag is copied
      // unchanged at the end of the loop.
      std::string_view uri = at ? line.substr(at->first, at->second - at->first) : "";
      auto absolute = URL::string(uri);
      auto resolved = URL::string(uri, playlistURL);
      // Only a URI without a scheme is rewritten: "k.bin" would otherwise resolve against the
      // package folder, while one that has a scheme already names its key wherever the playlist
      // lies.
      if (at && !uri.empty() && (!absolute || absolute->scheme().empty()) && resolved) {
        out += replacingURIAttribute(line, resolved->absoluteString()) + "\n";
        continue;
      }
    }
    if (!startsWith(line, "#")) {
      // The names are matched by position alone, so they must be in playlist order; URI lines
      // beyond the last name are dropped.
      if (segment < segmentNames.size()) out += segmentNames[segment++] + "\n";
      continue;
    }
    out += std::string(line) + "\n";
  }
  return out;
}

std::string localMasterPlaylist(std::string_view masterText,
                                const std::map<std::string, std::string>& renditionPaths,
                                const std::string& variantPath) {
  if (!hls::isMasterPlaylist(masterText))
    return "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + variantPath + "\n";
  std::string out;
  bool variantWritten = false;
  // The variant the player downloaded is the first with a URI line, paired
  // as the player pairs them; the lines between it and its URI follow it.
  hls::MasterPlaylistLines reader(masterText);
  while (auto read = reader.next()) {
    using Role = hls::MasterPlaylistLines::Role;
    const std::string_view line = hls::MasterPlaylistLines::trimmed(read->text);
    if (line.empty() || read->role == Role::lostVariant || read->role == Role::variantUri) {
      continue;
    } else if (read->role == Role::variant) {
      // Later variants are dropped, as only the first has a local playlist to point at.
      if (variantWritten) continue;
      variantWritten = true;
      // The URI goes directly below its tag, as HLS requires; the original URI line is skipped
      // above when the reader reaches it.
      out += std::string(line) + "\n" + variantPath + "\n";
    } else if (startsWith(line, "#EXT-X-I-FRAME-STREAM-INF:")) {
      continue;
    } else if (startsWith(line, "#EXT-X-MEDIA:")) {
      // 13 is the length of "#EXT-X-MEDIA:", leaving the attribute list alone.
      auto attributes = hls::parseAttributes(line.substr(13));
      auto uri = attributes.find("URI");
      if (uri == attributes.end()) {
        out += std::string(line) + "\n";
        continue;
      }
      // The lookup uses the URI exactly as the master writes it, so the map's keys must not be
      // resolved to absolute form.
      auto local = renditionPaths.find(uri->second);
      if (local != renditionPaths.end()) out += replacingURIAttribute(line, local->second) + "\n";
    } else if (startsWith(line, "#")) {
      out += std::string(line) + "\n";
    }
  }
  return out;
}

}  // namespace platform::avinternal
