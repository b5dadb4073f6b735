/*
 * Checks what LicenceRequest builds and what it refuses, without sending anything. content() gives
 * a valid input that a test then varies, build() turns it into a request, and layers() takes the
 * nested body apart again for comparison. The expected field sets are exact, so a field that is
 * added, dropped or renamed in the builder has to be changed here as well. Refusals are tested
 * through make() itself, because build() counts a refusal as a failure.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Streaming/LicenceRequest.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"

namespace orvu {
namespace {

using nlohmann::json;

constexpr const char* kServer = "https://licence.example/v1/licence?x=1";
constexpr const char* kLanguages = "de-DE,en-US";

LicenceRequestContent content(Tech tech, TokenType tokenType) {
  LicenceRequestContent c;
  c.tech = tech;
  // The bytes 0x00 and 0xff show that the data is treated as binary. In base64 the five bytes
  // become U1BDAP8=, which the layer test expects.
  c.spc = {0x53, 0x50, 0x43, 0x00, 0xff};
  c.keyId = "k9";
  c.contentId = "skd://k1";
  c.credentials.token = "tok-1";
  c.credentials.tokenType = tokenType;
  // Playback info belongs to the otp form; the token form has to be accepted without it.
  if (tokenType == TokenType::otp) c.credentials.playbackInfo = "pbi-1";
  return c;
}

platform::URLRequest build(const LicenceRequestContent& c) {
  auto made = LicenceRequest::make(kServer, c, kLanguages);
  if (auto* error = std::get_if<OrvuError>(&made)) {
    // A refusal is recorded as a failure, and a bare request is returned so that the caller still
    // gets a value.
    ADD_FAILURE() << "refused: " << error->message;
    return platform::URLRequest(*platform::URL::string(kServer));
  }
  return std::get<platform::URLRequest>(made);
}

// The body nests three times: its token is the base64 form of the fields text, and the
// licenseRequest field is itself a string of JSON. The texts are kept beside the parsed values
// because parsing loses the spacing.
struct Layers {
  json body, fields, keyRequest;
  std::string fieldsText, keyRequestText;
};

Layers layers(const platform::URLRequest& request) {
  Layers l;
  l.body = json::parse(platform::stringFromData(request.httpBody.value_or(platform::Data{})));
  auto decoded = platform::Base64::decode(l.body.at("token").get<std::string>());
  EXPECT_TRUE(decoded);
  l.fieldsText.assign(decoded->begin(), decoded->end());
  l.fields = json::parse(l.fieldsText);
  // Fetched as a string on purpose: a nested JSON object in this place would make get() throw.
  l.keyRequestText = l.fields.at("licenseRequest").get<std::string>();
  l.keyRequest = json::parse(l.keyRequestText);
  return l;
}

TEST(LicenceRequestEndpoint, RetryStatePicksPrimaryOrFallback) {
  const std::optional<std::string> primary = "https://p";
  const std::optional<std::vector<std::string>> fallbacks =
      std::vector<std::string>{"https://f1", "https://f2"};
  struct Case {
    bool isRetry;
    std::int64_t attempt;
    std::optional<std::vector<std::string>> fallbacks;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {false, 0, fallbacks, "https://p"},
      {false, 2, fallbacks, "https://p"},  // the attempt counts only while retrying
      {true, 1, fallbacks, "https://f1"},
      {true, 2, fallbacks, "https://f2"},
      {true, 3, fallbacks, std::nullopt},
      {true, 0, fallbacks, std::nullopt},
      {true, -1, fallbacks, std::nullopt},
      {true, 1, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LicenceRequest::endpoint(primary, c.fallbacks, c.isRetry, c.attempt), c.expected)
        << "retry " << c.isRetry << " attempt " << c.attempt;
  }
  // A missing primary is not replaced by a fallback while no retry is under way.
  EXPECT_EQ(LicenceRequest::endpoint(std::nullopt, fallbacks, false, 0), std::nullopt);
}

TEST(LicenceRequest, PostsToTheServerWithTheFourHeadersOnce) {
  platform::URLRequest request = build(content(Tech::fps, TokenType::otp));
  EXPECT_EQ(request.url.absoluteString(), kServer);
  EXPECT_EQ(request.httpMethod, "POST");
  EXPECT_EQ(request.timeoutInterval, 60);
  using Headers = std::vector<std::pair<std::string, std::string>>;
  // The comparison covers the whole list, so an extra header, a doubled one or another order fails
  // too.
  EXPECT_EQ(request.headers.fields(), (Headers{{"Content-Type", "application/json"},
                                               {"Accept", "application/json"},
                                               {"orvu-sdk", "OrvuFramework/2.9.4"},
                                               {"accept-language", kLanguages}}));
  // Lookup by name ignores case, although the header is stored in lower case.
  EXPECT_EQ(request.value("ORVU-SDK"), "OrvuFramework/2.9.4");
}

// Every tech and credential form, with and without the optional fields: the
// three layers hold exactly these fields.
TEST(LicenceRequest, LayersForEachTechAndCredentialForm) {
  struct Case {
    const char* name;
    Tech tech;
    TokenType tokenType;
    std::optional<std::string> sessionLicense, bundleIdentifier, analyticsSessionId;
    // The key request is compared on its own, because as a string inside the fields it would be
    // hard to read when it differs.
    json fields;  // without "licenseRequest"
    json keyRequest;
  };
  // The spc is the base64 form of the bytes in content(). The key id k9, also set there, must not
  // show up for fps.
  const json fpsKey = {{"spc", "U1BDAP8="}, {"assetId", ""}};
  const json cbcsiKey = {{"keyId", "k9"}, {"contentId", "skd://k1"}};
  const Case cases[] = {
      {"fps otp",
       Tech::fps,
       TokenType::otp,
       {},
       {},
       {},
       {{"signature", ""}, {"tech", "fps"}, {"otp", "tok-1"}, {"playbackInfo", "pbi-1"}},
       fpsKey},
      {"fps token",
       Tech::fps,
       TokenType::token,
       {},
       {},
       {},
       {{"signature", ""}, {"tech", "fps"}, {"jwt", "tok-1"}},
       fpsKey},
      {"fps otp, session licence, package, analytics",
       Tech::fps,
       TokenType::otp,
       "sl-1",
       "com.host.app",
       "ty-7",
       {{"signature", ""},
        {"tech", "fps"},
        {"otp", "tok-1"},
        {"playbackInfo", "pbi-1"},
        {"sessionLicense", "sl-1"},
        {"packageName", "ios:com.host.app"},
        {"tyId", "ty-7"}},
       fpsKey},
      {"cbcsi otp",
       Tech::cbcsi,
       TokenType::otp,
       {},
       {},
       {},
       {{"signature", ""}, {"tech", "cbcsi"}, {"otp", "tok-1"}, {"playbackInfo", "pbi-1"}},
       cbcsiKey},
      // A cbcsi request never carries a session licence.
      {"cbcsi token with session licence",
       Tech::cbcsi,
       TokenType::token,
       "sl-1",
       "com.host.app",
       "ty-7",
       {{"signature", ""},
        {"tech", "cbcsi"},
        {"jwt", "tok-1"},
        {"packageName", "ios:com.host.app"},
        {"tyId", "ty-7"}},
       cbcsiKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LicenceRequestContent input = content(c.tech, c.tokenType);
    input.sessionLicense = c.sessionLicense;
    input.bundleIdentifier = c.bundleIdentifier;
    input.analyticsSessionId = c.analyticsSessionId;
    Layers l = layers(build(input));
    // The token is the one field of the outer body; the rest travels inside it.
    EXPECT_EQ(l.body.size(), 1u);
    json fields = l.fields;
    // Erased from a copy, since the case lists the fields without it.
    fields.erase("licenseRequest");
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(l.keyRequest, c.keyRequest);
    // Inner layers compact, outer pretty-printed.
    EXPECT_EQ(l.fieldsText, l.fields.dump());
    // nlohmann::json keeps object keys sorted, so equality with dump() demands alphabetical keys
    // as well as compact text.
    EXPECT_EQ(l.keyRequestText, l.keyRequest.dump());
    // A line break is enough to tell the pretty-printed outer layer from a compact one.
    EXPECT_NE(platform::stringFromData(*build(input).httpBody).find('\n'), std::string::npos);
  }
}

TEST(LicenceRequest, FpsNeverSendsTheKeyId) {
  LicenceRequestContent input = content(Tech::fps, TokenType::token);
  // A distinctive value, so that finding it in the text could not be a coincidence.
  input.keyId = "secret-key-id";
  auto text = layers(build(input)).keyRequestText;
  EXPECT_EQ(text.find("secret-key-id"), std::string::npos);
}

TEST(LicenceRequest, MarksHttp3FromTheSystemVersionOn) {
  // The two versions sit on either side of the limit: 14.5.0 sets the mark, while 14.4.9 does not,
  // however high its last part is.
  platform::ProcessInfo::setOperatingSystemVersion({14, 5, 0});
  EXPECT_TRUE(build(content(Tech::fps, TokenType::otp)).assumesHTTP3Capable);
  platform::ProcessInfo::setOperatingSystemVersion({14, 4, 9});
  EXPECT_FALSE(build(content(Tech::fps, TokenType::otp)).assumesHTTP3Capable);
}

// The codes fall into groups: 3117 for an unusable address or text that is not UTF-8, 3513 for
// incomplete credentials and 3521 for a missing content id.
TEST(LicenceRequest, RefusesWhatCannotBeSentSafely) {
  struct Case {
    const char* name;
    std::optional<std::string> endpoint;
    std::function<void(LicenceRequestContent&)> change;
    std::int64_t code;
  };
  // For the cases in which the address alone is at fault and the content stays valid.
  const auto none = [](LicenceRequestContent&) {};
  const Case cases[] = {
      {"no server", std::nullopt, none, 3117},
      {"empty server", "", none, 3117},
      {"not a URL", "licence server", none, 3117},
      {"clear text", "http://licence.example/v1", none, 3117},
      {"no host", "https:///v1", none, 3117},
      {"empty token", kServer, [](auto& c) { c.credentials.token.clear(); }, 3513},
      {"otp without playback info", kServer, [](auto& c) { c.credentials.playbackInfo.reset(); },
       3513},
      {"otp with empty playback info", kServer, [](auto& c) { c.credentials.playbackInfo = ""; },
       3513},
      {"cbcsi without content id", kServer,
       [](auto& c) {
         // The tech has to change as well, because an fps request does not send the content id and
         // so would not miss it.
         c.tech = Tech::cbcsi;
         c.contentId.clear();
       },
       3521},
      {"token not UTF-8", kServer, [](auto& c) { c.credentials.token = "tok\xff"; }, 3117},
      {"key id not UTF-8", kServer,
       [](auto& c) {
         c.tech = Tech::cbcsi;
         // The byte 0xc3 opens a two-byte UTF-8 sequence that never gets its second byte. The tech
         // is cbcsi because fps leaves the key id out.
         c.keyId = "k\xc3";
       },
       3117},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases start from a valid fps otp request, so the refusal comes from the change or the
    // address under test.
    LicenceRequestContent input = content(Tech::fps, TokenType::otp);
    c.change(input);
    auto made = LicenceRequest::make(c.endpoint, input, kLanguages);
    ASSERT_TRUE(std::holds_alternative<OrvuError>(made));
    const auto& error = std::get<OrvuError>(made);
    EXPECT_EQ(error.code, c.code);
    // The credential tok-1 must not leak into an error message. The search is for its first three
    // letters, so a message containing the word "token" would fail as well.
    EXPECT_EQ(error.message.find("tok"), std::string::npos);
  }
  // A cbcsi request with a token type but no playback info needs none.
  auto token = content(Tech::cbcsi, TokenType::token);
  EXPECT_TRUE(
      std::holds_alternative<platform::URLRequest>(LicenceRequest::make(kServer, token, "")));
}

}  // namespace
}  // namespace orvu
