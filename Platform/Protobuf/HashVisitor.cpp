/*
 * Turns a walk over a message into one hash by feeding each visited entry into the shared hasher_,
 * in walk order. List entries put their element count between number and elements, and buffers add
 * their length through combineBytes, so the boundaries between values are part of the hash. A
 * nested message contributes its own hashValue(), which runs a separate walk with a new visitor.
 * Messages that compare equal must feed the same sequence here, so a change to equality needs a
 * matching change in these methods.
 */
#include "Platform/Protobuf/HashVisitor.hpp"

#include <bit>

#include "Platform/Protobuf/Message.hpp"

namespace platform::protobuf {
namespace {

// -0.0f has the bits 0x80000000 yet equals +0.0f, so both give 0, while 1.0f gives 0x3F800000. A
// NaN keeps its bits, which is harmless because it equals nothing.
std::uint64_t floatBits(float value) {
  return value == 0.0f ? 0 : std::bit_cast<std::uint32_t>(value);
}

std::uint64_t doubleBits(double value) {
  return value == 0.0 ? 0 : std::bit_cast<std::uint64_t>(value);
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

bool HashVisitor::visitBool(std::uint32_t number, bool value) {
  hasher_.combine(number);
  hasher_.combine(value);
  return true;
}

bool HashVisitor::visitUInt32(std::uint32_t number, std::uint32_t value) {
  hasher_.combine(number);
  hasher_.combine(value);
  return true;
}

bool HashVisitor::visitInt32(std::uint32_t number, std::int32_t value) {
  hasher_.combine(number);
  // The cast widens without sign extension: -1 goes in as 0xFFFFFFFF.
  hasher_.combine(static_cast<std::uint32_t>(value));
  return true;
}

bool HashVisitor::visitFloat(std::uint32_t number, float value, bool hasPresence) {
  if (!hasPresence && value == 0.0f) return true;  // -0: equal to the unvisited +0
  hasher_.combine(number);
  hasher_.combine(floatBits(value));
  return true;
}

bool HashVisitor::visitDouble(std::uint32_t number, double value, bool hasPresence) {
  // A -0 gets here because isSet goes by bits, while an equal message holding +0 makes no call at
  // all. Adding even the number would therefore give equal messages different hashes.
  if (!hasPresence && value == 0.0) return true;
  hasher_.combine(number);
  hasher_.combine(doubleBits(value));
  return true;
}

bool HashVisitor::visitString(std::uint32_t number, std::string_view value) {
  hasher_.combine(number);
  hasher_.combineBytes(asBytes(value));
  return true;
}

bool HashVisitor::visitBytes(std::uint32_t number, std::span<const std::uint8_t> value) {
  hasher_.combine(number);
  hasher_.combineBytes(value);
  return true;
}

bool HashVisitor::visitEnum(std::uint32_t number, std::int32_t value) {
  hasher_.combine(number);
  hasher_.combine(static_cast<std::uint32_t>(value));
  return true;
}

bool HashVisitor::visitMessage(std::uint32_t number, const Message& value) {
  hasher_.combine(number);
  hasher_.combine(value.hashValue());
  return true;
}

bool HashVisitor::visitPackedUInt32(std::uint32_t number, std::span<const std::uint32_t> values) {
  hasher_.combine(number);
  // The count marks where the list ends. Without it, field 1 holding {5, 2, 7} would feed the same
  // values as field 1 holding {5} followed by field 2 holding 7.
  hasher_.combine(values.size());
  for (auto v : values) hasher_.combine(v);
  return true;
}

bool HashVisitor::visitPackedInt32(std::uint32_t number, std::span<const std::int32_t> values) {
  hasher_.combine(number);
  hasher_.combine(values.size());
  for (auto v : values) hasher_.combine(static_cast<std::uint32_t>(v));
  return true;
}

bool HashVisitor::visitPackedFloat(std::uint32_t number, std::span<const float> values) {
  hasher_.combine(number);
  hasher_.combine(values.size());
  for (auto v : values) hasher_.combine(floatBits(v));
  return true;
}

bool HashVisitor::visitPackedDouble(std::uint32_t number, std::span<const double> values) {
  hasher_.combine(number);
  hasher_.combine(values.size());
  for (auto v : values) hasher_.combine(doubleBits(v));
  return true;
}

bool HashVisitor::visitPackedEnum(std::uint32_t number, EnumListView values) {
  hasher_.combine(number);
  hasher_.combine(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    hasher_.combine(static_cast<std::uint32_t>(values[i]));
  }
  return true;
}

bool HashVisitor::visitStrings(std::uint32_t number, std::span<const std::string> values) {
  hasher_.combine(number);
  hasher_.combine(values.size());
  for (const auto& v : values) hasher_.combineBytes(asBytes(v));
  return true;
}

bool HashVisitor::visitBytesList(std::uint32_t number, std::span<const Bytes> values) {
  hasher_.combine(number);
  hasher_.combine(values.size());
  for (const auto& v : values) hasher_.combineBytes(v);
  return true;
}

bool HashVisitor::visitMessages(std::uint32_t number, MessageListView values) {
  hasher_.combine(number);
  hasher_.combine(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) hasher_.combine(values[i].hashValue());
  return true;
}

bool HashVisitor::visitUnknownFields(std::span<const std::uint8_t> bytes) {
  // No number goes in front, as the store holds the tags itself. The same fields stored in another
  // order hash differently, in line with the bytewise comparison in MessageBase::equals.
  hasher_.combineBytes(bytes);
  return true;
}

}  // namespace platform::protobuf
