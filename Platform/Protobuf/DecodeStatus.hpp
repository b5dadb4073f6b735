#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::protobuf {

// Why a decoding failed. Decoding never throws: it reports the first error it met.
enum class DecodeError : std::uint8_t {
  none,
  truncated,           // the input ends inside a tag, a value or a declared length
  malformedVarint,     // a variable-length integer longer than ten bytes
  malformedTag,        // field number 0, wire type 6 or 7, an oversized tag, an unmatched end-group
  malformedLength,     // a packed run whose length does not fit its element size
  wrongWireType,       // a declared field arrived with a wire type its kind cannot take
  invalidUtf8,         // a string field that is not valid UTF-8
  depthLimitExceeded,  // nested messages or groups deeper than the limit
};

std::string_view describe(DecodeError error);

// The outcome of a decoding: the first error and the input offset where it was found.
struct DecodeStatus {
  DecodeError error = DecodeError::none;
  std::size_t offset = 0;

  bool ok() const { return error == DecodeError::none; }
  explicit operator bool() const { return ok(); }
};

}  // namespace platform::protobuf
