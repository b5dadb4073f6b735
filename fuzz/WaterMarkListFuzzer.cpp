// Reads arbitrary text as the watermark list of a licence answer, and the
// base64 form that carries it. Traps when reading is not deterministic, a kept
// colour is no hexadecimal colour, or base64 does not round-trip.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "FuzzSupport.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"
#include "Platform/Foundation/Base64.hpp"

using orvu::WaterMarkInfo;

namespace {

bool isHexColour(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto list = WaterMarkInfo::decodeList(text);
  if (list) {
    require(WaterMarkInfo::decodeList(text) == list);
    for (const auto& mark : *list) require(!mark.color || isHexColour(*mark.color));
  }

  // The licence answer carries the list in base64.
  const std::span<const std::uint8_t> bytes(data, size);
  const auto encoded = platform::Base64::encode(bytes);
  const auto decoded = platform::Base64::decode(encoded);
  require(decoded && std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end()));
  if (auto inner = platform::Base64::decode(text)) {
    require(platform::Base64::encode(*inner).size() == text.size());
    (void)WaterMarkInfo::decodeList(
        std::string_view(reinterpret_cast<const char*>(inner->data()), inner->size()));
  }
  return 0;
}
