/*
 * Serialises a property value in two passes over shared working memory. The first pass walks the
 * value recursively, gives each object a number, merges equal scalars and texts through a hash
 * table, and adds up an upper bound on the output size. The second pass runs through the numbered
 * objects in order, writes them into one buffer, and appends the offset table and trailer. Objects
 * hold addresses into the caller's value, so that value must stay alive and unchanged until the
 * write returns. Everything that can be refused is refused in the first pass; the second has no
 * failure path.
 */
#include "Platform/Foundation/BinaryPropertyListWriter.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>

#include "Platform/Foundation/PropertyListRules.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"

namespace platform {

namespace {

// Object markers of the format.
constexpr std::uint8_t kFalse = 0x08, kTrue = 0x09, kInteger = 0x10, kReal = 0x20, kDate = 0x33,
                       kData = 0x40, kAscii = 0x50, kUtf16 = 0x60, kArray = 0xA0,
                       kDictionary = 0xD0;

// The fewest of 1, 2, 3, 4 or 8 bytes that hold `value`.
unsigned neededBytes(std::uint64_t value) {
  if (value < (1ULL << 8)) return 1;
  if (value < (1ULL << 16)) return 2;
  if (value < (1ULL << 24)) return 3;
  if (value < (1ULL << 32)) return 4;
  return 8;
}

// Fills from the last byte backwards and returns the position after the field. Bits above `size`
// bytes are dropped silently, so the caller must pick a size that holds the value.
std::uint8_t* putBigEndian(std::uint8_t* p, std::uint64_t value, unsigned size) {
  for (unsigned i = size; i-- > 0;) {
    p[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
  return p + size;
}

// The marker's low bits hold the base-2 logarithm of the size. 70000 needs three bytes, is widened
// to four, and becomes 12 00 01 11 70. A negative integer arrives as its 64-bit two's complement
// pattern and so takes eight bytes.
std::uint8_t* putInteger(std::uint8_t* p, std::uint64_t value) {
  unsigned size = neededBytes(value);
  if (size == 3) size = 4;  // integers come in powers of two
  *p++ = static_cast<std::uint8_t>(kInteger | std::countr_zero(size));
  return putBigEndian(p, value, size);
}

// A marker with the count in its low four bits, or 0xF and the count after it.
std::uint8_t* putMarker(std::uint8_t* p, std::uint8_t type, std::uint64_t count) {
  *p++ = static_cast<std::uint8_t>(type | (count < 15 ? count : 0x0F));
  // A count of 14 fits in the marker; 15 does not, because 0xF is the escape, and is written as
  // 0xF followed by the integer 10 0F.
  return count < 15 ? p : putInteger(p, count);
}

// Whether a float holds `value` exactly; infinities too, NaN never.
bool fitsFloat(double value) {
  if (std::isnan(value)) return false;
  if (std::isinf(value)) return true;
  // This test must come before the cast: converting a double outside float's range is undefined.
  // Within range, 0.5 survives the round trip and 0.1 does not.
  if (std::fabs(value) > std::numeric_limits<float>::max()) return false;
  return static_cast<double>(static_cast<float>(value)) == value;
}

bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// Spreads the input over all result bits. The table uses only the low bits of a hash, while
// doubles such as 1.0 and 2.0 differ only in their high bits.
std::uint32_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  return static_cast<std::uint32_t>(x ^ (x >> 31));
}

// The tag takes part in both the hash and the comparison, so integer 1 and boolean true, or a key
// and a text with the same characters, stay separate objects.
enum class Tag : std::uint8_t { key, text, integer, real, boolean, date, data, array, dictionary };

// One object to write. Numbers are 32-bit: a value of 2^32 objects would
// need far more memory than any machine here has.
struct Object {
  // A scalar's bits; a key's, text's or data's address; a container's place
  // in the references.
  std::uint64_t value;
  std::uint32_t count;  // a container's entries
  Tag tag;
};

// An object written once per value: its number + 1 (0 when empty) and hash.
struct Slot {
  std::uint32_t number;
  std::uint32_t hash;
};

// Must be a power of two: slots are picked with size - 1 as a mask, and growth by doubling keeps
// that true.
constexpr std::size_t kFirstSlots = 1024;

}  // namespace

struct BinaryPropertyListWriter::State {
  std::string* error = nullptr;
  std::vector<Object> objects;
  std::vector<std::uint32_t> references;
  std::vector<Slot> slots;
  // Occupied slots; data and containers are not counted, as they never enter the table.
  std::size_t merged = 0;
  std::size_t bound = 0;  // at least the bytes the objects take
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint16_t> units;
  std::unique_ptr<std::uint8_t[]> out;
  std::size_t capacity = 0;

  std::optional<std::span<const std::uint8_t>> write(const PropertyValue& root, std::string* why) {
    error = why;
    objects.clear();
    references.clear();
    // Clears the table at the size it has reached, so a later large value need not grow it again.
    // Stale slots would point at numbers from the previous write.
    std::fill(slots.begin(), slots.end(), Slot{0, 0});
    if (slots.empty()) slots.resize(kFirstSlots);
    merged = 0;
    bound = 0;
    std::uint32_t number = 0;
    if (!numberValue(root, 0, number)) return std::nullopt;
    return layOut();
  }

  // Returns false so that a caller can report and leave in one statement.
  bool fail(const char* why) {
    if (error) *error = why;
    return false;
  }

  // Numbers `value` and what it holds; `number` receives the value's number.
  bool numberValue(const PropertyValue& value, int depth, std::uint32_t& number) {
    using Kind = PropertyValue::Kind;
    switch (value.kind()) {
      case Kind::text:
        return numberText(Tag::text, *value.stringPointer(), number);
      case Kind::integer:
        number = numberScalar(Tag::integer, static_cast<std::uint64_t>(*value.integer()));
        return true;
      case Kind::real:
        // Reals are compared by bit pattern, so 0.0 and -0.0 remain two objects, and NaNs with
        // identical bits merge.
        number = numberScalar(Tag::real, std::bit_cast<std::uint64_t>(*value.real()));
        return true;
      case Kind::boolean:
        number = numberScalar(Tag::boolean, *value.boolean() ? 1 : 0);
        return true;
      case Kind::date: {
        auto parts = PropertyListRules::dateParts(*value.date());
        if (!parts) return fail(PropertyListRules::dateOutOfRange);
        double since2001 = parts->seconds + static_cast<double>(parts->microseconds) / 1'000'000;
        number = numberScalar(Tag::date, std::bit_cast<std::uint64_t>(since2001));
        return true;
      }
      case Kind::data:
        number = add({reinterpret_cast<std::uintptr_t>(value.data()), 0, Tag::data});
        // Ten bytes cover the longest head: one marker, then an integer of up to nine bytes for
        // the count.
        bound += value.data()->size() + 10;
        return true;
      case Kind::array:
      case Kind::dictionary:
        // The root is at depth 0, so exactly maxDepth containers may nest; scalars inside the
        // innermost one are still accepted.
        if (depth >= PropertyListSerialization::maxDepth) {
          return fail(PropertyListRules::tooDeep);
        }
        return value.array() ? numberArray(*value.array(), depth, number)
                             : numberDictionary(*value.dictionary(), depth, number);
    }
    return false;
  }

  // A container's references are placed before its contents are numbered.
  std::size_t addContainer(Tag tag, std::size_t entries, std::size_t count, std::uint32_t& number) {
    // The place is kept as an index because the vector may reallocate while the contents are
    // numbered. Four bytes per reference are enough for the bound, since object numbers are
    // 32-bit.
    std::size_t first = references.size();
    number = add({first, static_cast<std::uint32_t>(entries), tag});
    references.resize(first + count);
    bound += 10 + 4 * count;
    return first;
  }

  bool numberArray(const PropertyValue::Array& items, int depth, std::uint32_t& number) {
    std::size_t first = addContainer(Tag::array, items.size(), items.size(), number);
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::uint32_t item = 0;  // numbering may move the references
      if (!numberValue(items[i], depth + 1, item)) return false;
      references[first + i] = item;
    }
    return true;
  }

  bool numberDictionary(const PropertyValue::Dictionary& entries, int depth,
                        std::uint32_t& number) {
    // For {a: 1, b: 2} as the root, the dictionary is object 0, "a" 1, integer 1 is 2, "b" 3 and
    // integer 2 is 4. The references then read 1 3 2 4, all keys before all values.
    const std::size_t count = entries.size();
    std::size_t first = addContainer(Tag::dictionary, count, 2 * count, number);
    std::size_t i = 0;
    for (const auto& [key, item] : entries) {
      // Keys first, then values; each key numbered before its value.
      std::uint32_t keyNumber = 0, itemNumber = 0;
      if (!numberText(Tag::key, key, keyNumber) || !numberValue(item, depth + 1, itemNumber)) {
        return false;
      }
      references[first + i] = keyNumber;
      references[first + count + i] = itemNumber;
      ++i;
    }
    return true;
  }

  bool numberText(Tag tag, const std::string& text, std::uint32_t& number) {
    auto hash = mix(std::hash<std::string_view>{}(text) + static_cast<std::uint64_t>(tag));
    Slot& slot = findSlot(hash, [&](const Object& object) {
      return object.tag == tag && *reinterpret_cast<const std::string*>(object.value) == text;
    });
    // A match was checked when it was first added, so validation runs once per distinct text.
    if (slot.number) {
      number = slot.number - 1;
      return true;
    }
    if (!PropertyListRules::isValidText(text)) {
      return fail(tag == Tag::key ? PropertyListRules::invalidKey : PropertyListRules::invalidText);
    }
    // Two bytes per UTF-8 byte is the worst case: an ASCII character inside a UTF-16 text doubles,
    // while longer sequences take no more than that.
    bound += 10 + 2 * text.size();
    number = addMerged(slot, hash, {reinterpret_cast<std::uintptr_t>(&text), 0, tag});
    return true;
  }

  std::uint32_t numberScalar(Tag tag, std::uint64_t bits) {
    auto hash = mix(bits ^ (static_cast<std::uint64_t>(tag) << 56));
    Slot& slot = findSlot(
        hash, [&](const Object& object) { return object.tag == tag && object.value == bits; });
    if (slot.number) return slot.number - 1;
    bound += 9;
    return addMerged(slot, hash, {bits, 0, tag});
  }

  std::uint32_t add(Object object) {
    auto number = static_cast<std::uint32_t>(objects.size());
    objects.push_back(object);
    return number;
  }

  // The slot of the matching object, or the empty slot where it belongs.
  template <typename Matches>
  Slot& findSlot(std::uint32_t hash, Matches matches) {
    // Linear probing from the hash's home slot. It ends because the table is kept at most half
    // full, so an empty slot always exists. The returned reference is good only until the table
    // grows.
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      Slot& slot = slots[at];
      if (!slot.number || (slot.hash == hash && matches(objects[slot.number - 1]))) return slot;
    }
  }

  std::uint32_t addMerged(Slot& slot, std::uint32_t hash, Object object) {
    auto number = add(object);
    // The slot must be filled before grow(), which replaces the array that `slot` refers to. With
    // 1024 slots, the 513th merged object triggers the growth.
    slot = {number + 1, hash};
    if (++merged * 2 > slots.size()) grow();
    return number;
  }

  void grow() {
    // After the swap `old` holds the previous slots. They are placed again by their stored hashes,
    // with no comparison, since the entries are already distinct.
    std::vector<Slot> old(slots.size() * 2, Slot{0, 0});
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
      if (!slot.number) continue;
      std::size_t at = slot.hash & mask;
      while (slots[at].number) at = (at + 1) & mask;
      slots[at] = slot;
    }
  }

  std::span<const std::uint8_t> layOut() {
    const std::uint64_t count = objects.size();
    // Sized for the count, not the highest number: 256 objects use two-byte references although
    // the last number is 255.
    const unsigned referenceSize = neededBytes(count);
    // Header, objects, at most eight bytes per offset, and the 32-byte trailer. Nothing below
    // checks the space left, so any change that makes put() write more must raise `bound` in the
    // numbering pass too.
    const std::size_t most = 8 + bound + 8 * count + 32;
    if (most > capacity) {
      out = std::make_unique_for_overwrite<std::uint8_t[]>(most);
      capacity = most;
    }
    std::uint8_t* p = out.get();
    std::memcpy(p, "bplist00", 8);
    p += 8;
    offsets.clear();
    for (const auto& object : objects) {
      offsets.push_back(static_cast<std::uint64_t>(p - out.get()));
      p = put(p, object, referenceSize);
    }
    const auto table = static_cast<std::uint64_t>(p - out.get());
    // Every object starts before the table, so a size that holds the table's position holds each
    // offset. A table at 300 gives two-byte offsets.
    const unsigned offsetSize = neededBytes(table);
    for (auto offset : offsets) p = putBigEndian(p, offset, offsetSize);
    // The trailer: six unused bytes, the two sizes, the object count, the
    // root's number (the first object) and where the offset table starts.
    std::memset(p, 0, 6);
    p += 6;
    *p++ = static_cast<std::uint8_t>(offsetSize);
    *p++ = static_cast<std::uint8_t>(referenceSize);
    p = putBigEndian(p, count, 8);
    p = putBigEndian(p, 0, 8);
    p = putBigEndian(p, table, 8);
    return {out.get(), static_cast<std::size_t>(p - out.get())};
  }

  std::uint8_t* put(std::uint8_t* p, const Object& object, unsigned referenceSize) {
    switch (object.tag) {
      case Tag::boolean:
        *p++ = object.value ? kTrue : kFalse;
        return p;
      case Tag::integer:
        return putInteger(p, object.value);
      case Tag::real: {
        auto value = std::bit_cast<double>(object.value);
        if (!fitsFloat(value)) {
          *p++ = kReal | 3;
          return putBigEndian(p, object.value, 8);
        }
        *p++ = kReal | 2;
        return putBigEndian(p, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4);
      }
      case Tag::date:
        *p++ = kDate;
        return putBigEndian(p, object.value, 8);
      case Tag::data: {
        const auto& bytes = *reinterpret_cast<const PropertyValue::Data*>(object.value);
        p = putMarker(p, kData, bytes.size());
        return std::copy(bytes.begin(), bytes.end(), p);
      }
      case Tag::key:
      case Tag::text:
        return putText(p, *reinterpret_cast<const std::string*>(object.value));
      case Tag::array:
      case Tag::dictionary: {
        bool isArray = object.tag == Tag::array;
        p = putMarker(p, isArray ? kArray : kDictionary, object.count);
        auto first = references.begin() + static_cast<std::ptrdiff_t>(object.value);
        // A dictionary's count is its number of entries, each with a key and a value reference.
        auto last = first + (isArray ? object.count : 2 * std::ptrdiff_t{object.count});
        for (auto it = first; it != last; ++it) p = putBigEndian(p, *it, referenceSize);
        return p;
      }
    }
    return p;
  }

  std::uint8_t* putText(std::uint8_t* p, const std::string& text) {
    if (isAscii(text)) {
      p = putMarker(p, kAscii, text.size());
      return std::copy(text.begin(), text.end(), p);
    }
    // Valid UTF-8 (checked when the text was numbered) as UTF-16 code units.
    units.clear();
    for (std::size_t i = 0; i < text.size();) {
      auto c = static_cast<unsigned char>(text[i]);
      // The lead byte gives the number of continuation bytes, and the mask strips its length bits.
      // C3 A9 has one extra byte: 3 shifted left by six, or 0x29, gives 0xE9.
      int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
      std::uint32_t point = extra == 0 ? c : c & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) point = (point << 6) | (text[i + k] & 0x3F);
      i += extra + 1;
      if (point < 0x10000) {
        units.push_back(static_cast<std::uint16_t>(point));
      } else {
        // Beyond 16 bits a point becomes a surrogate pair: 0x1F600 leaves 0xF600, which gives D83D
        // and DE00.
        point -= 0x10000;
        units.push_back(static_cast<std::uint16_t>(0xD800 + (point >> 10)));
        units.push_back(static_cast<std::uint16_t>(0xDC00 + (point & 0x3FF)));
      }
    }
    // The count is in code units, not bytes, so a surrogate pair counts as two.
    p = putMarker(p, kUtf16, units.size());
    for (auto unit : units) p = putBigEndian(p, unit, 2);
    return p;
  }
};

BinaryPropertyListWriter::BinaryPropertyListWriter() : state_(std::make_unique<State>()) {}
// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
BinaryPropertyListWriter::~BinaryPropertyListWriter() = default;

std::optional<std::span<const std::uint8_t>> BinaryPropertyListWriter::write(
    const PropertyValue& value, std::string* error) {
  return state_->write(value, error);
}

std::optional<std::vector<std::uint8_t>> BinaryPropertyListWriter::data(const PropertyValue& value,
                                                                        std::string* error) {
  BinaryPropertyListWriter writer;
  auto bytes = writer.write(value, error);
  if (!bytes) return std::nullopt;
  // Copied, because the span points into the buffer of the local writer, which ends with this
  // call.
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace platform
