/*
 * Judges one licence exchange at a time: each test hands a technology, optional body bytes, an
 * optional HTTP status and an optional transport error to LicenceResponse::evaluate and gets back
 * an error or a response, plus the lines to log. No server is started and no state passes between
 * tests. Failures sit in one table that checks code, message and log together; the later tests
 * cover catalogue texts, decoded successes, what renderings leave out, the cap on the status line
 * and malformed bodies.
 */
#include <gtest/gtest.h>

#include "OrvuFramework/Streaming/LicenceResponse.hpp"

namespace orvu {
namespace {

using Level = StreamingLog::Level;
using Line = StreamingLog::Line;

// The optional keeps no body apart from a body of zero bytes: {} with no status or error ends in
// 3117, while bytes("") with status 200 ends in 3119.
std::optional<platform::Data> bytes(std::string_view text) {
  return platform::dataFromString(text);
}

// The description matters where a code has no catalogue entry: -1003 comes back unchanged, with
// this text after a prefix. For mapped codes such as -1001 it is filler.
platform::Error urlError(long code, std::string description = "desc") {
  return platform::Error(platform::NSURLErrorDomain, code, std::move(description));
}

struct FailureCase {
  const char* name;
  Tech tech;
  std::optional<platform::Data> body;
  std::optional<long> status;
  std::optional<platform::Error> error;
  std::int64_t code;
  // Checked when given; catalogue cases are checked by code.
  std::optional<std::string> message;
  // Compared in full and in order, so {} asserts that the failure logs nothing, as for 3120,
  // rather than leaving the log unchecked.
  std::vector<Line> log;
};

const Line kNetworkFailed{Level::error, "throw: network failed"};
// Belongs to the fps path: a 200 answer whose JSON object has no usable licence logs this with
// 3502, while for cbcsi it gives 3507 and no line.
const Line kNoCkc{Level::error, "throw: requestContentKeyFromKeySecurityModule"};
// The rendering is compact JSON with sorted keys, so {"message":"m","code":-7} is expected as
// {"code":-7,"message":"m"}. An empty or non-JSON body is rendered as none, and an object with
// nothing left to show as {}.
Line status(std::string rendering) {
  return {Level::error, "status: " + rendering};
}

// The rows fix the order of the decisions. A missing body leaves it to the transport error; a
// missing status then gives 3120; exactly 200 is searched for a licence; another status tries the
// server's message and code, then the catalogue entry for the status, then the status itself. So
// 403 with code 2003 gives 2003, with the text "2003" it gives 3102, and 402, which has no entry,
// gives 402.
TEST(LicenceResponse, MapsEveryFailureToItsError) {
  const std::string failedWith = "License Request Failed with message - ";
  // A licence must be non-empty, padded text in the standard Base64 alphabet without white space.
  // "AAE" and "-_-_" break this and count as a missing licence (3502 or 3507), not as an
  // unreadable answer (3119).
  const std::vector<FailureCase> cases = {
      // No bytes: the transport error decides; the status is not looked at.
      {"timed out", Tech::fps, {}, {}, urlError(-1001), 3112, {}, {kNetworkFailed}},
      {"connection lost", Tech::fps, {}, {}, urlError(-1005), 3114, {}, {kNetworkFailed}},
      {"offline", Tech::cbcsi, {}, {}, urlError(-1009), 3113, {}, {kNetworkFailed}},
      {"bad server response", Tech::fps, {}, 200, urlError(-1011), 3116, {}, {kNetworkFailed}},
      {"data not allowed", Tech::fps, {}, {}, urlError(-1020), 3115, {}, {kNetworkFailed}},
      {"host not found",
       Tech::fps,
       {},
       {},
       urlError(-1003,
                "A server with the specified hostname "
                "could not be found."),
       -1003,
       failedWith + "A server with the specified hostname could not be found.",
       {kNetworkFailed}},
      {"untrusted certificate",
       Tech::cbcsi,
       {},
       {},
       urlError(-1202, "untrusted"),
       -1202,
       failedWith + "untrusted",
       {kNetworkFailed}},
      {"nothing at all", Tech::fps, {}, {}, {}, 3117, failedWith + "Unknown", {kNetworkFailed}},
      // Bytes without an HTTP response; a transport error next to bytes is ignored.
      {"not HTTP", Tech::fps, bytes(R"({"license":"AAEC"})"), {}, urlError(-1001), 3120, {}, {}},
      // 200 without a usable licence.
      {"200 empty body", Tech::fps, bytes(""), 200, {}, 3119, {}, {}},
      {"200 HTML", Tech::cbcsi, bytes("<html>ok</html>"), 200, {}, 3119, {}, {}},
      {"200 array", Tech::fps, bytes(R"(["license"])"), 200, {}, 3119, {}, {}},
      {"200 no licence fps", Tech::fps, bytes("{}"), 200, {}, 3502, {}, {kNoCkc}},
      {"200 no licence cbcsi", Tech::cbcsi, bytes("{}"), 200, {}, 3507, {}, {}},
      {"200 licence not text", Tech::fps, bytes(R"({"license":12})"), 200, {}, 3502, {}, {kNoCkc}},
      {"200 licence with newline",
       Tech::fps,
       bytes(R"({"license":"AAEC\nAAEC"})"),
       200,
       {},
       3502,
       {},
       {kNoCkc}},
      {"200 licence with space",
       Tech::cbcsi,
       bytes(R"({"license":"AA EC"})"),
       200,
       {},
       3507,
       {},
       {}},
      {"200 licence unpadded", Tech::cbcsi, bytes(R"({"license":"AAE"})"), 200, {}, 3507, {}, {}},
      {"200 licence url alphabet",
       Tech::fps,
       bytes(R"({"license":"-_-_"})"),
       200,
       {},
       3502,
       {},
       {kNoCkc}},
      {"200 empty licence fps", Tech::fps, bytes(R"({"license":""})"), 200, {}, 3502, {}, {kNoCkc}},
      {"200 empty licence cbcsi", Tech::cbcsi, bytes(R"({"license":""})"), 200, {}, 3507, {}, {}},
      // Other statuses: the server's body when it has a text message and an integer code.
      {"403 server error",
       Tech::fps,
       bytes(R"({"message":"Token expired","code":2003})"),
       403,
       {},
       2003,
       "Token expired",
       {status(R"({"code":2003,"message":"Token expired"})")}},
      {"201 server error",
       Tech::cbcsi,
       bytes(R"({"message":"m","code":-7})"),
       201,
       {},
       -7,
       "m",
       {status(R"({"code":-7,"message":"m"})")}},
      {"403 code as text",
       Tech::fps,
       bytes(R"({"message":"m","code":"2003"})"),
       403,
       {},
       3102,
       {},
       {status(R"({"code":"2003","message":"m"})")}},
      {"403 code with fraction",
       Tech::fps,
       bytes(R"({"message":"m","code":2003.5})"),
       403,
       {},
       3102,
       {},
       {status(R"({"code":2003.5,"message":"m"})")}},
      {"403 no message",
       Tech::fps,
       bytes(R"({"code":2003})"),
       403,
       {},
       3102,
       {},
       {status(R"({"code":2003})")}},
      {"500 HTML", Tech::fps, bytes("<html>oops</html>"), 500, {}, 3107, {}, {status("none")}},
      {"400", Tech::fps, bytes(""), 400, {}, 3100, {}, {status("none")}},
      {"401", Tech::fps, bytes(""), 401, {}, 3101, {}, {status("none")}},
      {"404", Tech::cbcsi, bytes(""), 404, {}, 3103, {}, {status("none")}},
      {"405", Tech::fps, bytes(""), 405, {}, 3104, {}, {status("none")}},
      {"408", Tech::fps, bytes(""), 408, {}, 3105, {}, {status("none")}},
      {"429", Tech::fps, bytes(""), 429, {}, 3106, {}, {status("none")}},
      {"501", Tech::fps, bytes(""), 501, {}, 3108, {}, {status("none")}},
      {"502", Tech::fps, bytes(""), 502, {}, 3109, {}, {status("none")}},
      {"503", Tech::fps, bytes(""), 503, {}, 3110, {}, {status("none")}},
      {"504", Tech::fps, bytes(""), 504, {}, 3111, {}, {status("none")}},
      // Never a success unless exactly 200, even with a licence in the body;
      // the status line leaves the licence and the session licence out.
      {"201 with licence",
       Tech::fps,
       bytes(R"({"license":"AAEC"})"),
       201,
       {},
       201,
       "License Request Failed",
       {status("{}")}},
      {"500 with both licences",
       Tech::cbcsi,
       bytes(R"({"license":"AAEC","sessionLicense":"SL-9","message":"m"})"),
       500,
       {},
       3107,
       {},
       {status(R"({"message":"m"})")}},
      {"403 server error with both licences",
       Tech::fps,
       bytes(R"({"license":"AAEC","sessionLicense":"SL-9","message":"m","code":2005})"),
       403,
       {},
       2005,
       "m",
       {status(R"({"code":2005,"message":"m"})")}},
      {"204", Tech::cbcsi, bytes(""), 204, {}, 204, "License Request Failed", {status("none")}},
      {"302", Tech::fps, bytes(""), 302, {}, 302, "License Request Failed", {status("none")}},
      {"402", Tech::fps, bytes(""), 402, {}, 402, "License Request Failed", {status("none")}},
      {"100", Tech::fps, bytes(""), 100, {}, 100, "License Request Failed", {status("none")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = LicenceResponse::evaluate(c.tech, c.body, c.status, c.error);
    // ASSERT, because the next lines dereference the pointer. It ends the whole test, so the rows
    // after a failing one are not run.
    ASSERT_NE(outcome.error(), nullptr);
    EXPECT_EQ(outcome.error()->code, c.code);
    if (c.message) {
      EXPECT_EQ(outcome.error()->message, *c.message);
    }
    EXPECT_EQ(outcome.error()->underlyingError, nullptr);
    EXPECT_EQ(outcome.logLines, c.log);
  }
}

TEST(LicenceResponse, CatalogueFailuresCarryTheCatalogueMessage) {
  // -1009 is the offline case, 3113 in the table above. Comparing with the catalogue's own
  // description lets its wording change, yet still catches a result that carries the transport's
  // "desc".
  auto outcome = LicenceResponse::evaluate(Tech::fps, std::nullopt, std::nullopt, urlError(-1009));
  ASSERT_NE(outcome.error(), nullptr);
  EXPECT_EQ(outcome.error()->message,
            OrvuErrorDefined(OrvuErrorDefined::connectionOffline).errorDescription());
}

TEST(LicenceResponse, SuccessDecodesTheLicenceAndTheSideValues) {
  struct Case {
    const char* name;
    std::string body;
    platform::Data licence;
    // Kept as the text that was sent: annotationCode stays "W1tdXQ==", unlike the licence, which
    // is decoded to bytes. A value of another type is left absent without failing the answer.
    std::optional<std::string> annotationCode, sessionLicense;
    // Needs both numbers, and both whole: a missing syncDelta or a resumeTime of 12.5 drops the
    // pair, while -1 is kept.
    std::optional<LicenceResponse::ResumePosition> resume;
  };
  // "AAEC/w==" covers a padded decode: AAEC gives 0, 1, 2, and /w== holds the single byte 0xff. An
  // unknown key such as extra does not disturb the result.
  const std::vector<Case> cases = {
      {"licence only", R"({"license":"AAEC/w=="})", {0, 1, 2, 0xff}, {}, {}, {}},
      {"everything",
       R"({"license":"AAEC","annotationCode":"W1tdXQ==","sessionLicense":"sl-2",)"
       R"("lastResumeTime":{"resumeTime":120,"syncDelta":5000},"extra":true})",
       {0, 1, 2},
       "W1tdXQ==",
       "sl-2",
       LicenceResponse::ResumePosition{120, 5000}},
      {"side values of the wrong type are absent",
       R"({"license":"AAEC","annotationCode":7,"sessionLicense":null,"lastResumeTime":"120"})",
       {0, 1, 2},
       {},
       {},
       {}},
      {"resume without threshold",
       R"({"license":"AAEC","lastResumeTime":{"resumeTime":120}})",
       {0, 1, 2},
       {},
       {},
       {}},
      {"resume with a fraction",
       R"({"license":"AAEC","lastResumeTime":{"resumeTime":12.5,"syncDelta":1}})",
       {0, 1, 2},
       {},
       {},
       {}},
      {"resume as text",
       R"({"license":"AAEC","lastResumeTime":{"resumeTime":"12","syncDelta":1}})",
       {0, 1, 2},
       {},
       {},
       {}},
      {"negative resume kept",
       R"({"license":"AAEC","lastResumeTime":{"resumeTime":-1,"syncDelta":0}})",
       {0, 1, 2},
       {},
       {},
       LicenceResponse::ResumePosition{-1, 0}},
  };
  for (Tech tech : {Tech::fps, Tech::cbcsi}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::string(tech.rawValue()));
      auto outcome = LicenceResponse::evaluate(tech, bytes(c.body), 200, std::nullopt);
      ASSERT_NE(outcome.response(), nullptr);
      EXPECT_TRUE(outcome.logLines.empty());
      EXPECT_EQ(outcome.response()->licence, c.licence);
      EXPECT_EQ(outcome.response()->annotationCode, c.annotationCode);
      EXPECT_EQ(outcome.response()->sessionLicense, c.sessionLicense);
      EXPECT_EQ(outcome.response()->lastResumeTime, c.resume);
    }
  }
}

TEST(LicenceResponse, DebugRenderingLeavesTheLicenceAndTheSessionLicenceOut) {
  auto outcome = LicenceResponse::evaluate(
      Tech::cbcsi,
      bytes(R"({"license":"c2VjcmV0LWtleQ==","annotationCode":"a","sessionLicense":"SL-9"})"), 200,
      std::nullopt);
  ASSERT_NE(outcome.response(), nullptr);
  EXPECT_EQ(outcome.response()->renderingWithoutLicence, R"({"annotationCode":"a"})");
}

// The failure's status line shows at most kLoggedAnswerLimit bytes of the
// answer, cut on a character boundary, and says how much it left out.
TEST(LicenceResponse, FailureStatusLineIsCappedWithAMarkOfWhatWasCut) {
  // The lengths below derive from this constant and follow it if it changes. It must be at least
  // 23, or the unsigned subtractions would wrap.
  constexpr std::size_t limit = LicenceResponse::kLoggedAnswerLimit;
  // Rendered as sent (keys in order): 23 bytes around the text.
  auto rendering = [](const std::string& text) {
    // 21 bytes stand before the text and 2 after it. The result is both the body sent and the
    // expected log text, so the text must need no JSON escaping.
    return R"({"code":7,"message":")" + text + R"("})";
  };
  std::string atLimit(limit - 23, 'a');
  std::string overLimit(limit - 22, 'a');
  std::string huge(1 << 20, 'b');
  // The two bytes of U+00E9 straddle the limit.
  std::string straddling = std::string(limit - 22, 'c') + "\xC3\xA9" + std::string(10, 'c');
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // In the last row 21 + (limit - 22) bytes come before U+00E9, so just one of its two bytes would
  // fit. The cut moves back to limit - 1, and the mark counts from there: the whole is limit + 13
  // bytes, so 14 are reported.
  const std::vector<Case> cases = {
      {"short", "not allowed", rendering("not allowed")},
      {"exactly the limit", atLimit, rendering(atLimit)},
      {"one byte over", overLimit,
       rendering(overLimit).substr(0, limit) + " [1 more bytes not logged]"},
      {"a megabyte", huge,
       rendering(huge).substr(0, limit) + " [" + std::to_string(rendering(huge).size() - limit) +
           " more bytes not logged]"},
      {"a character across the limit", straddling,
       rendering(straddling).substr(0, limit - 1) + " [" +
           std::to_string(rendering(straddling).size() - (limit - 1)) + " more bytes not logged]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome =
        LicenceResponse::evaluate(Tech::fps, bytes(rendering(c.text)), 403, std::nullopt);
    ASSERT_NE(outcome.error(), nullptr);
    EXPECT_EQ(outcome.logLines, std::vector<Line>{status(c.expected)});
  }
}

// The bodies are malformed in different ways: nesting too deep for a parser that recurses per
// level, bytes that are not UTF-8, NUL bytes, and an object that ends early.
TEST(LicenceResponse, HostileBodiesGiveAnErrorNotACrash) {
  std::string deep(100000, '[');
  std::string notUtf8 = "{\"message\":\"\xff\xfe\",\"code\":1}";
  // The explicit length 3 is needed: built from the pointer alone, the string would stop at the
  // first NUL and be empty.
  for (const std::string& body :
       {deep, notUtf8, std::string("\0\0\0", 3), std::string("{\"a\":")}) {
    // 200 sends the body down the licence path, 500 down the path that renders it for the status
    // line.
    for (long code : {200L, 500L}) {
      auto outcome = LicenceResponse::evaluate(Tech::fps, bytes(body), code, std::nullopt);
      EXPECT_NE(outcome.error(), nullptr);
    }
  }
}

}  // namespace
}  // namespace orvu
