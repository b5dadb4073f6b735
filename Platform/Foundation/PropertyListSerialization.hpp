#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyValue.hpp"

namespace platform {

enum class PropertyListFormat { xml, binary };

// Property-list coding (XML and binary) on libplist. Nothing here throws: a
// value that cannot be written, or bytes that are not a property list, give
// none and a one-line reason in `error`. Stateless; safe from any thread.
//
// Limits of the format as written here: nesting deeper than maxDepth is
// refused both ways; text must be valid UTF-8 without NUL; dates must lie
// within about 68 years of 2001 and keep microseconds in binary, whole
// seconds in XML (libplist reads a binary date in the last second before
// 2001 as the same fraction after it).
struct PropertyListSerialization {
  static constexpr int maxDepth = 256;

  static std::optional<std::vector<std::uint8_t>> data(const PropertyValue& value,
                                                       PropertyListFormat format,
                                                       std::string* error = nullptr);

  // Reads XML or binary, whichever the bytes are; `format` receives which.
  static std::optional<PropertyValue> propertyList(std::span<const std::uint8_t> bytes,
                                                   std::string* error = nullptr,
                                                   PropertyListFormat* format = nullptr);
};

}  // namespace platform
