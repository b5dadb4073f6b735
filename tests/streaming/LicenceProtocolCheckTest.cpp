/*
 * Tests the protocol checker that other tests rely on to judge licence requests. Requests made by
 * the real LicenceRequest builder must pass without a violation, and the same requests with one
 * deliberate change must yield the matching violation line. content() and expectation() describe
 * the same request from the two sides, so their values have to be changed together. built() turns
 * the builder's result into the shape a server would have received, without any network.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Streaming/LicenceRequest.hpp"
#include "Platform/Foundation/Base64.hpp"
#include "tests/support/LicenceProtocolCheck.hpp"

namespace orvu {
namespace {

using nlohmann::json;
using testsupport::checkLicenceProtocol;
using testsupport::LicenceFieldExpectation;
using testsupport::LicenceProtocolExpectation;
using testsupport::LoopbackRequest;
using Form = LicenceProtocolExpectation::CredentialForm;

// The zero byte makes this binary data rather than plain text. Its base64 form is U1BDMQAH, the
// value the key request texts below carry when their spc is meant to be right.
const platform::Data kSpc = {'S', 'P', 'C', '1', 0, 7};

// Key data for both techs is filled in whatever the tech, so the builder has to pick: spc for fps,
// keyId and contentId for cbcsi.
LicenceRequestContent content(Tech tech, Form form) {
  LicenceRequestContent c;
  c.tech = tech;
  c.spc = kSpc;
  c.keyId = "k9";
  c.contentId = "skd://k9";
  c.credentials.token = "TOKEN-42";
  if (form == Form::otp) {
    c.credentials.tokenType = TokenType::otp;
    c.credentials.playbackInfo = "PBI-42";
  } else {
    c.credentials.tokenType = TokenType::token;
  }
  c.bundleIdentifier = "com.host";
  return c;
}

// The counterpart of content(): it names just the fields that should arrive for this tech and
// credential form. The session licence is left to the caller, because it differs from test to
// test.
LicenceProtocolExpectation expectation(Tech tech, Form form) {
  LicenceProtocolExpectation e;
  e.tech = std::string(tech.rawValue());
  e.credentialForm = form;
  e.path = "/licence";
  e.acceptLanguage = "fr-FR,en";
  e.token = "TOKEN-42";
  if (form == Form::otp) e.playbackInfo = "PBI-42";
  if (tech == Tech::fps) {
    e.spc = kSpc;
  } else {
    e.keyId = "k9";
    e.contentId = "skd://k9";
  }
  // The bundle identifier com.host from content() has to arrive with the platform prefix in front.
  e.packageName = LicenceFieldExpectation::equals("ios:com.host");
  // content() sets no analytics session id, so the field must be left out altogether.
  e.tyId = LicenceFieldExpectation::absent();
  return e;
}

// Copies the request as a server would see it. The path is a parameter because it is not taken
// from the request's URL, and a missing body becomes an empty one.
LoopbackRequest received(const platform::URLRequest& request, std::string path = "/licence") {
  LoopbackRequest received;
  received.method = request.httpMethod;
  received.path = std::move(path);
  received.headers = request.headers.fields();
  received.body = platform::stringFromData(request.httpBody.value_or(platform::Data{}));
  return received;
}

LoopbackRequest built(const LicenceRequestContent& c) {
  // No connection is made to this address; its path has to agree with the default path of
  // received().
  auto made = LicenceRequest::make("https://127.0.0.1:1/licence", c, "fr-FR,en");
  return received(std::get<platform::URLRequest>(made));
}

// The body with the licence fields replaced (layer 2 as given text).
std::string bodyWithFields(const std::string& fieldsText) {
  // The fields go in as text, not as JSON, so a case can control their exact spelling. The outer
  // layer is pretty-printed like the builder's own, which keeps it from adding a breach.
  return json{{"token", platform::Base64::encode(platform::dataFromString(fieldsText))}}.dump(2);
}

// Undoes the outer two layers: it takes the token from the body, decodes the base64 and parses the
// licence fields inside.
json fieldsOf(const LoopbackRequest& r) {
  auto token = json::parse(r.body).at("token").get<std::string>();
  auto decoded = platform::Base64::decode(token);
  return json::parse(decoded->begin(), decoded->end());
}

// One line per violation, so an empty result means that the request passed, and a failed
// comparison prints the whole list.
std::string joined(const std::vector<std::string>& violations) {
  std::string all;
  for (const auto& v : violations) all += v + "\n";
  return all;
}

TEST(LicenceProtocolCheck, RequestsOfTheBuilderKeepTheProtocol) {
  // Two techs, two credential forms and a session licence or none give eight combinations.
  for (Tech tech : {Tech::fps, Tech::cbcsi}) {
    for (Form form : {Form::otp, Form::token}) {
      for (bool withSessionLicence : {false, true}) {
        SCOPED_TRACE(std::string(tech.rawValue()) + (form == Form::otp ? " otp" : " token") +
                     (withSessionLicence ? " with session licence" : ""));
        auto c = content(tech, form);
        auto e = expectation(tech, form);
        // Set for cbcsi too: the builder must drop it there, and the checker would report it if it
        // were sent.
        if (withSessionLicence) c.sessionLicense = "SL-1";
        if (tech == Tech::fps) {
          e.sessionLicense = withSessionLicence ? LicenceFieldExpectation::equals("SL-1")
                                                : LicenceFieldExpectation::absent();
        }
        EXPECT_EQ(joined(checkLicenceProtocol(built(c), e)), "");
      }
    }
  }
}

// The cases start from a request that passes and change either the request or the expectation, so
// the violation found can be traced to that one change.
TEST(LicenceProtocolCheck, FindsEachBreach) {
  struct Case {
    const char* name;
    Tech tech;
    Form form;
    std::function<void(LoopbackRequest&, LicenceProtocolExpectation&)> breakIt;
    std::string violation;  // a part of the expected line
  };
  // Decodes the licence fields, lets the case change them and packs them again compactly, so that
  // the repacking does not cause a violation of its own.
  auto withFields = [](std::function<void(json&)> change) {
    return [change](LoopbackRequest& r, LicenceProtocolExpectation&) {
      json fields = fieldsOf(r);
      change(fields);
      r.body = bodyWithFields(fields.dump());
    };
  };
  // Replaces the innermost layer with raw text, which may be malformed or pretty-printed; that
  // could not be expressed through a JSON value.
  auto withKeyRequest = [withFields](std::string keyRequestText) {
    return withFields([keyRequestText](json& f) { f["licenseRequest"] = keyRequestText; });
  };
  const std::vector<Case> cases = {
      {"GET", Tech::fps, Form::otp,
       [](LoopbackRequest& r, LicenceProtocolExpectation&) { r.method = "GET"; },
       "method is \"GET\""},
      {"primary instead of the fallback", Tech::fps, Form::otp,
       [](LoopbackRequest&, LicenceProtocolExpectation& e) { e.path = "/licence-fb1"; },
       "expected \"/licence-fb1\""},
      {"doubled header", Tech::fps, Form::otp,
       [](LoopbackRequest& r, LicenceProtocolExpectation&) {
         // The lower-case spelling must count together with the builder's "Accept", giving two,
         // because HTTP header names ignore case.
         r.headers.push_back({"accept", "application/json"});
       },
       "\"Accept\" appears 2 times"},
      {"missing header", Tech::cbcsi, Form::token,
       [](LoopbackRequest& r, LicenceProtocolExpectation&) {
         std::erase_if(r.headers, [](auto& h) { return h.first == "orvu-sdk"; });
       },
       "\"orvu-sdk\" appears 0 times"},
      {"form content type", Tech::fps, Form::otp,
       [](LoopbackRequest& r, LicenceProtocolExpectation&) {
         // This relies on the builder's header order, with Content-Type first.
         r.headers[0].second = "application/x-www-form-urlencoded";
       },
       "\"Content-Type\" is \"application/x-www-form-urlencoded\""},
      {"languages with spaces", Tech::fps, Form::otp,
       [](LoopbackRequest& r, LicenceProtocolExpectation& e) {
         // With an exact value expected, the changed header would fail the comparison; without
         // one, the general rule for the list's form is what has to catch the space.
         e.acceptLanguage.reset();
         // Index 3 is accept-language, the last of the builder's four headers.
         r.headers[3].second = "fr-FR, en";
       },
       "not a list of languages"},
      {"waits for continue", Tech::fps, Form::otp,
       [](LoopbackRequest& r, LicenceProtocolExpectation&) {
         // A client that sends this header may hold its body back until the server replies, which
         // the protocol does not allow.
         r.headers.push_back({"Expect", "100-continue"});
       },
       "100-continue"},
      {"body not JSON", Tech::fps, Form::otp,
       [](LoopbackRequest& r, LicenceProtocolExpectation&) { r.body = "token=abc"; },
       "body is not a JSON object"},
      {"second field in the body", Tech::fps, Form::otp,
       [](LoopbackRequest& r, LicenceProtocolExpectation&) {
         json body = json::parse(r.body);
         // tyId is a valid name among the licence fields, but the outer body may hold nothing
         // besides the token.
         body["tyId"] = "x";
         r.body = body.dump();
       },
       "exactly one field"},
      {"token with line breaks", Tech::fps, Form::otp,
       [](LoopbackRequest& r, LicenceProtocolExpectation&) {
         std::string token = json::parse(r.body).at("token").get<std::string>();
         // Position 8 lies between two groups of four characters, so a decoder that skips line
         // breaks would still read the token; the check has to be stricter than that.
         token.insert(8, "\n");
         r.body = json{{"token", token}}.dump();
       },
       "not strict base64"},
      {"licence fields pretty-printed", Tech::cbcsi, Form::otp,
       [](LoopbackRequest& r, LicenceProtocolExpectation&) {
         // The content is unchanged and only the white space differs, which shows that the checker
         // looks at the text and not just at the parsed values.
         r.body = bodyWithFields(fieldsOf(r).dump(2));
       },
       "licence fields is not written compactly"},
      {"licence field as a number", Tech::fps, Form::token,
       withFields([](json& f) { f["tyId"] = 5; }), "\"tyId\" is not a text"},
      {"unknown licence field", Tech::fps, Form::otp,
       withFields([](json& f) { f["keyId"] = "k1"; }), "unknown field \"keyId\""},
      {"signature not empty", Tech::fps, Form::otp,
       withFields([](json& f) { f["signature"] = "s"; }),
       "\"signature\" must be sent as the empty"},
      {"wrong tech", Tech::cbcsi, Form::otp, withFields([](json& f) { f["tech"] = "fps"; }),
       "\"tech\" is not \"cbcsi\""},
      {"otp and jwt", Tech::fps, Form::otp, withFields([](json& f) { f["jwt"] = "TOKEN-42"; }),
       "\"jwt\" is sent for an otp"},
      {"otp without playback info", Tech::cbcsi, Form::otp,
       withFields([](json& f) { f.erase("playbackInfo"); }),
       "\"playbackInfo\" is missing for an otp"},
      {"token sent as otp", Tech::cbcsi, Form::token, withFields([](json& f) {
         // The value has to be copied before jwt is erased. The request then looks like an otp one
         // while the expectation still asks for a token.
         f["otp"] = f["jwt"];
         f.erase("jwt");
       }),
       "\"jwt\" is missing for a token"},
      {"other credential", Tech::fps, Form::token,
       withFields([](json& f) { f["jwt"] = "someone-else"; }), "\"jwt\" is not the expected value"},
      {"cbcsi with session licence", Tech::cbcsi, Form::token,
       withFields([](json& f) { f["sessionLicense"] = "SL"; }), "sent by a cbcsi request"},
      {"session licence missing", Tech::fps, Form::otp,
       [](LoopbackRequest&, LicenceProtocolExpectation& e) {
         // The request stays valid here; it is the expectation that now asks for a field it lacks.
         e.sessionLicense = LicenceFieldExpectation::equals("SL-1");
       },
       "\"sessionLicense\" is missing"},
      {"package without prefix", Tech::fps, Form::otp,
       withFields([](json& f) { f["packageName"] = "com.host"; }), "does not start with \"ios:\""},
      {"analytics id not expected", Tech::fps, Form::otp,
       withFields([](json& f) { f["tyId"] = "ty"; }), "\"tyId\" is sent though"},
      {"key request unreadable", Tech::fps, Form::otp, withKeyRequest("____"),
       "key request is not a JSON object"},
      {"key request pretty-printed", Tech::cbcsi, Form::otp,
       withKeyRequest(json{{"keyId", "k9"}, {"contentId", "skd://k9"}}.dump(1)),
       "key request is not written compactly"},
      {"fps sends its key id", Tech::fps, Form::otp,
       withKeyRequest(R"({"spc":"U1BDMQAH","assetId":"k1"})"), "\"assetId\" must be sent as the"},
      {"fps key request with an extra field", Tech::fps, Form::otp,
       withKeyRequest(R"({"spc":"U1BDMQAH","assetId":"","keyId":"k1"})"),
       "unknown field \"keyId\""},
      {"spc of another key", Tech::fps, Form::token,
       withKeyRequest(R"({"spc":"AAAA","assetId":""})"), "not the key request data of this key"},
      {"spc not base64", Tech::fps, Form::token,
       withKeyRequest(R"({"spc":"U1BD MQAH","assetId":""})"), "\"spc\" is not strict base64"},
      {"cbcsi wrong content", Tech::cbcsi, Form::otp,
       withKeyRequest(R"({"keyId":"k9","contentId":"skd://k1"})"),
       "\"contentId\" is not the expected value"},
      {"cbcsi without key id", Tech::cbcsi, Form::token,
       withKeyRequest(R"({"contentId":"skd://k9"})"), "\"keyId\" is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = built(content(c.tech, c.form));
    auto e = expectation(c.tech, c.form);
    // This has to come before breakIt, because one case replaces the value with its own.
    if (c.tech == Tech::fps) e.sessionLicense = LicenceFieldExpectation::absent();
    c.breakIt(request, e);
    auto all = joined(checkLicenceProtocol(request, e));
    // Looks for a part of the output rather than comparing it whole, since a single change may
    // break more than one rule.
    EXPECT_NE(all.find(c.violation), std::string::npos) << all;
  }
}

TEST(LicenceProtocolCheck, ViolationsNeverQuoteCredentials) {
  auto request = built(content(Tech::fps, Form::otp));
  auto e = expectation(Tech::fps, Form::otp);
  // Both expected values differ from the ones sent, which provokes complaints about the two
  // credentials.
  e.token = "other";
  e.playbackInfo = "other";
  auto all = joined(checkLicenceProtocol(request, e));
  // Without this check the searches below would also succeed on an empty list and prove nothing.
  EXPECT_NE(all, "");
  EXPECT_EQ(all.find("TOKEN-42"), std::string::npos);
  EXPECT_EQ(all.find("PBI-42"), std::string::npos);
}

}  // namespace
}  // namespace orvu
