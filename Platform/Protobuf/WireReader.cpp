/*
 * Holds the reader's slower paths: varints of several bytes, the skipping of undeclared fields,
 * and error recording. The inline readers in the header take the short encodings themselves and
 * fall back to these. Errors pass through fail(), which keeps the first one and empties the
 * readable range.
 */
#include "Platform/Protobuf/WireReader.hpp"

namespace platform::protobuf {

std::string_view describe(DecodeError error) {
  switch (error) {
    case DecodeError::none:
      return "no error";
    case DecodeError::truncated:
      return "truncated input";
    case DecodeError::malformedVarint:
      return "malformed varint";
    case DecodeError::malformedTag:
      return "malformed tag";
    case DecodeError::malformedLength:
      return "malformed length";
    case DecodeError::wrongWireType:
      return "wrong wire type for a declared field";
    case DecodeError::invalidUtf8:
      return "string field is not valid UTF-8";
    case DecodeError::depthLimitExceeded:
      return "nesting deeper than the depth limit";
  }
  return "unknown error";
}

bool WireReader::fail(DecodeError error) {
  // The offset must be taken before p_ jumps to the end, or the error position would be lost.
  if (status_.ok()) status_ = {error, offset()};
  // Nothing may be read after an error, so callers that miss a false still stop.
  p_ = end_;
  return false;
}

bool WireReader::readVarintSlow(std::uint64_t& value) {
  std::uint64_t result = 0;
  for (int i = 0; i < 10; ++i) {
    if (p_ == end_) return fail(DecodeError::truncated);
    const std::uint8_t byte = *p_++;
    // Seven bits per byte, lowest group first: C8 01 gives 0x48 + (1 << 7) = 200. The tenth byte
    // is shifted by 63, so only its lowest bit survives.
    result |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if (byte < 0x80) {
      value = result;
      return true;
    }
  }
  return fail(DecodeError::malformedVarint);
}

bool WireReader::readTagSlow(Tag& tag) {
  std::uint64_t raw = 0;
  if (!readVarint(raw)) return false;
  return setTag(tag, raw);
}

// Steps back first, so that the recorded offset is that of the bad data and not of the byte after
// it.
bool WireReader::failAt(const std::uint8_t* position, DecodeError error) {
  p_ = position;
  return fail(error);
}

bool WireReader::skipValue(const Tag& tag) {
  switch (tag.type) {
    case WireType::varint: {
      std::uint64_t ignored = 0;
      return readVarint(ignored);
    }
    case WireType::fixed64:
      if (end_ - p_ < 8) return fail(DecodeError::truncated);
      p_ += 8;
      return true;
    case WireType::fixed32:
      if (end_ - p_ < 4) return fail(DecodeError::truncated);
      p_ += 4;
      return true;
    case WireType::lengthDelimited: {
      std::span<const std::uint8_t> ignored;
      return readLengthDelimited(ignored);
    }
    case WireType::startGroup: {
      // Groups recurse through skipValue, so this limit also bounds the call stack.
      if (++depth_ > depthLimit_) return fail(DecodeError::depthLimitExceeded);
      Tag inner;
      for (;;) {
        if (p_ == end_) return fail(DecodeError::truncated);
        // nextTag() would not do here, as it rejects the end-group this loop waits for.
        if (!readTag(inner)) return false;
        if (inner.type == WireType::endGroup) {
          if (inner.number != tag.number) return fail(DecodeError::malformedTag);
          --depth_;
          return true;
        }
        if (!skipValue(inner)) return false;
      }
    }
    case WireType::endGroup:
      break;
  }
  return fail(DecodeError::malformedTag);
}

bool WireReader::skipUnknown(const Tag& tag, Bytes& store) {
  if (!skipValue(tag)) return false;
  // tag.start still points into the input, so the copy runs from the tag's first byte to the end
  // of the value.
  store.insert(store.end(), tag.start, p_);
  return true;
}

}  // namespace platform::protobuf
