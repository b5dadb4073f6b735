#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "OrvuFramework/Models/Manifest.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/Models/Tallyo.hpp"
#include "tests/support/WalkDump.hpp"

// The fixtures were encoded by protoc from tests/proto, a second copy of the schemas; their
// walks must match the committed dumps, so a wrong number, kind or type in either copy fails.
// ORVU_UPDATE_GOLDEN=1 rewrites the dumps (review the diff before committing it).

namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(ORVU_TESTS_DIR) / "fixtures";

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class M>
void expectWalkMatchesGolden(const std::string& name) {
  const auto bytes = readBytes(kFixtures / (name + ".bin"));
  ASSERT_FALSE(bytes.empty()) << "missing fixture " << name;
  auto decoded = M::decode(bytes);
  ASSERT_TRUE(decoded.ok()) << platform::protobuf::describe(decoded.status.error) << " at "
                            << decoded.status.offset;
  const std::string dump = testsupport::walkDump(*decoded.value);
  EXPECT_EQ(dump.find("unknown:"), std::string::npos) << "a field went unrecognised";
  const auto golden = kFixtures / (name + ".walk.txt");
  if (std::getenv("ORVU_UPDATE_GOLDEN")) std::ofstream(golden) << dump;
  EXPECT_EQ(dump, readText(golden));
  // A decoded value equals and hashes like a second decoding of the same bytes.
  auto again = M::decode(bytes);
  EXPECT_EQ(*decoded.value, *again.value);
  EXPECT_EQ(decoded.value->hashValue(), again.value->hashValue());
}

}  // namespace

TEST(SchemaFixtures, MetaEveryFieldSet) {
  expectWalkMatchesGolden<orvu::Meta_MetadataTable>("meta_all_fields");
}

TEST(SchemaFixtures, TallyoEveryFieldSet) {
  expectWalkMatchesGolden<orvu::Tallyo_PlaybackSessionTable>("tallyo_all_fields");
}

TEST(SchemaFixtures, ManifestEveryFieldSet) {
  expectWalkMatchesGolden<orvu::Manifest_MPDTable>("manifest_all_fields");
}

TEST(SchemaFixtures, RealisticMetadataTable) {
  auto decoded = orvu::Meta_MetadataTable::decode(readBytes(kFixtures / "meta_realistic.bin"));
  ASSERT_TRUE(decoded.ok());
  const auto& t = **decoded.value;
  EXPECT_EQ(t.duration, 5412u);
  EXPECT_EQ(t.captions.size(), 12u);
  EXPECT_EQ(t.chapters.size(), 40u);
  EXPECT_EQ(t.errorMsgs.size(), 150u);
  EXPECT_EQ(t.playerConfig->options.get()->playbackSpeedOptions.size(), 6u);
  EXPECT_EQ(t.playerConfig->options.get()->qualityTrackLabels->label.size(), 3u);
  EXPECT_TRUE(decoded.value->unknownFields().empty());
}
