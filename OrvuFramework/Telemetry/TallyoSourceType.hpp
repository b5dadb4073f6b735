#pragma once

#include <cstdint>
#include <string_view>

namespace orvu {

// Where the played media comes from: the streaming start of an asset passes
// `streaming`, its offline start `offline`.
enum class TallyoSourceType : std::uint8_t { streaming = 0, offline = 1 };

// "streaming" or "offline", as the session document names the source.
constexpr std::string_view sourceTypeText(TallyoSourceType type) {
  return type == TallyoSourceType::offline ? "offline" : "streaming";
}

}  // namespace orvu
