/*
 * Appends protobuf wire bytes to one growing buffer, in the order of the calls. Field methods
 * write a tag and then the value, and they return the builder so that calls chain. Strings, nested
 * messages and packed runs all pass through lengthDelimited(). Field numbers, wire types, order
 * and repeats go unchecked, which lets a test write malformed input on purpose.
 */
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace testsupport {

// Writes protocol-buffer wire bytes by hand for test inputs. The library has no encoder;
// this one writes exactly what it is told, including what an encoder never would.
class WireBuilder {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Seven bits a byte, lowest first, with 0x80 set while more follow: 300 becomes AC 02. The test
  // sits at the end of the loop so that 0 still writes one byte. A 64-bit value takes at most ten
  // bytes.
  WireBuilder& rawVarint(std::uint64_t value) {
    do {
      std::uint8_t byte = value & 0x7F;
      value >>= 7;
      if (value) byte |= 0x80;
      bytes_.push_back(byte);
    } while (value);
    return *this;
  }
  // Widening before the shift keeps the top bits of a large field number. The wire type fills the
  // low three bits, so field 1 with wire type 2 gives 0A; a type above 7 would spill into the
  // number.
  WireBuilder& tag(std::uint32_t number, std::uint32_t wireType) {
    return rawVarint((static_cast<std::uint64_t>(number) << 3) | wireType);
  }
  WireBuilder& varint(std::uint32_t number, std::uint64_t value) {
    return tag(number, 0).rawVarint(value);
  }
  // int32 on the wire: a negative value is sign-extended to ten bytes.
  WireBuilder& int32(std::uint32_t number, std::int32_t value) {
    // Going through int64 copies the sign into the upper half: -1 is written as nine FF bytes and
    // then 01.
    return varint(number, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
  }
  // Shifting writes the lowest byte first whatever the byte order of the host, so 1 becomes 01 00
  // 00 00.
  WireBuilder& fixed32(std::uint32_t number, std::uint32_t value) {
    tag(number, 5);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  WireBuilder& fixed64(std::uint32_t number, std::uint64_t value) {
    tag(number, 1);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  WireBuilder& float32(std::uint32_t number, float value) {
    return fixed32(number, std::bit_cast<std::uint32_t>(value));
  }
  WireBuilder& float64(std::uint32_t number, double value) {
    return fixed64(number, std::bit_cast<std::uint64_t>(value));
  }
  // The length counts payload bytes only, not the tag or itself. "hi" in field 1 gives 0A 02 68
  // 69.
  WireBuilder& lengthDelimited(std::uint32_t number, const Bytes& payload) {
    tag(number, 2).rawVarint(payload.size());
    return raw(payload);
  }
  WireBuilder& string(std::uint32_t number, std::string_view text) {
    return lengthDelimited(number, Bytes(text.begin(), text.end()));
  }
  // Copies the bytes `inner` has now; fields added to it later do not show up here.
  WireBuilder& message(std::uint32_t number, const WireBuilder& inner) {
    return lengthDelimited(number, inner.bytes());
  }
  // One tag covers the whole run, and the length is in bytes, not elements: 1 and 300 in field 4
  // give 22 03 01 AC 02. An empty list still writes the tag and a zero length.
  WireBuilder& packedVarints(std::uint32_t number, std::initializer_list<std::uint64_t> values) {
    WireBuilder run;
    for (auto v : values) run.rawVarint(v);
    return lengthDelimited(number, run.bytes());
  }
  WireBuilder& packedDoubles(std::uint32_t number, std::initializer_list<double> values) {
    return packedDoubles(number, std::span<const double>(values.begin(), values.size()));
  }
  WireBuilder& packedDoubles(std::uint32_t number, std::span<const double> values) {
    Bytes run;
    for (double v : values) {
      const auto bits = std::bit_cast<std::uint64_t>(v);
      for (int i = 0; i < 8; ++i) run.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return lengthDelimited(number, run);
  }
  // Adds bytes with no tag or length, for input the other methods cannot produce, such as a field
  // cut short.
  WireBuilder& raw(const Bytes& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }
  WireBuilder& raw(std::initializer_list<std::uint8_t> more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }

  // This and the conversions below expose the builder's own buffer without copying, so a reference
  // or span must not outlive the builder, and a span can dangle after further appends.
  const Bytes& bytes() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }
  operator std::span<const std::uint8_t>() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace testsupport
