#include "Platform/Protobuf/WireReader.hpp"

#include "Platform/Protobuf/Utf8.hpp"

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
    result |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if (byte < 0x80) {
      value = result;
      return true;
    }
  }
  return fail(DecodeError::malformedVarint);
}

bool WireReader::readTag(Tag& tag) {
  tag.start = p_;
  std::uint64_t raw;
  if (!readVarint(raw)) return false;
  const auto type = static_cast<std::uint32_t>(raw & 7);
  if (raw > 0xFFFFFFFFu || (raw >> 3) == 0 || type > 5) return fail(DecodeError::malformedTag);
  tag.number = static_cast<std::uint32_t>(raw >> 3);
  tag.type = static_cast<WireType>(type);
  return true;
}

bool WireReader::readString(std::string& out) {
  std::span<const std::uint8_t> run;
  if (!readLengthDelimited(run)) return false;
  if (!isValidUtf8(run)) {
    p_ = run.data();  // report the offset of the text
    return fail(DecodeError::invalidUtf8);
  }
  out.assign(reinterpret_cast<const char*>(run.data()), run.size());
  return true;
}

bool WireReader::readBytes(Bytes& out) {
  std::span<const std::uint8_t> run;
  if (!readLengthDelimited(run)) return false;
  out.assign(run.begin(), run.end());
  return true;
}

bool WireReader::beginNested(const std::uint8_t*& savedEnd, bool countsDepth) {
  std::uint64_t length;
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

bool WireReader::skipValue(const Tag& tag) {
  switch (tag.type) {
    case WireType::varint: {
      std::uint64_t ignored;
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
      if (++depth_ > depthLimit_) return fail(DecodeError::depthLimitExceeded);
      Tag inner;
      for (;;) {
        if (p_ == end_) return fail(DecodeError::truncated);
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
  store.insert(store.end(), tag.start, p_);
  return true;
}

}  // namespace platform::protobuf
