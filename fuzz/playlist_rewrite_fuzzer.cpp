// Master and media playlist rewriting over arbitrary playlist text with a
// random active quality, captions and caption settings. Checks, besides
// memory and undefined behaviour, that no CR LF line end survives, that
// caption data never adds a line of its own, and that the media rewrite keeps
// every line and collects each key once.
//
// Input: the playlist text, then optionally a NUL and the settings, read by
// FuzzedDataProvider. A plain playlist file is an input of its own: it is
// rewritten against fixed HTTPS URLs, with no quality and no captions.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/Streaming/MainPlaylistRewriter.hpp"
#include "OrvuFramework/Streaming/MediaPlaylistRewriter.hpp"
#include "OrvuFramework/Streaming/SubtitlePlaylist.hpp"
#include "OrvuFramework/Streaming/URLDetector.hpp"
#include "OrvuFramework/Streaming/Utils.hpp"
#include "Platform/AVFoundation/MasterPlaylistLines.hpp"

namespace {

std::optional<std::string> maybeText(FuzzedDataProvider& data) {
  if (!data.ConsumeBool()) return std::nullopt;
  return data.ConsumeRandomLengthString(48);
}

// A broken invariant aborts with the line that states it.
#define require(condition)                                                             \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "invariant broken at line %d: %s\n", __LINE__, #condition); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (false)

// The attribute pattern as a regular expression, split at the first "=":
// the reference the scanner must agree with. Only for short texts, since
// std::regex matches by recursion.
orvu::Utils::AttributeList referenceAttributes(const std::string& text) {
  static const std::regex pattern(R"re(([A-Z-]+)=("([^"]+)"|([^",]+))?)re");
  orvu::Utils::AttributeList attributes;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    const std::string match = it->str();
    const std::size_t equals = match.find('=');
    attributes[match.substr(0, equals)] = match.substr(equals + 1);
  }
  return attributes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const auto* nul = static_cast<const std::uint8_t*>(std::memchr(bytes, 0, size));
  const std::size_t textSize = nul ? static_cast<std::size_t>(nul - bytes) : size;
  const std::string text(reinterpret_cast<const char*>(bytes), textSize);
  FuzzedDataProvider data(nul ? nul + 1 : bytes + size, nul ? size - textSize - 1 : 0);
  orvu::PlaylistRewriteInput input;
  const bool fixedManifestUrl = !data.ConsumeBool();
  input.manifestUrl =
      fixedManifestUrl ? "https://media.example/v/abc/master.m3u8?token=xyz" : maybeText(data);
  if (data.ConsumeBool()) {
    input.activeQuality = orvu::PlaylistRewriteInput::ActiveQuality{
        "u", data.ConsumeBool() ? data.ConsumeIntegral<std::uint64_t>()
                                : data.ConsumeIntegralInRange<std::uint64_t>(0, 4000)};
  }
  const int captionCount = data.ConsumeIntegralInRange(0, 4);
  if (captionCount > 0 || data.ConsumeBool()) input.captions.emplace();
  for (int i = 0; i < captionCount; ++i) {
    auto url = maybeText(data);
    auto lang = maybeText(data);
    auto label = maybeText(data);
    auto name = maybeText(data);
    std::optional<bool> isDefault;
    if (data.ConsumeBool()) isDefault = data.ConsumeBool();
    const bool selected = data.ConsumeBool();
    input.captions->push_back(std::make_shared<orvu::ClosedCaption>(
        std::move(url), std::move(lang), std::move(label), std::move(name), isDefault, selected));
  }
  input.isCaptionEnabled = data.ConsumeBool();
  input.conserveSelectedCaptionLanguage = data.ConsumeBool();
  input.conservedCaptionLanguage = maybeText(data);
  input.preferredCaptionsLanguage = maybeText(data);
  input.deviceLanguageCode = maybeText(data);
  if (data.ConsumeBool()) input.duration = data.ConsumeFloatingPoint<double>();
  std::size_t logged = 0;
  if (data.ConsumeBool())
    input.debugLog = [&logged](std::string_view line) { logged += line.size(); };
  const std::string playlistUrl = data.ConsumeBool()
                                      ? data.ConsumeRandomLengthString(64)
                                      : "https://media.example/v/abc/video/720p.m3u8?sig=1";
  input.playlist = text;

  const auto master = orvu::MainPlaylistRewriter::rewriteMainPlaylist(input);
  require(master.text.find("\r\n") == std::string::npos);
  require(master.variantsKept <= master.variantsRead);
  if (fixedManifestUrl || !input.manifestUrl) {
    // Each variant kept reads back with its URI line, by the rule every
    // reader of a master follows; without a manifest URL only the variants
    // with an absolute URI are kept.
    std::size_t variants = 0;
    platform::hls::MasterPlaylistLines read(master.text);
    while (auto line = read.next()) {
      require(line->role != platform::hls::MasterPlaylistLines::Role::lostVariant);
      variants += line->role == platform::hls::MasterPlaylistLines::Role::variant;
    }
    require(variants == master.variantsKept);
  }
  if (input.captions && !input.captions->empty()) {
    require(master.captionSelection.size() == input.captions->size());
  }
  const auto renditions = orvu::MainPlaylistRewriter::subtitleRenditions(input);
  std::string_view lines = renditions.lines;
  while (!lines.empty()) {
    require(lines.starts_with("#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"custom-sub-group\",NAME=\""));
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    require(line.find('\r') == std::string_view::npos);
    // GROUP-ID, NAME, URI and LANGUAGE hold no quote of their own: two each.
    std::size_t quotes = 0;
    for (char c : line) quotes += c == '"';
    require(quotes == 8);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
  }

  const auto media = orvu::MediaPlaylistRewriter::rewriteMediaPlaylist(input, playlistUrl);
  require(media.text.find("\r\n") == std::string::npos);
  require(std::count(media.text.begin(), media.text.end(), '\n') ==
          std::count(text.begin(), text.end(), '\n'));
  for (std::size_t i = 0; i < media.keyIds.size(); ++i) {
    require(media.keyIds[i].find('"') == std::string::npos);
    require(std::find(media.keyIds.begin() + i + 1, media.keyIds.end(), media.keyIds[i]) ==
            media.keyIds.end());
  }

  if (auto subtitle = orvu::SubtitlePlaylist::subtitlePlaylist(input, playlistUrl)) {
    require(subtitle->starts_with("#EXTM3U\n") && subtitle->ends_with("\n#EXT-X-ENDLIST"));
  }
  const std::string_view tag = text.size() > 4 ? std::string_view(text).substr(0, 4) : "#T:";
  const auto attributes = orvu::Utils::parseAttributeList(text, tag);
  if (text.size() <= 512) {
    std::string untagged;
    for (std::size_t at = 0; at < text.size();) {
      if (text.compare(at, tag.size(), tag) == 0) {
        at += tag.size();
      } else {
        untagged.push_back(text[at++]);
      }
    }
    require(attributes == referenceAttributes(untagged));
  }
  (void)orvu::Utils::relativeUri(text, "m3u8");
  (void)orvu::URLDetector::firstLink(text, "m3u8");
  return 0;
}
