// Reads arbitrary bytes as the watermark list of a licence answer (and the
// base64 form that carries it), as the watermark store's file and as colour
// texts. Traps when reading is not deterministic, when what was read does not
// come back equal from the store's coding, when a colour has a component
// outside 0..1 or does not come back from its colour text, or when base64
// does not round-trip.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "FuzzSupport.hpp"
#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"
#include "Platform/UIKit/UIColor.hpp"

using orvu::WaterMarkInfo;
using orvu::WaterMarkStorageManager;
using platform::UIColor;

namespace {

// The store's file of `map`; none when the format cannot hold its texts (NUL).
std::optional<std::vector<std::uint8_t>> storeFile(const WaterMarkStorageManager::Map& map) {
  platform::PropertyValue::Dictionary root;
  for (const auto& [videoId, marks] : map) root.emplace(videoId, WaterMarkInfo::encodedList(marks));
  return platform::PropertyListSerialization::data(root, platform::PropertyListFormat::binary);
}

// `map` written and read back; none when it cannot be written.
std::optional<WaterMarkStorageManager::Map> throughTheStore(
    const WaterMarkStorageManager::Map& map) {
  auto bytes = storeFile(map);
  if (!bytes) return std::nullopt;
  auto back = WaterMarkStorageManager::decode(*bytes, nullptr);
  require(back);
  // Compared as files: a stored NaN equals nothing, not even itself.
  require(storeFile(*back) == bytes);
  return back;
}

bool inUnitRange(double component) {
  return component >= 0.0 && component <= 1.0;
}

void checkColourText(std::string_view text) {
  auto colour = UIColor::fromHexString(text);
  if (!colour) return;
  require(inUnitRange(colour->red()) && inUnitRange(colour->green()) &&
          inUnitRange(colour->blue()) && inUnitRange(colour->alpha()));
  require(UIColor::fromHexString(colour->hexString()) == colour);
}

void checkStoreFile(std::span<const std::uint8_t> bytes) {
  auto map = WaterMarkStorageManager::decode(bytes, nullptr);
  if (!map) return;
  auto again = WaterMarkStorageManager::decode(bytes, nullptr);
  require(again && storeFile(*again) == storeFile(*map));
  throughTheStore(*map);
}

void checkJsonList(std::string_view text) {
  const auto list = WaterMarkInfo::decodeList(text);
  if (!list) return;
  require(WaterMarkInfo::decodeList(text) == list);
  if (auto back = throughTheStore({{"video", *list}})) require(back->at("video") == *list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    orvu::LogOutput::setSink([](std::string_view) {});
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::span<const std::uint8_t> bytes(data, size);
  checkJsonList(text);
  checkStoreFile(bytes);
  checkColourText(text);

  // Any four components, NaN and infinities included, have a colour text.
  if (size >= 4 * sizeof(double)) {
    double parts[4];
    std::memcpy(parts, data, sizeof parts);
    auto written = UIColor(parts[0], parts[1], parts[2], parts[3]).hexString();
    require(written.size() == 7 || written.size() == 9);
    checkColourText(written);
  }

  // The licence answer carries the list in base64.
  const auto encoded = platform::Base64::encode(bytes);
  const auto decoded = platform::Base64::decode(encoded);
  require(decoded && std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end()));
  if (auto inner = platform::Base64::decode(text)) {
    require(platform::Base64::encode(*inner).size() == text.size());
    checkJsonList(std::string_view(reinterpret_cast<const char*>(inner->data()), inner->size()));
  }
  return 0;
}
