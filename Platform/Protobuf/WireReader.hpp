#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "Platform/Foundation/Utf8.hpp"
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
    std::uint64_t length = 0;
    if (!readVarint(length)) return false;
    if (length > static_cast<std::uint64_t>(end_ - p_)) return fail(DecodeError::truncated);
    out = {p_, static_cast<std::size_t>(length)};
    p_ += length;
    return true;
  }

  bool readString(std::string& out) {
    std::span<const std::uint8_t> run;
    if (!readLengthDelimited(run)) return false;
    if (!platform::isValidUtf8(run)) return failAt(run.data(), DecodeError::invalidUtf8);
    out.assign(reinterpret_cast<const char*>(run.data()), run.size());
    return true;
  }

  bool readBytes(Bytes& out) {
    std::span<const std::uint8_t> run;
    if (!readLengthDelimited(run)) return false;
    out.assign(run.begin(), run.end());
    return true;
  }

  // Narrows reading to the next `length`-prefixed run. `countsDepth` is set for nested
  // messages, and not for packed runs. Pair every successful call with endNested().
  bool beginNested(const std::uint8_t*& savedEnd, bool countsDepth) {
    std::uint64_t length = 0;
    if (!readVarint(length)) return false;
    if (length > static_cast<std::uint64_t>(end_ - p_)) return fail(DecodeError::truncated);
    if (countsDepth && ++depth_ > depthLimit_) {
      --depth_;
      return fail(DecodeError::depthLimitExceeded);
    }
    savedEnd = end_;
    end_ = p_ + length;
    return true;
  }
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
  bool failAt(const std::uint8_t* position, DecodeError error);

  bool readTag(Tag& tag) {
    tag.start = p_;
    // One- and two-byte tags (field numbers below 2048) are the common case.
    std::uint32_t raw;
    if (p_ != end_ && *p_ < 0x80) {
      raw = *p_++;
    } else if (end_ - p_ >= 2 && p_[1] < 0x80) {
      raw = (p_[0] & 0x7Fu) | (static_cast<std::uint32_t>(p_[1]) << 7);
      p_ += 2;
    } else {
      return readTagSlow(tag);
    }
    return setTag(tag, raw);
  }
  bool readTagSlow(Tag& tag);
  bool setTag(Tag& tag, std::uint64_t raw) {
    const auto type = static_cast<std::uint32_t>(raw & 7);
    if (raw > 0xFFFFFFFFu || (raw >> 3) == 0 || type > 5) return fail(DecodeError::malformedTag);
    tag.number = static_cast<std::uint32_t>(raw >> 3);
    tag.type = static_cast<WireType>(type);
    return true;
  }
  bool skipValue(const Tag& tag);

  const std::uint8_t* begin_;
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  int depth_ = 0;
  int depthLimit_;
  DecodeStatus status_;
};

}  // namespace platform::protobuf
