#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "Platform/Protobuf/Bytes.hpp"
#include "Platform/Protobuf/DecodeStatus.hpp"

namespace platform::protobuf {

enum class WireType : std::uint8_t {
  varint = 0,
  fixed64 = 1,
  lengthDelimited = 2,
  startGroup = 3,
  endGroup = 4,
  fixed32 = 5,
};

struct Tag {
  std::uint32_t number = 0;
  WireType type = WireType::varint;
  const std::uint8_t* start = nullptr;  // first byte of the tag, for raw copies
};

// Reads the binary wire format from one buffer. It never throws and never reads past the
// buffer: every read checks the bytes are there, and the first error is kept in status().
// Nested messages narrow the readable range and count one level of depth; so does each
// group skipped inside an unrecognised field. Not thread-safe; one reader per decoding.
class WireReader {
 public:
  static constexpr int kDefaultDepthLimit = 100;

  explicit WireReader(std::span<const std::uint8_t> bytes, int depthLimit = kDefaultDepthLimit)
      : begin_(bytes.data()),
        p_(bytes.data()),
        end_(bytes.data() + bytes.size()),
        depthLimit_(depthLimit) {}

  const DecodeStatus& status() const { return status_; }
  bool ok() const { return status_.ok(); }
  bool atEnd() const { return p_ == end_; }
  // Bytes left in the current message (or packed run).
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

  // Records `error` at the current position unless an earlier error is kept; returns false.
  bool fail(DecodeError error);

  // Next tag of the current message. False at the end of the message (status stays ok) or on
  // a malformed tag, which includes an end-group that no group opened.
  bool nextTag(Tag& tag) {
    if (p_ == end_) return false;
    if (!readTag(tag)) return false;
    if (tag.type == WireType::endGroup) return fail(DecodeError::malformedTag);
    return true;
  }

  bool readVarint(std::uint64_t& value) {
    if (p_ != end_ && *p_ < 0x80) {
      value = *p_++;
      return true;
    }
    return readVarintSlow(value);
  }

  bool readFixed32(std::uint32_t& value) {
    if (end_ - p_ < 4) return fail(DecodeError::truncated);
    std::memcpy(&value, p_, 4);  // the wire is little-endian, as is every target we build for
    p_ += 4;
    return true;
  }

  bool readFixed64(std::uint64_t& value) {
    if (end_ - p_ < 8) return fail(DecodeError::truncated);
    std::memcpy(&value, p_, 8);
    p_ += 8;
    return true;
  }

  // A length prefix and the bytes it covers, which must lie inside the current message.
  bool readLengthDelimited(std::span<const std::uint8_t>& out) {
    std::uint64_t length;
    if (!readVarint(length)) return false;
    if (length > static_cast<std::uint64_t>(end_ - p_)) return fail(DecodeError::truncated);
    out = {p_, static_cast<std::size_t>(length)};
    p_ += length;
    return true;
  }

  bool readString(std::string& out);
  bool readBytes(Bytes& out);

  // Narrows reading to the next `length`-prefixed run. `countsDepth` is set for nested
  // messages, and not for packed runs. Pair every successful call with endNested().
  bool beginNested(const std::uint8_t*& savedEnd, bool countsDepth);
  void endNested(const std::uint8_t* savedEnd, bool countsDepth) {
    end_ = savedEnd;
    if (countsDepth) --depth_;
  }

  // Skips the value of a field the message does not declare and appends its bytes, tag
  // included, exactly as they stand in the input.
  bool skipUnknown(const Tag& tag, Bytes& store);

  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

 private:
  bool readVarintSlow(std::uint64_t& value);
  bool readTag(Tag& tag);
  bool skipValue(const Tag& tag);

  const std::uint8_t* begin_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  int depth_ = 0;
  int depthLimit_;
  DecodeStatus status_;
};

}  // namespace platform::protobuf
