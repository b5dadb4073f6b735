/*
 * Checks how images are made from encoded bytes, bundle resources and system symbols. Headers
 * alone are enough to decode a pixel size, and bytes that yield no usable size give null instead
 * of an image. Lookup by name reads such bytes from one bundle, while symbol lookup depends on an
 * OS version set for the whole process.
 */
#include "Platform/UIKit/UIImage.hpp"

#include <gtest/gtest.h>

#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "tests/uikit/ImageBytes.hpp"

namespace platform {
namespace {

using uikittest::Bytes;
using uikittest::jpegHeader;
using uikittest::pngHeader;

// Works on its own copy. The size must not exceed the data's, since resize() would then pad with
// zeros instead of cutting.
Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// `at` must lie inside the data, as operator[] does no range check.
Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

TEST(UIImageTest, DecodesTheHeadersPixelSize) {
  struct Case {
    const char* what;
    Bytes data;
    std::optional<CGSize> size;
  };
  Bytes jpegWithFill = jpegHeader(5, 6);
  // SOI takes 2 bytes and the APP0 segment 8, so offset 10 is where the frame marker starts.
  jpegWithFill.insert(jpegWithFill.begin() + 10, 0xFF);  // a fill byte before the frame marker
  Bytes jpegLengthPastEnd = jpegHeader(5, 6);
  // Byte 5 is the low byte of the segment length, which goes from 6 to 64 while the whole data is
  // 23 bytes.
  jpegLengthPastEnd[5] = 0x40;  // the APP0 segment claims more bytes than there are
  Bytes jpegScanFirst{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02};
  // The cuts fall inside the size fields: 23 bytes of PNG lack the last byte of the height, and 17
  // bytes of JPEG end just before the width. Offset 12 is the first letter of the PNG chunk type,
  // and 70000 would not fit in 16 bits.
  const Case cases[] = {
      {"png", pngHeader(640, 360), CGSize{640, 360}},
      {"png wider than 16 bits", pngHeader(70000, 2), CGSize{70000, 2}},
      {"jpeg after an app segment", jpegHeader(1920, 1080), CGSize{1920, 1080}},
      {"jpeg with a fill byte", jpegWithFill, CGSize{5, 6}},
      {"png cut inside the header", cut(pngHeader(4, 4), 23), std::nullopt},
      {"png whose first chunk is no header", withByte(pngHeader(4, 4), 12, 'X'), std::nullopt},
      {"png of zero width", pngHeader(0, 4), std::nullopt},
      {"jpeg cut inside the frame", cut(jpegHeader(4, 4), 17), std::nullopt},
      {"jpeg with a segment past its end", jpegLengthPastEnd, std::nullopt},
      {"jpeg whose scan comes before a frame", jpegScanFirst, std::nullopt},
      {"jpeg of zero height", jpegHeader(4, 0), std::nullopt},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, std::nullopt},
      {"nothing", Bytes{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = UIImage::fromData(c.data);
    ASSERT_EQ(image != nullptr, c.size.has_value());
    if (!image) continue;
    EXPECT_EQ(image->size(), *c.size);
    EXPECT_EQ(image->origin(), UIImage::Origin::decoded);
  }
}

TEST(UIImageTest, NamedImagesComeFromTheBundlesResources) {
  auto library = std::make_shared<Bundle>(
      std::map<std::string, std::string>{{Bundle::kIdentifierKey, "com.orvu.library"}});
  library->setResource("list.bullet", pngHeader(24, 20));
  library->setResource("broken", Bytes{1, 2, 3});
  // The main bundle is shared by the process and keeps this resource after the test, so the name
  // must not be one that another test expects to be missing.
  Bundle::main()->setResource("speedometer", jpegHeader(30, 30));

  auto fromLibrary = UIImage::named("list.bullet", library);
  ASSERT_NE(fromLibrary, nullptr);
  EXPECT_EQ(fromLibrary->name(), "list.bullet");
  EXPECT_EQ(fromLibrary->origin(), UIImage::Origin::bundle);
  EXPECT_EQ(fromLibrary->size(), (CGSize{24, 20}));

  EXPECT_NE(UIImage::named("speedometer"), nullptr) << "none reads the main bundle";
  EXPECT_EQ(UIImage::named("speedometer", library), nullptr) << "another bundle's resource";
  EXPECT_EQ(UIImage::named("list.bullet"), nullptr);
  EXPECT_EQ(UIImage::named("broken", library), nullptr) << "bytes that are no image";

  // Setting nullopt removes the resource, and the next lookup must notice, although an image made
  // from it is still held above.
  library->setResource("list.bullet", std::nullopt);
  EXPECT_EQ(UIImage::named("list.bullet", library), nullptr) << "a removed resource";
}

TEST(UIImageTest, SystemSymbolsDependOnTheOSVersionAndKeepTheirConfiguration) {
  struct Case {
    OperatingSystemVersion os;
    const char* name;
    bool found;
  };
  // Rows for one name lie on both sides of its arrival: gearshape is missing on 13.7 and found on
  // 14.0. For chevron.backward they show only that it arrives after 13.0 and no later than 26.0.
  const Case cases[] = {
      {{12, 4, 0}, "play.circle", false},      {{13, 0, 0}, "play.circle", true},
      {{13, 7, 0}, "gearshape", false},        {{14, 0, 0}, "gearshape", true},
      {{13, 0, 0}, "chevron.backward", false}, {{26, 0, 0}, "chevron.backward", true},
      {{26, 0, 0}, "no.such.symbol", false},   {{26, 0, 0}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(c.os.majorVersion));
    ProcessInfo::setOperatingSystemVersion(c.os);
    EXPECT_EQ(UIImage::systemImage(c.name) != nullptr, c.found);
  }
  // Puts the shared version back before the lookups below, which rely on the default, and for
  // tests that run later.
  ProcessInfo::setOperatingSystemVersion(ProcessInfo::kDefaultOperatingSystemVersion);

  UIImage::SymbolConfiguration bold{14, UIImage::SymbolWeight::bold};
  auto configured = UIImage::systemImage("chevron.backward", bold);
  ASSERT_NE(configured, nullptr);
  EXPECT_EQ(configured->origin(), UIImage::Origin::systemSymbol);
  EXPECT_EQ(configured->symbolConfiguration(), bold);
  // The configured point size gives both sides of the image; without a configuration the default
  // point size gives the width.
  EXPECT_EQ(configured->size(), (CGSize{14, 14}));
  auto plain = UIImage::systemImage("gearshape");
  EXPECT_EQ(plain->symbolConfiguration(), std::nullopt);
  EXPECT_EQ(plain->size().width, UIImage::kDefaultSymbolPointSize);
}

}  // namespace
}  // namespace platform
