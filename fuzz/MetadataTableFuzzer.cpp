// Decodes arbitrary bytes as a Meta_MetadataTable; when that succeeds, runs the walk (through
// hashing), equality and a second decoding, and traps on any broken invariant.

#include <cstddef>
#include <cstdint>
#include <span>

#include "OrvuFramework/Models/Meta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto decoded = orvu::Meta_MetadataTable::decode(bytes);
  if (!decoded.ok()) {
    if (decoded.status.ok() || decoded.status.offset > size) __builtin_trap();
    return 0;
  }
  const auto& table = *decoded.value;
  const std::size_t hash = table.hashValue();

  // A copy shares the storage, so it is equal even when a field holds NaN.
  orvu::Meta_MetadataTable copy = table;
  if (!(copy == table) || !copy.isEqualTo(table)) __builtin_trap();

  // Decoding is deterministic, and so is the hash of what it yields.
  auto again = orvu::Meta_MetadataTable::decode(bytes);
  if (!again.ok() || again.value->hashValue() != hash) __builtin_trap();
  if (again.value->unknownFields() != table.unknownFields()) __builtin_trap();

  // Merging the same bytes again into the copy succeeds and leaves the original alone.
  if (!copy.mergeFrom(bytes).ok()) __builtin_trap();
  if (table.hashValue() != hash) __builtin_trap();
  (void)table.debugDescription();
  return 0;
}
