#include "OrvuFramework/Streaming/MediaPlaylistRewriter.hpp"

#include <cstddef>
#include <utility>

#include "OrvuFramework/Streaming/Utils.hpp"

namespace orvu {
namespace {

constexpr std::string_view keyTag = "#EXT-X-KEY:";
constexpr std::string_view mapTag = "#EXT-X-MAP:";
constexpr std::string_view byteRangeTag = "#EXT-X-BYTERANGE:";

std::string_view withoutCarriageReturn(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::string withoutQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '"') out.push_back(c);
  }
  return out;
}

std::optional<std::string> uriAttribute(std::string_view line, std::string_view tag) {
  auto attributes = Utils::parseAttributeList(line, tag);
  auto found = attributes.find("URI");
  if (found == attributes.end()) return std::nullopt;
  return std::move(found->second);
}

bool boundsUri(char c) {
  return c == '\n' || c == '"';
}

// `text` with its lines' trailing CRs dropped and, when `from` is not empty,
// each occurrence of `from` that is a whole line or a whole quoted value
// replaced by `to`.
std::string normalised(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + (from.empty() ? 0 : text.size() / 8));
  std::size_t lineStart = 0;
  while (lineStart <= text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    const bool last = lineEnd == std::string_view::npos;
    if (last) lineEnd = text.size();
    const std::string_view line =
        withoutCarriageReturn(text.substr(lineStart, lineEnd - lineStart));
    if (from.empty() || line.size() < from.size()) {
      out.append(line);
    } else {
      std::size_t copied = 0;
      std::size_t hit = line.find(from);
      while (hit != std::string_view::npos) {
        const std::size_t after = hit + from.size();
        if ((hit == 0 || boundsUri(line[hit - 1])) &&
            (after == line.size() || boundsUri(line[after]))) {
          out.append(line.substr(copied, hit - copied)).append(to);
          copied = after;
          hit = line.find(from, after);
        } else {
          hit = line.find(from, hit + 1);
        }
      }
      out.append(line.substr(copied));
    }
    if (last) break;
    out.push_back('\n');
    lineStart = lineEnd + 1;
  }
  return out;
}

}  // namespace

bool MediaPlaylistRewriter::isAbsolute(std::string_view uri) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (uri.empty() || !letter(uri.front())) return false;
  for (std::size_t i = 1; i < uri.size(); ++i) {
    const char c = uri[i];
    if (c == ':') return true;
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '.' && c != '-') return false;
  }
  return false;
}

std::string MediaPlaylistRewriter::absoluteUri(std::string_view uri, std::string_view base) {
  std::string_view trimmed = base.substr(0, base.find_first_of("?#"));
  // The path starts after "scheme://authority"; without an authority the
  // whole text is path.
  std::size_t pathStart = 0;
  if (const std::size_t separator = trimmed.find("://"); separator != std::string_view::npos) {
    pathStart = trimmed.find('/', separator + 3);
    if (pathStart == std::string_view::npos) pathStart = trimmed.size();
  }
  const std::size_t slash = trimmed.rfind('/');
  std::string out;
  out.reserve(trimmed.size() + uri.size() + 1);
  if (slash != std::string_view::npos && slash >= pathStart) {
    appendQuotableUrl(out, trimmed.substr(0, slash + 1));
  } else if (pathStart > 0) {
    appendQuotableUrl(out, trimmed);
    out.push_back('/');
  }
  out.append(uri);
  return out;
}

MediaPlaylistRewriter::Result MediaPlaylistRewriter::rewriteMediaPlaylist(
    const PlaylistRewriteInput& input, std::string_view playlistUrl) {
  const std::string_view text = input.playlist;
  const auto& sink = input.debugLog;
  writeDebugLine(sink, "#### CMAF Debug: MEDIA -- Original Media Manifest is ", text);

  Result result;
  std::string keyUri;
  std::string streamUri;
  // After an EXT-X-BYTERANGE the next URI line names the stream; tag lines
  // in between are read as tags, never taken as the URI.
  bool awaitingUri = false;
  std::size_t lineStart = 0;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view line =
        withoutCarriageReturn(text.substr(lineStart, lineEnd - lineStart));
    lineStart = lineEnd + 1;
    if (line.empty()) continue;

    if (awaitingUri && line.front() != '#') {
      streamUri.assign(line);
      awaitingUri = false;
      writeDebugLine(sink, "#### CMAF Debug: Stream Track Uri Found ", streamUri);
    } else if (line.starts_with(keyTag)) {
      if (auto uri = uriAttribute(line, keyTag)) {
        keyUri.assign(*uri);
        writeDebugLine(sink, "#### CMAF Debug: MEDIA -- skd Uri Found ", keyUri);
        result.keyIds.push_back(withoutQuotes(keyUri));
      }
    } else if (line.starts_with(mapTag)) {
      if (auto uri = uriAttribute(line, mapTag)) {
        streamUri = withoutQuotes(*uri);
        writeDebugLine(sink, "#### CMAF Debug: Stream Track Uri Found ", *uri);
      }
    } else if (line.starts_with(byteRangeTag)) {
      awaitingUri = true;
    }
    if (!keyUri.empty() && !streamUri.empty()) break;
  }
  if (streamUri.empty()) writeDebugLine(sink, "#### CMAF Debug: UH-OH!! Stream Uri Not Found!!");

  if (streamUri.empty() || isAbsolute(streamUri)) {
    result.text = normalised(text, {}, {});
  } else {
    result.text = normalised(text, streamUri, absoluteUri(streamUri, playlistUrl));
  }
  writeDebugLine(sink, "#### CMAF Debug: MEDIA -- Updated Media Manifest is ", result.text);
  return result;
}

}  // namespace orvu
