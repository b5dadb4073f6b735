// The binary property-list writer against libplist's own writer: for the same
// value the bytes must be the same, so files written before and after read
// and compare alike.

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Platform/Foundation/PropertyListRules.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"

using platform::Date;
using platform::PropertyListFormat;
using platform::PropertyListSerialization;
using platform::PropertyValue;
using Array = PropertyValue::Array;
using Dictionary = PropertyValue::Dictionary;
using Data = PropertyValue::Data;

namespace {

// Taken from the library's own rules, so the date samples below stay on and just beside the offset
// the writer uses.
constexpr double kEpochOffset = platform::PropertyListRules::epochOffset;

// The value as a libplist tree, as the library built it before it wrote
// binary lists itself (the values here are all valid).
plist_t toLibplist(const PropertyValue& value) {
  using Kind = PropertyValue::Kind;
  // Each case returns its own node, so the null after the switch is reached only by a kind that
  // has no case here.
  switch (value.kind()) {
    case Kind::text:
      return plist_new_string(value.stringPointer()->c_str());
    case Kind::integer:
      // The cast keeps the bit pattern of a negative number: -1 is handed over as
      // 18446744073709551615.
      return plist_new_uint(static_cast<std::uint64_t>(*value.integer()));
    case Kind::real:
      return plist_new_real(*value.real());
    case Kind::boolean:
      return plist_new_bool(*value.boolean() ? 1 : 0);
    case Kind::data:
      return plist_new_data(reinterpret_cast<const char*>(value.data()->data()),
                            value.data()->size());
    case Kind::date: {
      // The parts are used without a check, so a date added to the samples must be one that
      // dateParts can split.
      auto parts = platform::PropertyListRules::dateParts(*value.date());
      return plist_new_date(parts->seconds, parts->microseconds);
    }
    case Kind::array: {
      plist_t node = plist_new_array();
      // The array takes ownership of the appended child, so freeing the root later frees the whole
      // tree.
      for (const auto& item : *value.array()) plist_array_append_item(node, toLibplist(item));
      return node;
    }
    case Kind::dictionary: {
      plist_t node = plist_new_dict();
      // Entries go in as the dictionary iterates, and libplist keeps that order. Order shows in
      // the bytes, so the writer under test has to follow the same one.
      for (const auto& [key, item] : *value.dictionary()) {
        plist_dict_set_item(node, key.c_str(), toLibplist(item));
      }
      return node;
    }
  }
  return nullptr;
}

// Builds the tree, lets libplist write it and copies the buffer into the returned vector. The copy
// is made before the two owners release the tree and the malloc'd buffer.
std::vector<std::uint8_t> libplistBytes(const PropertyValue& value) {
  std::unique_ptr<void, decltype(&plist_free)> root(toLibplist(value), &plist_free);
  char* out = nullptr;
  std::uint32_t length = 0;
  plist_to_bin(root.get(), &out, &length);
  std::unique_ptr<char, decltype(&std::free)> owner(out, &std::free);
  auto bytes = reinterpret_cast<const std::uint8_t*>(out);
  return {bytes, bytes + length};
}

// A failed ASSERT leaves only this helper, so a caller's loop goes on to its next value. Callers
// set a SCOPED_TRACE, as the failure would otherwise not say which value it was.
void expectLibplistBytes(const PropertyValue& value) {
  std::string error;
  auto ours = PropertyListSerialization::data(value, PropertyListFormat::binary, &error);
  ASSERT_TRUE(ours) << error;
  EXPECT_EQ(*ours, libplistBytes(value));
}

// The numbers differ from one another so that merging equal values cannot lower the object count:
// 254 integers and their array make exactly 255 objects.
Array distinctIntegers(int count) {
  Array items;
  for (int i = 0; i < count; ++i) items.emplace_back(1000 + i);
  return items;
}

// A tree of values drawn from small pools, so that equal values, keys equal
// to texts and every size class recur. Data is never repeated: libplist
// writes repeated data once or twice depending on where its nodes lie in
// memory.
class RandomTree {
 public:
  // The seed fixes the generator's sequence, so a run of the same build meets the same trees
  // again.
  explicit RandomTree(std::uint64_t seed) : random_(seed) {}

  PropertyValue value(int depth) {
    // From depth 4 on only cases 0 to 6 can be drawn, which are scalars, so recursion ends there.
    // Above that, arrays and dictionaries make up two of nine draws.
    switch (pick(depth < 4 ? 9 : 7)) {
      case 0:
        return text();
      case 1:
        // The pool is built in full on each call, so the random entry uses up a draw even when
        // another entry is picked. Adding or removing such an entry changes the trees that follow.
        return pickFrom(std::vector<std::int64_t>{
            0, 1, -1, 14, 15, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL,
            std::numeric_limits<std::int64_t>::min(), static_cast<std::int64_t>(random_())});
      case 2:
        // Shifting by 11 leaves 53 bits, which a double holds exactly. Scaling by 2^-20 then gives
        // a value below 2^33 with up to 20 binary places.
        return pickFrom(std::vector<double>{0.0, -0.0, 0.5, 0.1, 120.0, 1'700'000'000.0,
                                            1'700'000'000.125, std::nan(""),
                                            std::numeric_limits<double>::infinity(), 1e300, 1e-310,
                                            std::numeric_limits<float>::denorm_min(),
                                            std::ldexp(static_cast<double>(random_() >> 11), -20)});
      case 3:
        return pick(2) == 0;
      case 4:
        // The last entry moves in eighths of a second, which a double represents exactly.
        return Date{pickFrom(std::vector<double>{
            0, kEpochOffset, kEpochOffset + 0.5, kEpochOffset - 0.25, -1'000'000.75,
            1'700'000'000.000001, 1'700'000'000.25, 2'000'000'000.0 + pick(1000) / 8.0})};
      case 5:
      // Two case labels share this branch, so data is drawn twice as often as any other scalar
      // kind.
      case 6: {
        Data bytes(pick(40));
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random_());
        // The running number goes in as the last four bytes, lowest first, so the first block ends
        // in 01 00 00 00. That keeps blocks distinct even when the random part is empty.
        auto n = ++dataCount_;
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        return bytes;
      }
      case 7: {
        Array items;
        // The count runs from 0 to 19, so empty arrays and those around the 14 to 15 bound both
        // turn up.
        for (int i = pick(20); i > 0; --i) items.push_back(value(depth + 1));
        return items;
      }
      default: {
        Dictionary entries;
        // A key drawn twice replaces the earlier value, so the dictionary may hold fewer entries
        // than were drawn.
        for (int i = pick(20); i > 0; --i) entries.insert_or_assign(text(), value(depth + 1));
        return entries;
      }
    }
  }

 private:
  // The bound must be above zero, as a remainder by zero is undefined; for the same reason a pool
  // passed to pickFrom must not be empty.
  int pick(int below) { return static_cast<int>(random_() % static_cast<std::uint64_t>(below)); }
  template <typename T>
  T pickFrom(const std::vector<T>& pool) {
    return pool[static_cast<std::size_t>(pick(static_cast<int>(pool.size())))];
  }
  std::string text() {
    std::string numbered = "x";
    numbered += std::to_string(pick(50));
    // Keys and values both come from this pool, which is how a key comes to equal a text. The
    // numbered entry adds "x0" to "x49".
    return pickFrom(std::vector<std::string>{
        "", "a", "resumeTime", "timestamp", "fourteen chars", "fifteen chars!!", "sixteen chars!!!",
        "héllo", "vidéo-with-fifteen", "日本語のテキスト", "😀 and 𝄞", numbered});
  }

  std::mt19937_64 random_;
  // Counts over the life of the object, not per tree, so data stays unique across the trees drawn
  // from one instance.
  std::uint32_t dataCount_ = 0;
};

}  // namespace

TEST(BinaryPropertyListWriter, WritesLibplistsBytesForEveryKindAndRepeat) {
  // The bounds at 14 and 15 come from the format: an object's marker byte holds a count up to 14
  // in its low four bits, and 15 there means that the count follows as an integer. Texts outside
  // ASCII are stored and counted in UTF-16 units, so "😀" counts as two.
  const std::pair<const char*, PropertyValue> cases[] = {
      {"text", PropertyValue("top")},
      {"empty text", PropertyValue("")},
      {"integer", PropertyValue(-1)},
      {"real", PropertyValue(2.5)},
      {"boolean", PropertyValue(false)},
      {"data", PropertyValue(Data{9})},
      {"date", PropertyValue(Date{0})},
      {"empty array", PropertyValue(Array{})},
      {"empty dictionary", PropertyValue(Dictionary{})},
      {"integers at their size bounds",
       Array{0, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL, -1,
             std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}},
      {"reals of four and eight bytes",
       Array{0.0, -0.0, 0.1, 120.0, 1'700'000'000.0, 1'700'000'000.5, 1e300, 1e-310,
             std::numeric_limits<float>::max(), std::numeric_limits<double>::max(),
             std::numeric_limits<float>::denorm_min(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), std::nan("")}},
      {"repeated scalars",
       Array{true, false, true, 7, 7, 7.0, 7.0, std::nan(""), std::nan(""), "t", "t", -0.0, 0.0,
             Date{1'700'000'000.25}, Date{1'700'000'000.25}, Date{1'700'000'000.75}}},
      {"keys and texts alike", Dictionary{{"a", "a"}, {"b", Dictionary{{"a", "b"}}}}},
      {"texts at their length bounds",
       Array{std::string(14, 'a'), std::string(15, 'b'), std::string(16, 'c'),
             std::string(255, 'd'), std::string(256, 'e'), "é", "日本", "😀",
             "a longer text with é past fifteen units", std::string(300, 'x') + "é"}},
      {"counts at their bounds", Array{distinctIntegers(14), distinctIntegers(15),
                                       distinctIntegers(16), Data(15, 1), Data(16, 2)}},
      {"dates around the epoch",
       Array{Date{kEpochOffset}, Date{kEpochOffset - 0.25}, Date{kEpochOffset + 0.000001},
             Date{-1'000'000.5}, Date{2'000'000'000.999999}}},
      {"nesting", Dictionary{{"list", Array{Array{Array{}}, Dictionary{{"k", Array{1, "1"}}}}}}},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    expectLibplistBytes(value);
  }
}

TEST(BinaryPropertyListWriter, ReferenceAndOffsetSizesChangeWhereLibplistsDo) {
  // 255 and 256, 65,535 and 65,536 objects (the array is one of them).
  for (int count : {254, 255, 65534, 65535}) {
    SCOPED_TRACE(count);
    expectLibplistBytes(distinctIntegers(count));
  }
  // Offset tables that start just before and after 256 and 65,536 bytes in.
  for (int length : {240, 241, 242, 243, 244, 65519, 65520, 65521, 65522, 65523}) {
    SCOPED_TRACE(length);
    // The table starts after 8 header bytes, 2 for the array, the text's marker and length, and
    // the text. Length 240 gives 8 + 2 + 3 + 240 = 253 and 243 gives 256; at 65522 the length
    // needs one byte more, giving 8 + 2 + 4 + 65522 = 65536.
    expectLibplistBytes(Array{std::string(static_cast<std::size_t>(length), 'a')});
  }
}

TEST(BinaryPropertyListWriter, WritesLibplistsBytesForRandomTrees) {
  // One generator serves all 400 trees, so tree i depends on the draws before it. To reach a
  // failing tree again, run the loop from the start.
  RandomTree trees(20'240'501);
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    expectLibplistBytes(trees.value(0));
  }
}

TEST(BinaryPropertyListWriter, WritesLibplistsBytesForALargeResumeStore) {
  Dictionary store;
  for (int i = 0; i < 10'000; ++i) {
    // Every third resume time is 0.0 and the timestamps repeat after 500 entries, so many equal
    // reals and the same two inner keys recur among 10,000 distinct outer keys.
    store.emplace("video-" + std::to_string(i),
                  Dictionary{{"resumeTime", i % 3 ? 61.25 * i : 0.0},
                             {"timestamp", 1'700'000'000.0 + (i % 500) * 0.75}});
  }
  expectLibplistBytes(Dictionary{{"assetsLastPlaybackTimeSet", store}, {"other", 2}});
}
