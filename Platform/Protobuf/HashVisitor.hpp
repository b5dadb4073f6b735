#pragma once

#include "Platform/Protobuf/FieldVisitor.hpp"
#include "Platform/Protobuf/Hasher.hpp"

namespace platform::protobuf {

// Feeds each visited field's number and then its value into a Hasher, and finally the
// unrecognised bytes. Floating-point values go in as bit patterns, except that -0 counts as
// +0 so that equal messages hash alike: a -0 in a field without presence is skipped (the walk
// never visits +0 there), and in lists or present optional fields it is hashed as +0.
class HashVisitor final : public FieldVisitor {
 public:
  std::size_t finish() const { return hasher_.finish(); }

  bool visitBool(std::uint32_t number, bool value) override;
  bool visitUInt32(std::uint32_t number, std::uint32_t value) override;
  bool visitInt32(std::uint32_t number, std::int32_t value) override;
  bool visitFloat(std::uint32_t number, float value, bool hasPresence) override;
  bool visitDouble(std::uint32_t number, double value, bool hasPresence) override;
  bool visitString(std::uint32_t number, std::string_view value) override;
  bool visitBytes(std::uint32_t number, std::span<const std::uint8_t> value) override;
  bool visitEnum(std::uint32_t number, std::int32_t value) override;
  bool visitMessage(std::uint32_t number, const Message& value) override;
  bool visitPackedUInt32(std::uint32_t number, std::span<const std::uint32_t> values) override;
  bool visitPackedInt32(std::uint32_t number, std::span<const std::int32_t> values) override;
  bool visitPackedFloat(std::uint32_t number, std::span<const float> values) override;
  bool visitPackedDouble(std::uint32_t number, std::span<const double> values) override;
  bool visitPackedEnum(std::uint32_t number, EnumListView values) override;
  bool visitStrings(std::uint32_t number, std::span<const std::string> values) override;
  bool visitBytesList(std::uint32_t number, std::span<const Bytes> values) override;
  bool visitMessages(std::uint32_t number, MessageListView values) override;
  bool visitUnknownFields(std::span<const std::uint8_t> bytes) override;

 private:
  Hasher hasher_;
};

}  // namespace platform::protobuf
