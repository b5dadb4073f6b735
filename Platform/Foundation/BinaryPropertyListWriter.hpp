#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyValue.hpp"

namespace platform {

// Writes the binary property-list format straight from a value, byte for
// byte as libplist's writer lays it out, in time linear in the value: one
// pass numbers the distinct objects, a second writes them.
//
// The layout kept: objects in depth-first order, the root first and each
// dictionary key before its value; equal integers, reals, booleans, dates
// and texts written once, dictionary keys apart from texts; data, arrays and
// dictionaries once per occurrence; a real that a float holds exactly in four
// bytes; text with any non-ASCII byte in UTF-16; references sized for the
// object count and offsets for the offset table's position, in 1, 2, 3, 4
// or 8 bytes.
//
// Refuses what PropertyListRules refuses, and nesting deeper than
// PropertyListSerialization::maxDepth, with a one-line reason in `error`.
//
// A writer keeps its working memory (and the bytes it wrote last) from one
// write to the next, so that writing a value of the same size again touches
// no fresh memory. Not synchronised: one write at a time.
class BinaryPropertyListWriter {
 public:
  BinaryPropertyListWriter();
  ~BinaryPropertyListWriter();
  BinaryPropertyListWriter(const BinaryPropertyListWriter&) = delete;
  BinaryPropertyListWriter& operator=(const BinaryPropertyListWriter&) = delete;

  // The bytes of `value`, valid until the next write or the writer's end.
  std::optional<std::span<const std::uint8_t>> write(const PropertyValue& value,
                                                     std::string* error = nullptr);

  // One value with a writer of its own.
  static std::optional<std::vector<std::uint8_t>> data(const PropertyValue& value,
                                                       std::string* error = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
