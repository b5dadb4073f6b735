/*
 * Pins down the contracts of the core value types: which raw texts name a case, which fields take
 * part in equality and hashing, how chapters pass to and from JSON, and how video qualities are
 * ordered. Most tests are tables whose rows change one thing at a time against a base value, so a
 * failing row names the field or key at fault. Where a type serves as a map key, equality and hash
 * are checked together, because a lookup needs both to agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrvuFramework/Core/Chapter.hpp"
#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/Core/Credentials.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/Tech.hpp"
#include "OrvuFramework/Core/TokenType.hpp"

using namespace orvu;
using DownloadState = OrvuAsset::DownloadState;
using VideoQuality = OrvuAsset::VideoQuality;

TEST(RawTexts, ExactCaseSensitiveMatchesOnly) {
  struct Row {
    std::string text;
    bool token, tech, state;
  };
  // Each text belongs to at most one of the three types. The later rows differ from a valid text
  // only in case, spacing or a trailing blank, so a parser that trims or ignores case fails here.
  const std::vector<Row> rows = {
      {"otp", true, false, false},
      {"token", true, false, false},
      {"fps", false, true, false},
      {"cbcsi", false, true, false},
      {"not downloaded", false, false, true},
      {"downloading", false, false, true},
      {"downloaded", false, false, true},
      {"paused", false, false, true},
      {"OTP", false, false, false},
      {"Token", false, false, false},
      {"FPS", false, false, false},
      {"Cbcsi", false, false, false},
      {"notDownloaded", false, false, false},
      {"Paused", false, false, false},
      {"otp ", false, false, false},
      {"", false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto token = TokenType::fromRawValue(row.text);
    auto tech = Tech::fromRawValue(row.text);
    auto state = DownloadState::fromRawValue(row.text);
    // An ASSERT ends the whole test at the first row whose parse result is wrong; the checks below
    // then run only for the type that accepted the text.
    ASSERT_EQ(token.has_value(), row.token);
    ASSERT_EQ(tech.has_value(), row.tech);
    ASSERT_EQ(state.has_value(), row.state);
    // A case read from its raw text gives that text back.
    if (token) {
      EXPECT_EQ(token->rawValue(), row.text);
    }
    if (tech) {
      EXPECT_EQ(tech->rawValue(), row.text);
    }
    if (state) {
      EXPECT_EQ(state->rawValue(), row.text);
    }
  }
}

TEST(RawTexts, DownloadStateIntegersAndHashing) {
  struct Row {
    DownloadState::Case state;
    long integer;
    const char* text;
  };
  for (auto [state, integer, text] :
       std::vector<Row>{{DownloadState::notDownloaded, 0, "not downloaded"},
                        {DownloadState::downloading, 1, "downloading"},
                        {DownloadState::downloaded, 2, "downloaded"},
                        {DownloadState::paused, 3, "paused"}}) {
    SCOPED_TRACE(text);
    DownloadState value = state;
    EXPECT_EQ(static_cast<long>(value), integer);
    EXPECT_EQ(value.rawValue(), text);
    EXPECT_EQ(*DownloadState::fromRawValue(text), state);
    // The hash is that of the raw text, not of the integer, so it must change together with
    // rawValue().
    EXPECT_EQ(std::hash<DownloadState>{}(value), std::hash<std::string_view>{}(text));
  }
  EXPECT_NE(DownloadState(DownloadState::paused), DownloadState::downloaded);
  std::unordered_map<Tech, int> byTech{{Tech::fps, 1}, {Tech::cbcsi, 2}};
  // The key is parsed from text while the entry was stored under the constant, so the lookup works
  // only if both hash and compare alike.
  EXPECT_EQ(byTech.at(*Tech::fromRawValue("cbcsi")), 2);
  EXPECT_EQ(std::hash<TokenType>{}(TokenType::otp),
            std::hash<TokenType>{}(*TokenType::fromRawValue("otp")));
}

TEST(CredentialsEquality, IgnoresSessionLicenseButNotPlaybackInfo) {
  const Credentials base{"t", "info", std::nullopt, TokenType::otp};
  struct Row {
    const char* what;
    Credentials other;
    bool equal;
  };
  // Each row after the first differs from the base in one field. Only the licence may differ
  // without breaking equality; an absent info is unequal to a present one.
  const std::vector<Row> rows = {
      {"same", base, true},
      {"licence filled in", {"t", "info", "licence", TokenType::otp}, true},
      {"other token", {"u", "info", std::nullopt, TokenType::otp}, false},
      {"other type", {"t", "info", std::nullopt, TokenType::token}, false},
      {"info absent", {"t", std::nullopt, std::nullopt, TokenType::otp}, false},
      {"other info", {"t", "other", std::nullopt, TokenType::otp}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(base == row.other, row.equal);
    // Checked in both directions, as equality must be symmetric.
    EXPECT_EQ(row.other == base, row.equal);
  }
}

TEST(ChapterCoding, DecodesRequiredAndOptionalKeys) {
  struct Row {
    const char* json;
    std::optional<Chapter> expected;
  };
  // id, title and startTime are required. A null endTime counts as absent, but an optional key of
  // the wrong type, such as "endTime":"9", fails the whole chapter rather than being dropped.
  // Numbers in quotes are not converted.
  const std::vector<Row> rows = {
      {R"({"id":"c1","title":"Intro","startTime":0})", Chapter{"c1", "Intro", 0, {}, {}}},
      {R"({"id":"c1","title":"Intro","startTime":1.5,"endTime":9,"displayTime":2.25})",
       Chapter{"c1", "Intro", 1.5, 9.0, 2.25}},
      {R"({"id":"c1","title":"Intro","startTime":3,"endTime":null})",
       Chapter{"c1", "Intro", 3, {}, {}}},
      {R"({"id":"c1","title":"Intro"})", std::nullopt},
      {R"({"title":"Intro","startTime":0})", std::nullopt},
      {R"({"id":"c1","startTime":0})", std::nullopt},
      {R"({"id":1,"title":"Intro","startTime":0})", std::nullopt},
      {R"({"id":"c1","title":"Intro","startTime":"0"})", std::nullopt},
      {R"({"id":"c1","title":"Intro","startTime":0,"endTime":"9"})", std::nullopt},
      {R"(["c1","Intro",0])", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    EXPECT_EQ(Chapter::decode(nlohmann::json::parse(row.json)), row.expected);
  }
}

TEST(ChapterCoding, EncodesOnlyPresentKeysAndRoundTrips) {
  const Chapter bare{"c1", "Intro", 4.5, {}, {}};
  auto encoded = bare.encode();
  ASSERT_TRUE(encoded);
  // Comparing the whole object also proves that absent times leave no key behind, not even one
  // holding null.
  EXPECT_EQ(*encoded, nlohmann::json::parse(R"({"id":"c1","title":"Intro","startTime":4.5})"));

  const Chapter full{"c2", "Ünïcode “title”", 10, 20.25, 11};
  auto fullJson = full.encode();
  ASSERT_TRUE(fullJson);
  // All five keys are present: the three required ones and both optional times.
  EXPECT_EQ(fullJson->size(), 5u);
  // Goes through dump() and parse() rather than the JSON object itself, so the non-ASCII title and
  // the fractional time must survive as text too.
  EXPECT_EQ(Chapter::decode(nlohmann::json::parse(fullJson->dump())), full);

  // JSON has no form for these times: encoding refuses rather than writing null.
  EXPECT_FALSE((Chapter{"c", "t", std::nan(""), {}, {}}.encode()));
  // An optional time is held to the same rule as the required one: an infinite endTime makes the
  // whole encoding fail.
  EXPECT_FALSE((Chapter{"c", "t", 0, INFINITY, {}}.encode()));
}

TEST(ClosedCaptionEquality, CoversUrlLangAndNameOnly) {
  auto make = [](std::optional<std::string> url, std::optional<std::string> lang,
                 std::optional<std::string> label, std::optional<std::string> name,
                 std::optional<bool> isDefault = std::nullopt, bool selected = false) {
    return ClosedCaption(url, lang, label, name, isDefault, selected);
  };
  const ClosedCaption base = make("https://c/en.vtt", "en", "English", "English CC");
  struct Row {
    const char* what;
    ClosedCaption other;
    bool equal;
  };
  // The first two rows change only the label, default flag or selection and stay equal; each later
  // row changes or removes one of url, lang and name.
  const std::vector<Row> rows = {
      {"other label, default flag and selection",
       make("https://c/en.vtt", "en", "Eng", "English CC", true, true), true},
      {"label absent", make("https://c/en.vtt", "en", std::nullopt, "English CC"), true},
      {"other url", make("https://c/fr.vtt", "en", "English", "English CC"), false},
      {"url absent", make(std::nullopt, "en", "English", "English CC"), false},
      {"other lang", make("https://c/en.vtt", "fr", "English", "English CC"), false},
      {"name absent", make("https://c/en.vtt", "en", "English", std::nullopt), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(base == row.other, row.equal);
    if (row.equal) {
      // Equal captions must hash alike, or a hash map could miss an entry. Unequal rows are not
      // checked, since a collision there would be allowed.
      EXPECT_EQ(base.hash(), row.other.hash());
    }
  }
  // Presence counts in the hash: an absent text is not the empty text.
  EXPECT_FALSE(make(std::nullopt, "en", {}, "x") == make("", "en", {}, "x"));
  EXPECT_NE(make(std::nullopt, "en", {}, "x").hash(), make("", "en", {}, "x").hash());

  // Serves as a map key: cues stored under one track are found under an equal one.
  std::unordered_map<ClosedCaption, int> cues;
  // Piecewise construction builds the key in place from base and the value from 7.
  cues.emplace(std::piecewise_construct, std::forward_as_tuple(base), std::forward_as_tuple(7));
  // Found although the label differs, because the label counts in neither the hash nor equality.
  EXPECT_EQ(cues.at(make("https://c/en.vtt", "en", "Other label", "English CC")), 7);
}

TEST(VideoQualityOrder, ByBitrateWithIdentityEquality) {
  auto make = [](std::uint64_t bitrate) {
    return std::make_shared<VideoQuality>("1280x720", bitrate, false, false, "https://v/720.m3u8",
                                          std::nullopt, VideoQuality::Resolution{1280, 720});
  };
  std::vector<std::shared_ptr<VideoQuality>> qualities{make(3'000'000), make(800'000),
                                                       make(5'000'000), make(800'000)};
  // Compares the qualities behind the pointers; comparing the shared pointers themselves would
  // order them by address. Two bitrates are equal and std::sort is not stable, so nothing below
  // may rely on which of those two comes first.
  std::sort(qualities.begin(), qualities.end(), [](auto& a, auto& b) { return *a < *b; });
  std::vector<std::uint64_t> bitrates;
  for (auto& q : qualities) bitrates.push_back(q->bitrate());
  EXPECT_EQ(bitrates, (std::vector<std::uint64_t>{800'000, 800'000, 3'000'000, 5'000'000}));

  // Same fields, distinct objects: ordered as equivalent, yet not the same quality.
  auto& a = *qualities[0];
  auto& b = *qualities[1];
  EXPECT_TRUE(a <= b && b <= a && !(a < b) && !(a > b));
  EXPECT_NE(qualities[0], qualities[1]);
  auto found = std::find(qualities.begin(), qualities.end(), qualities[1]);
  // Pointer equality skips index 0, which has the same bitrate, and stops at index 1. Equality by
  // bitrate would have given 0.
  EXPECT_EQ(found - qualities.begin(), 1);
  // After sorting, indexes 1 to 3 hold 800,000, 3,000,000 and 5,000,000.
  EXPECT_TRUE(*qualities[3] > *qualities[2] && *qualities[2] >= *qualities[1]);

  qualities[2]->setActive(true);
  qualities[2]->setLabel("720p");
  EXPECT_TRUE(qualities[2]->active());
  EXPECT_EQ(qualities[2]->label(), "720p");
  EXPECT_EQ(qualities[2]->size().width, 1280);
}

TEST(AssetKeys, NameTheNotificationKeys) {
  OrvuAsset::Keys keys;
  (void)keys;
  // These texts are spelled out rather than taken from the constants, so changing a key's value
  // fails here.
  EXPECT_EQ(OrvuAsset::Keys::videoId, "AssetVideoId");
  EXPECT_EQ(OrvuAsset::Keys::percentDownloaded, "AssetPercentDownloadedKey");
  EXPECT_EQ(OrvuAsset::Keys::downloadState, "AssetDownloadStateKey");
  EXPECT_EQ(OrvuAsset::Keys::message, "ErrorMessage");
  EXPECT_EQ(OrvuAsset::Keys::code, "ErrorCode");
}
