/*
 * Hashes the three fields that equality compares, so the two must change together.
 */
#include "OrvuFramework/Core/ClosedCaption.hpp"

#include <string_view>

namespace orvu {

std::size_t ClosedCaption::hash() const {
  std::size_t seed = 0;
  auto mix = [&seed](std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  for (const auto* field : {&captionName_, &url_, &lang_}) {
    // Sets an absent text apart from an empty one.
    mix(field->has_value() ? 1 : 0);
    if (*field) mix(std::hash<std::string_view>{}(**field));
  }
  return seed;
}

}  // namespace orvu
