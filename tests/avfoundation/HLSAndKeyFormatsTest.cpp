/*
 * Checks how playlist text becomes attributes, variants, renditions, segments and keys, and how
 * the fake key system's messages survive a round trip or are refused. The playlist tests pass
 * literal text straight to the reader and share no state. Text without the header tag, or media
 * numbers out of range, must give an empty result instead of a partly filled one. The key tests
 * follow a chain: a certificate and a nonce make request data, the parsed request makes a licence,
 * and the licence is parsed or wrapped and unwrapped.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Platform/AVFoundation/FakeKeySystem.hpp"
#include "Platform/AVFoundation/HLSPlaylist.hpp"

namespace hls = platform::hls;
namespace fks = platform::fakekeysystem;
using platform::Data;

// Commas separate attributes only outside quotes, and only the first equal sign splits name from
// value, so sig=a1 stays within the URI. The surrounding quotes are not part of the value.
TEST(HLSPlaylist, AttributesKeepQuotedCommasAndEqualSigns) {
  auto a = hls::parseAttributes(
      R"(BANDWIDTH=800000,CODECS="avc1.4d401f,mp4a.40.2",URI="audio/de.m3u8?sig=a1",NAME=,X=plain)");
  EXPECT_EQ(a["BANDWIDTH"], "800000");
  EXPECT_EQ(a["CODECS"], "avc1.4d401f,mp4a.40.2");
  EXPECT_EQ(a["URI"], "audio/de.m3u8?sig=a1");
  EXPECT_EQ(a["NAME"], "");
  EXPECT_EQ(a["X"], "plain");
  EXPECT_TRUE(hls::parseAttributes("").empty());
  // A missing closing quote is tolerated: the value runs to the end of the text.
  EXPECT_EQ(hls::parseAttributes(R"(URI="unterminated)")["URI"], "unterminated");
}

TEST(HLSPlaylist, MasterGivesVariantsInOrderAndRenditions) {
  // Mixes CRLF and LF line ends, a blank line and trailing spaces after RESOLUTION=1x1, none of
  // which may reach the parsed values.
  auto master = hls::parseMaster(
      "#EXTM3U\r\n\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",NAME=\"English\",DEFAULT=YES,AUTOSELECT=YES,"
      "LANGUAGE=\"en\",CHARACTERISTICS=\"public.accessibility.transcribes-spoken-dialog,x\",URI="
      "\"s/en.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"CC1\",INSTREAM-ID=\"CC1\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1x1  \n"
      "v/1.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=2\n"
      "v/2.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=3\n");  // a variant without URI at the end is ignored
  ASSERT_TRUE(master);
  ASSERT_EQ(master->variants.size(), 2u);
  EXPECT_EQ(master->variants[0].uri, "v/1.m3u8");
  EXPECT_EQ(master->variants[0].attributes.at("RESOLUTION"), "1x1");
  ASSERT_EQ(master->renditions.size(), 2u);
  EXPECT_TRUE(master->renditions[0].isDefault);
  // The quoted list is split at its comma into two entries.
  EXPECT_EQ(master->renditions[0].characteristics.size(), 2u);
  // A rendition may lack a URI, as these closed captions do; it is kept, with the field empty.
  EXPECT_FALSE(master->renditions[1].uri);
}

TEST(HLSPlaylist, VariantUriIsTheNextLineThatIsNoTagNorComment) {
  // The first variant stays pending across the comment and the media tag until v/1.m3u8. The
  // second is still pending when the third begins, so it is dropped, and the third is recognised
  // despite its leading spaces. The orphan line finds no pending variant and adds nothing.
  auto master = hls::parseMaster(
      "\xEF\xBB\xBF#EXTM3U\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1\n# a "
      "comment\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\"\n"
      "v/1.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=2\n\n"  // no URI line before the next variant: left out
      "  #EXT-X-STREAM-INF:BANDWIDTH=3\n"
      "v/3.m3u8\n"
      "orphan.m3u8\n");
  ASSERT_TRUE(master);
  ASSERT_EQ(master->variants.size(), 2u);
  EXPECT_EQ(master->variants[0].uri, "v/1.m3u8");
  // Bandwidth 3 shows that v/3.m3u8 went to the third variant and not to the abandoned second.
  EXPECT_EQ(master->variants[1].attributes.at("BANDWIDTH"), "3");
  EXPECT_EQ(master->variants[1].uri, "v/3.m3u8");
  EXPECT_EQ(master->renditions.size(), 1u);
}

// The segments run longer than the declared target duration of 2, which is accepted. The total is
// 6 + 4.5 + 1.5 + 1 = 13.
TEST(HLSPlaylist, MediaToleratesIrregularPlaylistsAndTracksKeysAndRanges) {
  auto media = hls::parseMedia(
      "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:7\n\n"
      "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
      "#EXT-X-MAP:URI=\"main.mp4\",BYTERANGE=\"720@0\"\n"
      "#EXTINF:6.0,\n#EXT-X-BYTERANGE:100@720\nmain.mp4\n\n"
      "#EXTINF:4.5,\n#EXT-X-BYTERANGE:50\nmain.mp4\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"k2\",IV=0x000102030405060708090A0B0C0D0E0F\n"
      "#EXTINF:1.5,\nb.ts\n"
      "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k1\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
      "#EXTINF:1,\nc.ts\n#EXT-X-ENDLIST\n");
  ASSERT_TRUE(media);
  EXPECT_DOUBLE_EQ(media->totalDuration, 13.0);
  // Three key tags name two URIs; the repeated one reuses its first entry, so the last segment
  // points back to index 0.
  ASSERT_EQ(media->keys.size(), 2u);  // distinct key URIs
  ASSERT_EQ(media->segments.size(), 4u);
  // A range without an offset starts where the one before it ended: 720 + 100 = 820.
  EXPECT_EQ(media->segments[1].byteRange->offset, 820);  // follows the previous range
  // The playlist starts at 7, so the segment at index 2 has number 9.
  EXPECT_EQ(media->segments[2].sequenceNumber, 9);
  EXPECT_EQ(media->segments[2].keyIndex, 1u);
  EXPECT_EQ(media->segments[3].keyIndex, 0u);
  // The hexadecimal digits are read in order after the 0x prefix, so the last pair lands in the
  // last of the 16 bytes.
  EXPECT_EQ((*media->keys[1].iv)[15], 0x0F);
  EXPECT_EQ(media->map->byteRange->length, 720);
  EXPECT_TRUE(media->endList);
}

TEST(HLSPlaylist, ByteOrderMarkIsNoLine) {
  const std::string text = "#EXTM3U\n#EXTINF:2,\na.ts\n";
  // Left in place, the mark would stand before #EXTM3U and the text would no longer count as a
  // playlist.
  auto media = hls::parseMedia("\xEF\xBB\xBF" + text);
  ASSERT_TRUE(media);
  ASSERT_EQ(media->segments.size(), 1u);
  EXPECT_EQ(media->segments[0].uri, "a.ts");
  EXPECT_EQ(hls::lines("\xEF\xBB\xBF" + text), hls::lines(text));
}

TEST(HLSPlaylist, TextThatIsNoPlaylistGivesNone) {
  // None of these begins with #EXTM3U; the last lacks just the number sign.
  for (const char* text : {"", "\n\n", "<html>", "EXTM3U\n#EXTINF:1,\na.ts"}) {
    EXPECT_FALSE(hls::parseMedia(text)) << text;
    EXPECT_FALSE(hls::parseMaster(text)) << text;
  }
  // A name of 1,048,576 characters must come through whole, so the reader may not cut long lines.
  std::string huge =
      "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,NAME=\"" + std::string(1 << 20, 'x') + "\"\n";
  EXPECT_EQ(hls::parseMaster(huge)->renditions.at(0).name.size(), 1u << 20);
}

// Numbers from the server that the reader cannot hold, or that lie outside
// their domain, make the playlist none instead of overflowing.
TEST(HLSPlaylist, NumbersPastTheirRangeMakeTheMediaPlaylistNone) {
  // The head is valid, so a refusal can come only from the body appended to it.
  const std::string head = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n";
  // 9223372036854775807 is the largest signed 64-bit value. Offset 1 plus that length ends one
  // past it; the third body reaches it exactly, and the following one-byte range goes beyond. The
  // same holds for a second segment after the largest sequence number. 1e300 fits a double but not
  // the media time, and two durations of 5000000000 fit singly but not as a sum.
  for (const char* body : {
           "#EXT-X-BYTERANGE:9223372036854775807@9223372036854775807\na.ts\n",
           "#EXT-X-BYTERANGE:9223372036854775807@1\na.ts\n",
           "#EXT-X-BYTERANGE:9223372036854775807@0\na.ts\n#EXT-X-BYTERANGE:1\nb.ts\n",
           "#EXT-X-BYTERANGE:9223372036854775808@0\na.ts\n",
           "#EXT-X-BYTERANGE:-1@0\na.ts\n",
           "#EXT-X-BYTERANGE:1@-1\na.ts\n",
           "#EXT-X-BYTERANGE:ten\na.ts\n",
           "#EXT-X-MAP:URI=\"m.mp4\",BYTERANGE=\"9223372036854775807@9223372036854775807\"\n",
           "#EXT-X-MAP:URI=\"m.mp4\",BYTERANGE=\"-5@0\"\n",
           "#EXT-X-MEDIA-SEQUENCE:9223372036854775807\n#EXTINF:1,\na.ts\n#EXTINF:1,\nb.ts\n",
           "#EXT-X-MEDIA-SEQUENCE:9223372036854775808\n#EXTINF:1,\na.ts\n",
           "#EXT-X-MEDIA-SEQUENCE:-1\n#EXTINF:1,\na.ts\n",
           "#EXT-X-MEDIA-SEQUENCE:seven\n#EXTINF:1,\na.ts\n",
           "#EXTINF:-1,\na.ts\n",
           "#EXTINF:-0.001,\na.ts\n",
           "#EXTINF:nan,\na.ts\n",
           "#EXTINF:inf,\na.ts\n",
           "#EXTINF:1e309,\na.ts\n",
           "#EXTINF:1e300,\na.ts\n",
           "#EXTINF:9300000000,\na.ts\n",  // past what a nanosecond media time holds
           "#EXTINF:5000000000,\na.ts\n#EXTINF:5000000000,\nb.ts\n",  // so is the sum
           "#EXTINF:six,\na.ts\n",
       }) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(hls::parseMedia(head + body));
  }
}

TEST(HLSPlaylist, NumbersAtTheEdgesOfTheirRangeAreRead) {
  // Each value sits just inside the limit. The first range ends at the maximum minus 1, so the
  // next starts there and its single byte ends exactly at the maximum; the second sequence number
  // also lands on it. A duration of 0 is allowed, and 9000000000 seconds still fit in signed
  // 64-bit nanoseconds.
  auto media = hls::parseMedia(
      "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:9223372036854775806\n"
      "#EXT-X-MAP:URI=\"m.mp4\",BYTERANGE=\"1@9223372036854775806\"\n"
      "#EXTINF:0,\n#EXT-X-BYTERANGE:9223372036854775806@0\na.ts\n"
      "#EXTINF:9000000000,\n#EXT-X-BYTERANGE:1\nb.ts\n");
  ASSERT_TRUE(media);
  EXPECT_EQ(media->segments[1].sequenceNumber, INT64_MAX);
  EXPECT_EQ(media->segments[1].byteRange->offset, INT64_MAX - 1);
  EXPECT_EQ(media->map->byteRange->offset, INT64_MAX - 1);
  EXPECT_DOUBLE_EQ(media->totalDuration, 9e9);
}

TEST(FakeKeySystem, LicenceEchoesTheRequestItAnswers) {
  Data cert = fks::makeCertificate();
  // A random nonce can match at the end only if the request and the licence both carried it
  // through.
  auto nonce = fks::randomNonce();
  auto spc = fks::makeRequestData(cert, "k1", nonce);
  ASSERT_TRUE(spc);
  auto request = fks::parseRequestData(*spc);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->contentId, "k1");
  EXPECT_EQ(request->nonce, nonce);
  EXPECT_EQ(request->certificateHash, fks::certificateHash(cert));

  fks::ContentKey key{1, 2, 3};
  Data ckc = fks::makeLicence(*request, key, fks::kPersistenceAllowed);
  auto licence = fks::parseLicence(ckc);
  ASSERT_TRUE(licence);
  EXPECT_EQ(licence->contentId, "k1");
  EXPECT_EQ(licence->nonce, nonce);
  EXPECT_EQ(licence->contentKey, key);
  // Unwrapping must return the licence byte for byte, so it can be parsed like one that was never
  // wrapped.
  EXPECT_EQ(fks::unwrapPersistableKey(fks::wrapPersistableKey(ckc)), ckc);
}

TEST(FakeKeySystem, MalformedBytesAreRefused) {
  Data cert = fks::makeCertificate();
  EXPECT_FALSE(fks::makeRequestData(Data{1, 2, 3}, "k1", {}));
  // A content identifier is required, even with a valid certificate.
  EXPECT_FALSE(fks::makeRequestData(cert, "", {}));
  Data spc = *fks::makeRequestData(cert, "k1", {});
  Data ckc = fks::makeLicence(*fks::parseRequestData(spc), {});
  // Cuts range from no bytes at all to one byte short, so the parser must check the length before
  // it reads each part.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{10}, spc.size() - 1}) {
    EXPECT_FALSE(fks::parseRequestData(Data(spc.begin(), spc.begin() + cut))) << cut;
  }
  for (std::size_t cut : {std::size_t{4}, std::size_t{7}, ckc.size() - 1}) {
    EXPECT_FALSE(fks::parseLicence(Data(ckc.begin(), ckc.begin() + cut))) << cut;
  }
  // One extra byte at the end is refused as well: the length must match exactly, not merely
  // suffice.
  Data longer = ckc;
  longer.push_back(0);
  EXPECT_FALSE(fks::parseLicence(longer));
  // The message kinds are not interchangeable: a request is no licence, and a licence that was
  // never wrapped cannot be unwrapped.
  EXPECT_FALSE(fks::parseLicence(spc));
  EXPECT_FALSE(fks::unwrapPersistableKey(ckc));
  EXPECT_FALSE(fks::unwrapPersistableKey(platform::dataFromString("PKEY1garbage")));
}
