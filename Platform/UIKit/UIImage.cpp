/*
 * Makes images by reading dimensions from header bytes or by looking up symbol names, without
 * decoding pixels. Raw data is tried as PNG, then as JPEG, and a zero width or height is refused.
 * A bundle image takes the same path and is then rebuilt with its name and origin, while a system
 * symbol must be in a table and no newer than the running OS version.
 */
#include "Platform/UIKit/UIImage.hpp"

#include <array>
#include <cstddef>
#include <map>

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The caller must have checked that `at + width` lies within the data; a width above 4 would lose
// the top bytes. Bytes 0x01, 0x2C give 1 * 256 + 44 = 300.
std::uint32_t bigEndian(const Bytes& data, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | data[at + i];
  return value;
}

std::optional<CGSize> pngSize(const Bytes& data) {
  static constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P',  'N',  'G',
                                                          '\r', '\n', 0x1A, '\n'};
  // The signature, then the header chunk: length, "IHDR", width, height.
  if (data.size() < 24 || !std::equal(kSignature.begin(), kSignature.end(), data.begin())) {
    return std::nullopt;
  }
  if (data[12] != 'I' || data[13] != 'H' || data[14] != 'D' || data[15] != 'R') return std::nullopt;
  // The header's fields start at 8, 12, 16 and 20, each 4 bytes wide, so the 24 bytes required
  // above cover the last read.
  return CGSize{static_cast<double>(bigEndian(data, 16, 4)),
                static_cast<double>(bigEndian(data, 20, 4))};
}

// The size in the first start-of-frame segment, walking the segments after
// the start-of-image marker.
std::optional<CGSize> jpegSize(const Bytes& data) {
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 1 < data.size()) {
    if (data[at] != 0xFF) return std::nullopt;
    std::uint8_t marker = data[at + 1];
    at += 2;
    if (marker == 0xFF) {  // fill byte: the marker follows
      // Steps back so that this byte is read as the 0xFF of the next marker.
      --at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame
    if (at + 2 > data.size()) return std::nullopt;
    std::size_t length = bigEndian(data, at, 2);
    // The length counts its own two bytes, so less than 2 is malformed, and adding it to `at`
    // lands on the next marker.
    if (length < 2 || at + length > data.size()) return std::nullopt;
    // 0xC4, 0xC8 and 0xCC lie in the range but start no frame.
    bool startOfFrame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame) {
      // Length takes offsets 0 and 1, precision 2, height 3 and 4, width 5 and 6, hence at least
      // 7.
      if (length < 7) return std::nullopt;  // precision, height, width
      return CGSize{static_cast<double>(bigEndian(data, at + 5, 2)),
                    static_cast<double>(bigEndian(data, at + 3, 2))};
    }
    at += length;
  }
  return std::nullopt;
}

// The symbols the library asks for, by the OS version that brought them.
const std::map<std::string, OperatingSystemVersion>& knownSymbols() {
  static const auto* symbols = new std::map<std::string, OperatingSystemVersion>{
      {"play.circle", {13, 0, 0}},
      {"pause.circle", {13, 0, 0}},
      {"list.bullet", {13, 0, 0}},
      {"speedometer", {13, 0, 0}},
      {"magnifyingglass.circle.fill", {13, 0, 0}},
      {"gearshape", {14, 0, 0}},
      {"chevron.backward", {14, 0, 0}},
      {"captions.bubble.fill", {14, 0, 0}},
  };
  return *symbols;
}

}  // namespace

std::shared_ptr<UIImage> UIImage::named(const std::string& name,
                                        const std::shared_ptr<Bundle>& bundle) {
  auto data = (bundle ? bundle : Bundle::main())->resource(name);
  if (!data) return nullptr;
  auto decoded = fromData(*data);
  if (!decoded) return nullptr;
  return std::make_shared<UIImage>(Origin::bundle, name, decoded->size());
}

std::shared_ptr<UIImage> UIImage::systemImage(const std::string& name,
                                              std::optional<SymbolConfiguration> configuration) {
  auto found = knownSymbols().find(name);
  // On version 13 `play.circle` is found but `gearshape` gives null, its entry being 14.
  if (found == knownSymbols().end() || !ProcessInfo::isOperatingSystemAtLeast(found->second)) {
    return nullptr;
  }
  double side = configuration ? configuration->pointSize : kDefaultSymbolPointSize;
  return std::make_shared<UIImage>(Origin::systemSymbol, name, CGSize{side, side}, configuration);
}

std::shared_ptr<UIImage> UIImage::fromData(const std::vector<std::uint8_t>& data) {
  auto size = pngSize(data);
  if (!size) size = jpegSize(data);
  if (!size || size->width == 0 || size->height == 0) return nullptr;
  return std::make_shared<UIImage>(Origin::decoded, std::string(), *size);
}

}  // namespace platform
