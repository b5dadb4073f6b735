/*
 * Converts PropertyValue trees to property-list bytes and back. Binary output goes to
 * BinaryPropertyListWriter, while XML is written from a libplist tree that toPlist builds. Reading
 * picks the format from the first bytes, runs a check that does not recurse (xmlNestingWithinLimit
 * or binaryShapeWithinLimit), lets libplist parse, and copies the resulting tree with fromPlist.
 * The check has to come before the parse, because the depth test in fromPlist runs only once
 * libplist has built the whole tree. A failure travels up as an empty result, with its reason in
 * the caller's error string when there is one.
 */
#include "Platform/Foundation/PropertyListSerialization.hpp"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "Platform/Foundation/BinaryPropertyListWriter.hpp"
#include "Platform/Foundation/PropertyListRules.hpp"

namespace platform {

namespace {

// Frees a node together with everything below it, so only the root of a tree may be held this way;
// a child already attached belongs to its parent.
struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// The result is false in every case, so a bool function can report and leave in one statement;
// toPlist puts a comma and nullptr after the call for the same purpose.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Builds the libplist tree for a value; the caller owns the returned node, and null means failure.
// `depth` counts the containers around the value, so with the root at 0 a container at depth 255
// is accepted and one at 256 is refused.
plist_t toPlist(const PropertyValue& value, int depth, std::string* error) {
  using Kind = PropertyValue::Kind;
  switch (value.kind()) {
    case Kind::text: {
      const auto& text = *value.stringPointer();
      if (!PropertyListRules::isValidText(text))
        return fail(error, PropertyListRules::invalidText), nullptr;
      // The length is not passed on, so text holding NUL would be cut short here; the check above
      // rules that out.
      return plist_new_string(text.c_str());
    }
    case Kind::integer:
      // Stored as the two's-complement bits; libplist writes them back signed.
      return plist_new_uint(static_cast<std::uint64_t>(*value.integer()));
    case Kind::real:
      return plist_new_real(*value.real());
    case Kind::boolean:
      return plist_new_bool(*value.boolean() ? 1 : 0);
    case Kind::data: {
      const auto& bytes = *value.data();
      return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Kind::date: {
      auto parts = PropertyListRules::dateParts(*value.date());
      if (!parts) return fail(error, PropertyListRules::dateOutOfRange), nullptr;
      return plist_new_date(parts->seconds, parts->microseconds);
    }
    case Kind::array: {
      if (depth >= PropertyListSerialization::maxDepth)
        return fail(error, PropertyListRules::tooDeep), nullptr;
      // Owns the unfinished container, so an early return for a bad item also frees the items
      // appended so far.
      PlistPtr node(plist_new_array());
      for (const auto& item : *value.array()) {
        plist_t child = toPlist(item, depth + 1, error);
        if (!child) return nullptr;
        // The array takes ownership of the child, which must not be freed separately from here on.
        plist_array_append_item(node.get(), child);
      }
      // Gives up ownership without freeing; the parent or the caller holds the node now.
      return node.release();
    }
    case Kind::dictionary: {
      if (depth >= PropertyListSerialization::maxDepth)
        return fail(error, PropertyListRules::tooDeep), nullptr;
      PlistPtr node(plist_new_dict());
      for (const auto& [key, item] : *value.dictionary()) {
        // Keys go to libplist as C strings as well, so they follow the same rule as text but
        // report their own reason.
        if (!PropertyListRules::isValidText(key))
          return fail(error, PropertyListRules::invalidKey), nullptr;
        plist_t child = toPlist(item, depth + 1, error);
        if (!child) return nullptr;
        plist_dict_set_item(node.get(), key.c_str(), child);
      }
      return node.release();
    }
  }
  return nullptr;
}

// Copies a libplist tree into a PropertyValue. The node stays with its owner, and `depth` counts
// as in toPlist, so both directions stop at the same nesting. One bad item makes the whole result
// none.
std::optional<PropertyValue> fromPlist(plist_t node, int depth, std::string* error) {
  auto bad = [&](const char* why) -> std::optional<PropertyValue> {
    fail(error, why);
    return std::nullopt;
  };
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return PropertyValue(b != 0);
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      // Reverses the cast made in toPlist: -1 is stored as 64 one bits and comes back as -1. An
      // unsigned value above the int64 maximum therefore reads as negative.
      return PropertyValue(static_cast<std::int64_t>(v));
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return PropertyValue(v);
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      const char* p = plist_get_string_ptr(node, &length);
      // The pointer refers to memory inside the node, so the text is copied; a null pointer gives
      // empty text.
      std::string text(p ? p : "", p ? length : 0);
      if (!PropertyListRules::isValidText(text)) return bad("text is not valid UTF-8");
      return PropertyValue(std::move(text));
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* p = plist_get_data_ptr(node, &length);
      auto bytes = reinterpret_cast<const std::uint8_t*>(p);
      // A null pointer gives an empty range instead of arithmetic on null.
      return PropertyValue(PropertyValue::Data(bytes, bytes ? bytes + length : bytes));
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // libplist truncates toward zero and drops the sign of the fraction;
      // the sign of the seconds gives it back (not within the last second
      // before 2001, where the seconds are 0).
      double fraction = std::fabs(static_cast<double>(usec)) / 1e6;
      // For example, -1 seconds and 250000 microseconds give 1.25 seconds before 2001, where plain
      // addition would give 0.75.
      return PropertyValue(
          Date{PropertyListRules::epochOffset + sec + (sec < 0 ? -fraction : fraction)});
    }
    case PLIST_ARRAY: {
      if (depth >= PropertyListSerialization::maxDepth) return bad("nesting too deep");
      PropertyValue::Array items;
      std::uint32_t count = plist_array_get_size(node);
      items.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        auto item = fromPlist(plist_array_get_item(node, i), depth + 1, error);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
      return PropertyValue(std::move(items));
    }
    case PLIST_DICT: {
      if (depth >= PropertyListSerialization::maxDepth) return bad("nesting too deep");
      PropertyValue::Dictionary entries;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      // libplist allocates the iterator with malloc and leaves it to the caller, so it is released
      // on each way out of the loop.
      std::unique_ptr<void, decltype(&std::free)> iterOwner(it, &std::free);
      for (;;) {
        char* rawKey = nullptr;
        plist_t child = nullptr;
        plist_dict_next_item(node, it, &rawKey, &child);
        // The key is a fresh copy for each entry and is owned before the end test, so no path
        // leaks it. The child still belongs to the dictionary.
        std::unique_ptr<char, decltype(&std::free)> key(rawKey, &std::free);
        // A null child marks the end of the entries.
        if (!child) break;
        std::string keyText = key ? key.get() : "";
        if (!PropertyListRules::isValidText(keyText)) return bad("key is not valid UTF-8");
        auto item = fromPlist(child, depth + 1, error);
        if (!item) return std::nullopt;
        // Should a key come twice, the later value replaces the earlier one.
        entries.insert_or_assign(std::move(keyText), std::move(*item));
      }
      return PropertyValue(std::move(entries));
    }
    default:
      // Reached for node types that have no matching Kind, such as a UID.
      return bad("unsupported property-list element");
  }
}

// libplist parses recursively; refuse documents nested deeper than maxDepth
// before handing them over, so hostile input cannot exhaust the stack.
bool xmlNestingWithinLimit(std::string_view text) {
  // Counts the array and dict elements open at the current position; other elements add no level.
  int depth = 0;
  size_t i = 0;
  auto startsWith = [&](size_t at, std::string_view s) { return text.substr(at, s.size()) == s; };
  // The name must end here, so that an element such as <dictionary> is not counted as a dict. The
  // end of the text also counts as an end.
  auto tagEnds = [&](size_t at) {
    return at >= text.size() || text[at] == '>' || text[at] == '/' || text[at] == ' ' ||
           text[at] == '\t' || text[at] == '\n' || text[at] == '\r';
  };
  while ((i = text.find('<', i)) != std::string_view::npos) {
    // Tags inside a comment or a CDATA section are plain text and must not be counted. When the
    // section never ends, no tags are left to count, and judging the document is left to libplist.
    if (startsWith(i, "<!--")) {
      i = text.find("-->", i + 4);
      if (i == std::string_view::npos) return true;
      continue;
    }
    if (startsWith(i, "<![CDATA[")) {
      i = text.find("]]>", i + 9);
      if (i == std::string_view::npos) return true;
      continue;
    }
    bool closing = startsWith(i, "</");
    size_t name = i + (closing ? 2 : 1);
    size_t nameLength = startsWith(name, "array") ? 5 : startsWith(name, "dict") ? 4 : 0;
    if (nameLength && tagEnds(name + nameLength)) {
      size_t end = text.find('>', name);
      // A tag like <array/> opens and closes at once, so it leaves the depth as it was.
      bool selfClosing = end != std::string_view::npos && text[end - 1] == '/';
      if (closing) {
        --depth;
      } else if (!selfClosing && ++depth > PropertyListSerialization::maxDepth) {
        // The 256th open container still passes; the 257th ends the scan.
        return false;
      }
    }
    ++i;
  }
  return true;
}

// Reads `size` bytes, most significant first: 01 2C gives 1 * 256 + 44 = 300. The caller makes
// sure the bytes exist, and a size above 8 would push the first ones out of the result.
std::uint64_t readBigEndian(const std::uint8_t* p, unsigned size) {
  std::uint64_t v = 0;
  for (unsigned k = 0; k < size; ++k) v = (v << 8) | p[k];
  return v;
}

// Walks the object graph of a binary property list without recursion:
// rejects broken offsets and references, cycles, and nesting deeper than
// maxDepth. Leaves full validation of the objects themselves to libplist.
bool binaryShapeWithinLimit(std::span<const std::uint8_t> bytes, std::string* error) {
  // The file is an 8-byte header, the objects, the offset table and a 32-byte trailer. The trailer
  // holds the two field sizes in bytes 6 and 7, then the object count, the index of the top object
  // and the position of the table, 8 bytes each.
  constexpr size_t kHeader = 8, kTrailer = 32;
  if (bytes.size() < kHeader + kTrailer) return fail(error, "binary property list truncated");
  const std::uint8_t* trailer = bytes.data() + bytes.size() - kTrailer;
  unsigned offsetSize = trailer[6], refSize = trailer[7];
  std::uint64_t objects = readBigEndian(trailer + 8, 8);
  std::uint64_t top = readBigEndian(trailer + 16, 8);
  std::uint64_t table = readBigEndian(trailer + 24, 8);
  const std::uint64_t tableLimit = bytes.size() - kTrailer;
  // The tests run in an order that protects the later ones: the offset size is known not to be 0
  // before the division, and the table to lie before the trailer before the subtraction. Dividing
  // avoids the overflow that objects * offsetSize could have. With 100 bytes, a table at 60 and
  // one-byte offsets, at most 68 - 60 = 8 objects fit.
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || objects == 0 ||
      top >= objects || table < kHeader || table > tableLimit ||
      objects > (tableLimit - table) / offsetSize) {
    return fail(error, "binary property list has a broken trailer");
  }
  // Needs an index below `objects`; the trailer test then guarantees that the entry lies inside
  // the table.
  auto offsetOf = [&](std::uint64_t index) {
    return readBigEndian(bytes.data() + table + index * offsetSize, offsetSize);
  };

  struct Container {
    bool isContainer = false;
    std::uint64_t refs = 0;
    std::uint64_t first = 0;  // position of the first reference
  };
  // The count in the low nibble of a marker, or in the integer after it.
  auto countAt = [&](std::uint64_t at, std::uint64_t& count, std::uint64_t& pos) {
    // A nibble of 0 to 14 is the count itself, and 15 says that an integer object follows. The
    // bytes AF 11 01 2C mean an array whose count takes 2 bytes, 300, with its references starting
    // at at + 4.
    count = bytes[at] & 0x0F;
    pos = at + 1;
    if (count != 0x0F) return true;
    // The integer's low nibble is a power of two, so 3 means 8 bytes, the most that readBigEndian
    // can return.
    if (pos >= table || (bytes[pos] >> 4) != 0x1 || (bytes[pos] & 0x0F) > 3) return false;
    unsigned size = 1u << (bytes[pos] & 0x0F);
    if (pos + 1 + size > table) return false;
    count = readBigEndian(bytes.data() + pos + 1, size);
    pos += 1 + size;
    return true;
  };
  // False means a broken object. A scalar gives true with isContainer unset, and its contents are
  // not examined here.
  auto containerAt = [&](std::uint64_t index, Container& out) {
    std::uint64_t at = offsetOf(index);
    if (at < kHeader || at >= table) return false;
    unsigned type = bytes[at] >> 4;
    out = {};
    // The high nibble gives the type: A is an array, C a set and D a dictionary.
    if (type != 0xA && type != 0xC && type != 0xD) return true;
    std::uint64_t count = 0, pos = 0;
    if (!countAt(at, count, pos)) return false;
    std::uint64_t refs = type == 0xD ? count * 2 : count;
    // `pos` is at most `table` here, so the subtraction cannot wrap, and the division avoids an
    // overflow in refs * refSize.
    if (refs > (table - pos) / refSize) return false;
    out = {true, refs, pos};
    return true;
  };
  // libplist aborts on a dictionary key holding NUL; keys must be text without it.
  auto validKey = [&](std::uint64_t index) {
    std::uint64_t at = offsetOf(index);
    if (at < kHeader || at >= table) return false;
    unsigned type = bytes[at] >> 4;
    std::uint64_t count = 0, pos = 0;
    // Only strings may be keys: type 5 is ASCII with one byte per character, type 6 is UTF-16 with
    // two.
    if ((type != 0x5 && type != 0x6) || !countAt(at, count, pos)) return false;
    unsigned unit = type == 0x6 ? 2 : 1;
    if (count > (table - pos) / unit) return false;
    for (std::uint64_t k = 0; k < count; ++k) {
      // Whole units are compared, so a UTF-16 "A", stored as 00 41, passes although one of its
      // bytes is zero.
      if (readBigEndian(bytes.data() + pos + k * unit, unit) == 0) return false;
    }
    return true;
  };

  // height: -1 unknown, -2 on the current path, else nesting below and including it.
  std::vector<int> height(objects, -1);
  // One open container of the walk, standing in for a recursive call: `next` is the reference to
  // visit next and `below` the greatest height found among its children so far.
  struct Frame {
    std::uint64_t index;
    Container c;
    std::uint64_t next = 0;
    int below = 0;
  };
  std::vector<Frame> path;
  // Starts on an object not seen before. A scalar is finished at once with height 0, while a
  // container is marked as being on the path and pushed for the loop below to work through.
  auto enter = [&](std::uint64_t index) {
    Frame f{index, {}};
    if (!containerAt(index, f.c)) return fail(error, "binary property list has a broken object");
    if (!f.c.isContainer) {
      height[index] = 0;
      return true;
    }
    if (static_cast<int>(path.size()) >= PropertyListSerialization::maxDepth)
      return fail(error, "nesting too deep");
    height[index] = -2;
    path.push_back(f);
    return true;
  };
  if (!enter(top)) return false;
  while (!path.empty()) {
    Frame& f = path.back();
    // With its references done, a container is one level higher than its highest child: an array
    // of scalars gets 1, and an array around that gets 2.
    if (f.next == f.c.refs) {
      int h = f.below + 1;
      height[f.index] = h;
      path.pop_back();
      if (static_cast<int>(path.size()) + h > PropertyListSerialization::maxDepth)
        return fail(error, "nesting too deep");
      if (!path.empty()) path.back().below = std::max(path.back().below, h);
      continue;
    }
    std::uint64_t child = readBigEndian(bytes.data() + f.c.first + f.next * refSize, refSize);
    // A dictionary lists its key references first and then its values: with 3 entries, references
    // 0 to 2 are keys and 3 to 5 are values.
    bool isKey = bytes[offsetOf(f.index)] >> 4 == 0xD && f.next < f.c.refs / 2;
    // Advance before enter is called: its push may move the frames and leave `f` dangling, and the
    // container must resume at the following reference.
    ++f.next;
    if (child >= objects) return fail(error, "binary property list has a broken reference");
    if (isKey) {
      if (!validKey(child)) return fail(error, "binary property list has an invalid key");
      continue;
    }
    if (height[child] == -2) return fail(error, "binary property list refers to itself");
    // A finished object that is shared is not walked again, but its stored height must still fit
    // at this place: height 10 under 250 open containers makes 260 and is refused.
    if (height[child] >= 0) {
      if (static_cast<int>(path.size()) + height[child] > PropertyListSerialization::maxDepth)
        return fail(error, "nesting too deep");
      f.below = std::max(f.below, height[child]);
      continue;
    }
    if (!enter(child)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> PropertyListSerialization::data(const PropertyValue& value,
                                                                         PropertyListFormat format,
                                                                         std::string* error) {
  if (format == PropertyListFormat::binary) return BinaryPropertyListWriter::data(value, error);
  PlistPtr root(toPlist(value, 0, error));
  // toPlist has already stored the reason.
  if (!root) return std::nullopt;
  char* out = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(root.get(), &out, &length);
  // libplist allocates the text and leaves it to the caller; the return below copies it before
  // this owner frees it.
  std::unique_ptr<char, decltype(&std::free)> owner(out, &std::free);
  if (!out || length == 0) {
    fail(error, "property list could not be written");
    return std::nullopt;
  }
  auto bytes = reinterpret_cast<const std::uint8_t*>(out);
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

std::optional<PropertyValue> PropertyListSerialization::propertyList(
    std::span<const std::uint8_t> bytes, std::string* error, PropertyListFormat* format) {
  if (bytes.empty()) {
    fail(error, "no property-list data");
    return std::nullopt;
  }
  // libplist takes the length as 32 bits, so a larger size would be cut off by the cast below.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    fail(error, "property list too large");
    return std::nullopt;
  }
  auto text = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Whatever lacks this prefix is treated as XML. `format` is set before parsing, so it is filled
  // in even when the parse then fails.
  bool binary = text.starts_with("bplist00");
  if (format) *format = binary ? PropertyListFormat::binary : PropertyListFormat::xml;
  plist_t raw = nullptr;
  auto length = static_cast<std::uint32_t>(bytes.size());
  if (binary) {
    if (!binaryShapeWithinLimit(bytes, error)) return std::nullopt;
    plist_from_bin(text.data(), length, &raw);
  } else {
    // XML does not allow NUL. This also turns away UTF-16 text, where each ASCII character has a
    // zero byte.
    if (text.find('\0') != std::string_view::npos) {
      fail(error, "not a valid XML property list");
      return std::nullopt;
    }
    if (!xmlNestingWithinLimit(text)) {
      fail(error, "nesting too deep");
      return std::nullopt;
    }
    plist_from_xml(text.data(), length, &raw);
  }
  // `raw` stays null when libplist could not parse, which the next test reports. The tree is freed
  // on return, after fromPlist has copied what it needs.
  PlistPtr root(raw);
  if (!root) {
    fail(error, binary ? "not a valid binary property list" : "not a valid XML property list");
    return std::nullopt;
  }
  return fromPlist(root.get(), 0, error);
}

}  // namespace platform
