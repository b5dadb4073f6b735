/*
 * Splits a media playlist at each LF and picks the treatment of a line from its first characters.
 * rewriteMediaPlaylist makes one MediaRewrite per call, whose run feeds the lines in order to
 * appendLine; tags with no branch there go on to appendTag. Output text and key ids gather in the
 * caller's Result, while a few flags carry what earlier lines said to later ones. Diagnostics go
 * to the input's debug log and do not affect the text.
 */
#include "OrvuFramework/Streaming/MediaPlaylistRewriter.hpp"

#include <cstddef>
#include <unordered_set>
#include <utility>

#include "OrvuFramework/Streaming/PlaylistUriBase.hpp"
#include "OrvuFramework/Streaming/Utils.hpp"

namespace orvu {
namespace {

constexpr std::string_view keyTag = "#EXT-X-KEY:";
constexpr std::string_view mapTag = "#EXT-X-MAP:";
constexpr std::string_view byteRangeTag = "#EXT-X-BYTERANGE:";
// Tags whose URI names something the player fetches from the playlist's place.
constexpr std::string_view mediaUriTags[] = {mapTag, "#EXT-X-PART:", "#EXT-X-PRELOAD-HINT:"};

std::string_view withoutCarriageReturn(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Drops every double quote, inner ones too, not just a surrounding pair.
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
  return PlaylistUriBase(base).resolve(uri);
}

namespace {

// One pass over the playlist, line by line, writing the rewritten text.
class MediaRewrite {
 public:
  MediaRewrite(const PlaylistRewriteInput& input, std::string_view playlistUrl,
               MediaPlaylistRewriter::Result& result)
      : sink_(input.debugLog), base_(playlistUrl), result_(result) {}

  void run(std::string_view text) {
    std::string& out = result_.text;
    out.reserve(text.size() + text.size() / 2);
    text = copyByteOrderMark(out, text);
    std::size_t lineStart = 0;
    // With <= a text ending in LF gets one last, empty line, so "a\n" comes out as "a\n" and an
    // empty text as nothing.
    while (lineStart <= text.size()) {
      std::size_t lineEnd = text.find('\n', lineStart);
      const bool last = lineEnd == std::string_view::npos;
      if (last) lineEnd = text.size();
      appendLine(withoutCarriageReturn(text.substr(lineStart, lineEnd - lineStart)));
      if (last) break;
      out.push_back('\n');
      lineStart = lineEnd + 1;
    }
    if (!streamFound_) writeDebugLine(sink_, "#### CMAF Debug: UH-OH!! Stream Uri Not Found!!");
  }

 private:
  void appendLine(std::string_view line) {
    std::string& out = result_.text;
    // The empty test must come first, since the later branches read line.front().
    if (line.empty() || line.front() == ' ' || line.front() == '\t') {
      out.append(line);
    } else if (line.front() != '#') {
      // A URI line: a segment, or the one media file of a byte-range playlist.
      if (afterByteRange_) streamUriFound(line);
      // Only a URI line clears the flag, so other tags may stand between the byte range and its
      // URI.
      afterByteRange_ = false;
      if (MediaPlaylistRewriter::isAbsolute(line)) {
        out.append(line);
      } else {
        base_.append(out, line);
      }
    } else if (line.starts_with(keyTag)) {
      collectKey(line);
      out.append(line);
    } else if (line.starts_with(byteRangeTag)) {
      afterByteRange_ = true;
      out.append(line);
    } else {
      appendTag(line);
    }
  }

  void appendTag(std::string_view line) {
    std::string& out = result_.text;
    for (std::string_view tag : mediaUriTags) {
      if (!line.starts_with(tag)) continue;
      // The value is a view into the line, quotes included, which lets appendReplacingValue swap
      // it in place.
      const auto value = Utils::lastAttribute(line.substr(tag.size()), "URI");
      if (!value) break;
      if (tag == mapTag) streamUriFound(*value);
      const std::string_view uri = Utils::unquoted(*value);
      // break leads to the plain copy after the loop; the return below keeps a rewritten line from
      // being written twice.
      if (uri.empty() || MediaPlaylistRewriter::isAbsolute(uri)) break;
      Utils::appendReplacingValue(out, line, *value, base_.resolve(uri));
      return;
    }
    out.append(line);
  }

  // Every key URI once, in order of first appearance.
  void collectKey(std::string_view line) {
    const auto uri = uriAttribute(line, keyTag);
    if (!uri) return;
    writeDebugLine(sink_, "#### CMAF Debug: MEDIA -- skd Uri Found ", *uri);
    std::string keyId = withoutQuotes(*uri);
    // insert copies keyId because it is passed as an lvalue, so the string is still whole when
    // moved into the result. A repeated key is logged again but not listed again.
    if (seenKeyIds_.insert(keyId).second) result_.keyIds.push_back(std::move(keyId));
  }

  void streamUriFound(std::string_view uri) {
    // Just the first media URI is logged, whether it came from a map tag or a byte range.
    if (streamFound_) return;
    streamFound_ = true;
    writeDebugLine(sink_, "#### CMAF Debug: Stream Track Uri Found ", uri);
  }

  // The sink and the result are held by reference, so both must outlive this object.
  const PlaylistRewriteInput::DebugLog& sink_;
  const PlaylistUriBase base_;
  MediaPlaylistRewriter::Result& result_;
  std::unordered_set<std::string> seenKeyIds_;
  bool afterByteRange_ = false;
  bool streamFound_ = false;
};

}  // namespace

MediaPlaylistRewriter::Result MediaPlaylistRewriter::rewriteMediaPlaylist(
    const PlaylistRewriteInput& input, std::string_view playlistUrl) {
  writeDebugLine(input.debugLog, "#### CMAF Debug: MEDIA -- Original Media Manifest is ",
                 input.playlist);
  Result result;
  MediaRewrite(input, playlistUrl, result).run(input.playlist);
  writeDebugLine(input.debugLog, "#### CMAF Debug: MEDIA -- Updated Media Manifest is ",
                 result.text);
  return result;
}

}  // namespace orvu
