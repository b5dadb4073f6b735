// Reads arbitrary text as a master and as a media playlist the way the media
// stand-in does, and writes a download package's playlists from it. Traps when
// a range, sequence number or duration passes its bounds, a key index points
// nowhere, or the package's media playlist does not read back with the same
// segments and durations.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.hpp"
#include "Platform/AVFoundation/DownloadPackage.hpp"
#include "Platform/AVFoundation/HLSPlaylist.hpp"

namespace hls = platform::hls;

namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

void checkRange(const std::optional<hls::ByteRange>& range) {
  if (!range) return;
  require(range->offset >= 0 && range->length >= 0);
  require(range->offset <= kInt64Max - range->length);
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view line : hls::lines(text)) {
    require(!line.empty() && !isBlank(line.front()) && !isBlank(line.back()));
    require(line.find('\n') == std::string_view::npos);
  }

  const bool playlist = hls::isPlaylist(text);
  auto master = hls::parseMaster(text);
  require(master.has_value() == playlist);
  if (master) {
    for (const auto& variant : master->variants)
      require(!variant.uri.empty() && variant.uri.front() != '#');
    for (const auto& rendition : master->renditions) require(!rendition.type.empty());
  }
  // The package's master always names its one variant: the one the player
  // reads first, with that variant's own attributes.
  const auto localMaster = platform::avinternal::localMasterPlaylist(text, {}, "0/index.m3u8");
  require(!playlist || hls::isPlaylist(localMaster));
  if (master && !master->variants.empty()) {
    const auto local = hls::parseMaster(localMaster);
    require(local && local->variants.size() == 1);
    require(local->variants.front().uri == "0/index.m3u8");
    require(local->variants.front().attributes == master->variants.front().attributes);
  }

  auto media = hls::parseMedia(text);
  if (!media) return 0;
  require(playlist);
  require(media->mediaSequence >= 0);
  double total = 0;
  for (std::size_t i = 0; i < media->segments.size(); ++i) {
    const auto& segment = media->segments[i];
    require(!segment.uri.empty() && segment.uri.front() != '#');
    require(segment.sequenceNumber >= 0);
    require(!segment.keyIndex || *segment.keyIndex < media->keys.size());
    require(std::isfinite(segment.duration) && segment.duration >= 0);
    checkRange(segment.byteRange);
    total += segment.duration;
  }
  require(total == media->totalDuration && std::isfinite(total));
  if (media->map) checkRange(media->map->byteRange);

  // A download writes the media playlist with local names and no byte ranges;
  // it reads back with the same segments and durations.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < media->segments.size(); ++i)
    names.push_back(std::to_string(i) + ".ts");
  const auto base = *platform::URL::string("https://cdn.example/v/360p/index.m3u8");
  const auto local = platform::avinternal::localMediaPlaylist(
      text, base, names, media->map ? std::optional<std::string>("map.mp4") : std::nullopt);
  auto again = hls::parseMedia(local);
  require(again);
  require(again->segments.size() == media->segments.size());
  require(again->totalDuration == media->totalDuration);
  for (std::size_t i = 0; i < again->segments.size(); ++i) {
    require(again->segments[i].uri == names[i]);
    require(!again->segments[i].byteRange);
  }
  return 0;
}
