#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "OrvuFramework/Models/Meta.hpp"

// Inputs kept from fuzzing Meta_MetadataTable decoding: each must decode or fail cleanly, and
// a decoded one must equal its copy and hash like a second decoding of the same bytes.
TEST(FuzzRegressions, KeptInputsDecodeOrFailCleanly) {
  const auto corpus = std::filesystem::path(ORVU_TESTS_DIR).parent_path() / "fuzz" / "corpus" /
                      "MetadataTableFuzzer";
  ASSERT_TRUE(std::filesystem::is_directory(corpus));
  int inputs = 0, decoded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    ++inputs;
    auto first = orvu::Meta_MetadataTable::decode(bytes);
    if (!first.ok()) {
      EXPECT_FALSE(first.status.ok()) << entry.path();
      continue;
    }
    ++decoded;
    const orvu::Meta_MetadataTable copy = *first.value;
    EXPECT_EQ(copy, *first.value) << entry.path();
    auto second = orvu::Meta_MetadataTable::decode(bytes);
    ASSERT_TRUE(second.ok()) << entry.path();
    EXPECT_EQ(second.value->hashValue(), first.value->hashValue()) << entry.path();
  }
  EXPECT_GT(inputs, 0);
  EXPECT_GT(decoded, 0);
}
