/*
 * Opens a licence request layer by layer: method, path and headers, then the JSON body, the base64
 * text in its "token", the licence fields inside that, and the key request that one of those
 * fields holds as JSON text. The checks append to one shared list and carry on, so a single run
 * can report several violations; the descent stops where a layer cannot be read. The expected tech
 * and credential form choose which fields must be present and which must not.
 */
#include "tests/support/LicenceProtocolCheck.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/Base64.hpp"

namespace testsupport {

namespace {

using Json = nlohmann::json;
using Violations = std::vector<std::string>;

// Ignores case, as HTTP header names require: "Accept" equals "accept". The parameters are
// unsigned because tolower() is undefined for negative values, which a plain char above 127 may
// have.
bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::optional<Json> parse(std::string_view text) {
  // The last argument turns exceptions off: malformed text gives a discarded value, which becomes
  // nullopt below.
  auto parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// No white space outside strings.
bool isCompact(std::string_view text) {
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        // The character after a backslash is skipped whatever it is, so an escaped quote does not
        // end the string. In {"a":"x\" y"} the space therefore still counts as inside the text and
        // is allowed.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      return false;
    }
  }
  return true;
}

// A compact JSON object whose values are all texts; none (with the reason
// added) otherwise.
std::optional<Json> textObject(std::string_view text, const std::string& layer,
                               Violations& violations) {
  auto parsed = parse(text);
  if (!parsed || !parsed->is_object()) {
    violations.push_back(layer + " is not a JSON object");
    return std::nullopt;
  }
  // Loose spacing and values that are not texts are reported, yet the object is still returned, so
  // the checks of its fields run as well.
  if (!isCompact(text)) violations.push_back(layer + " is not written compactly");
  for (const auto& [key, value] : parsed->items()) {
    if (!value.is_string()) violations.push_back(layer + " field \"" + key + "\" is not a text");
  }
  return parsed;
}

// A missing field and one of another type both give nullopt. Where the difference matters,
// requirePresent() looks at presence alone and textObject() has reported the type.
std::optional<std::string> text(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Reports extra fields only; a field that is allowed but missing is left to requirePresent().
void checkKeys(const Json& object, const std::set<std::string>& allowed, const std::string& layer,
               Violations& violations) {
  for (const auto& [key, value] : object.items()) {
    if (!allowed.contains(key))
      violations.push_back(layer + " has an unknown field \"" + key + "\"");
  }
}

// `key` in quotes, as a violation names it.
std::string quoted(const char* key) {
  std::string out = "\"";
  out += key;
  out += '"';
  return out;
}

void requirePresent(const Json& object, const char* key, const std::string& why,
                    Violations& violations) {
  // A field of the wrong type counts as present here.
  if (!object.contains(key)) violations.push_back(quoted(key) + " is missing " + why);
}

void requireAbsent(const Json& object, const char* key, const std::string& why,
                   Violations& violations) {
  if (object.contains(key)) violations.push_back(quoted(key) + " is sent " + why);
}

// Credentials are compared but never printed.
void requireValue(const Json& object, const char* key, const std::optional<std::string>& expected,
                  Violations& violations) {
  // Without an expected value the field is not looked at. A missing or non-text value also adds
  // nothing below, so a fault that another check reports is not listed twice.
  if (!expected) return;
  auto actual = text(object, key);
  if (actual && *actual != *expected) {
    violations.push_back(quoted(key) + " is not the expected value");
  }
}

// Applies one of three rules: `any` accepts the field sent or not, `absent` rejects it even when
// its text is empty, and `equals` needs it present with exactly the expected text.
void checkField(const Json& object, const char* key, const LicenceFieldExpectation& expected,
                Violations& violations) {
  using Kind = LicenceFieldExpectation::Kind;
  switch (expected.kind) {
    case Kind::any:
      return;
    case Kind::absent:
      requireAbsent(object, key, "though it should not be", violations);
      return;
    case Kind::equals:
      requirePresent(object, key, "though it should be sent", violations);
      requireValue(object, key, expected.value, violations);
      return;
  }
}

void checkHeaders(const LoopbackRequest& request, const LicenceProtocolExpectation& expected,
                  Violations& violations) {
  // Gathers the values under every spelling of the name, so "Accept" and "accept" sent together
  // count as two and break the rule. A nullopt means that the count has been reported already, and
  // callers then leave the value alone.
  auto once = [&](const std::string& name) -> std::optional<std::string> {
    std::vector<std::string> values;
    for (const auto& [field, value] : request.headers) {
      if (sameName(field, name)) values.push_back(value);
    }
    if (values.size() != 1) {
      violations.push_back("header \"" + name + "\" appears " + std::to_string(values.size()) +
                           " times, expected once");
      return std::nullopt;
    }
    return values.front();
  };
  auto exact = [&](const std::string& name, const std::string& want) {
    auto value = once(name);
    if (value && *value != want) {
      violations.push_back("header \"" + name + "\" is \"" + *value + "\", expected \"" + want +
                           "\"");
    }
  };
  exact("Content-Type", "application/json");
  exact("Accept", "application/json");
  exact("orvu-sdk", expected.sdkHeader);
  if (expected.acceptLanguage) {
    exact("accept-language", *expected.acceptLanguage);
  } else if (auto languages = once("accept-language")) {
    // Refuses an empty list, a space anywhere and an empty entry at the start, middle or end:
    // "en,fr" passes, while "en, fr", ",en" and "en,,fr" do not. The tags themselves are not
    // examined.
    bool wellFormed = !languages->empty() && languages->find(' ') == std::string::npos &&
                      languages->front() != ',' && languages->back() != ',' &&
                      languages->find(",,") == std::string::npos;
    if (!wellFormed) {
      violations.push_back("header \"accept-language\" is not a list of languages joined by \",\"");
    }
  }
  // Searched directly and not through once(), since this header may well be missing.
  for (const auto& [field, value] : request.headers) {
    if (sameName(field, "Expect") && value.find("100-continue") != std::string::npos) {
      violations.push_back("the request waits for \"100-continue\"");
    }
  }
}

void checkKeyRequest(const Json& fields, const LicenceProtocolExpectation& expected,
                     Violations& violations) {
  auto keyRequestText = text(fields, "licenseRequest");
  if (!keyRequestText) return;  // reported with the licence fields
  // The key request is a JSON document carried as a string within the licence fields, so it is
  // parsed a second time and has to be compact in its own right.
  auto keyRequest = textObject(*keyRequestText, "the key request", violations);
  if (!keyRequest) return;
  if (expected.tech == "fps") {
    checkKeys(*keyRequest, {"spc", "assetId"}, "the key request", violations);
    requirePresent(*keyRequest, "spc", "from the fps key request", violations);
    // A missing, a non-text and a non-empty value all end in this one message: the field has to be
    // there and hold nothing.
    if (auto assetId = text(*keyRequest, "assetId"); !assetId || !assetId->empty()) {
      violations.push_back("\"assetId\" must be sent as the empty text");
    }
    if (auto spc = text(*keyRequest, "spc")) {
      // Compared as decoded bytes, since the expectation holds raw data. Empty data is a violation
      // even when no particular data is expected.
      auto bytes = platform::Base64::decode(*spc);
      if (!bytes || bytes->empty()) {
        violations.push_back("\"spc\" is not strict base64 of key request data");
      } else if (expected.spc && *bytes != *expected.spc) {
        violations.push_back("\"spc\" is not the key request data of this key");
      }
    }
  } else {
    // Both values are plain texts here, compared only where the expectation gives them; presence
    // is required in either case.
    checkKeys(*keyRequest, {"keyId", "contentId"}, "the key request", violations);
    requirePresent(*keyRequest, "keyId", "from the cbcsi key request", violations);
    requirePresent(*keyRequest, "contentId", "from the cbcsi key request", violations);
    requireValue(*keyRequest, "keyId", expected.keyId, violations);
    requireValue(*keyRequest, "contentId", expected.contentId, violations);
  }
}

void checkLicenceFields(const Json& fields, const LicenceProtocolExpectation& expected,
                        Violations& violations) {
  // One list covers both techs and both credential forms. A known field that does not suit the
  // case at hand is rejected further down.
  checkKeys(fields,
            {"signature", "tech", "licenseRequest", "otp", "playbackInfo", "jwt", "sessionLicense",
             "packageName", "tyId"},
            "the licence fields", violations);
  if (auto signature = text(fields, "signature"); !signature || !signature->empty()) {
    violations.push_back("\"signature\" must be sent as the empty text");
  }
  // An empty optional differs from every string, so a missing tech is reported here too.
  if (text(fields, "tech") != expected.tech) {
    violations.push_back("\"tech\" is not \"" + expected.tech + "\"");
  }
  requirePresent(fields, "licenseRequest", "from the licence fields", violations);

  // The two credential forms exclude each other: one needs "otp" with "playbackInfo" and no "jwt",
  // the other "jwt" and neither of those. The same expected token is compared with "otp" or "jwt"
  // accordingly.
  if (expected.credentialForm == LicenceProtocolExpectation::CredentialForm::otp) {
    const std::string why = "for an otp";
    requirePresent(fields, "otp", why, violations);
    requirePresent(fields, "playbackInfo", why, violations);
    requireAbsent(fields, "jwt", why, violations);
    requireValue(fields, "otp", expected.token, violations);
    requireValue(fields, "playbackInfo", expected.playbackInfo, violations);
  } else {
    const std::string why = "for a token";
    requirePresent(fields, "jwt", why, violations);
    requireAbsent(fields, "otp", why, violations);
    requireAbsent(fields, "playbackInfo", why, violations);
    requireValue(fields, "jwt", expected.token, violations);
  }

  // For cbcsi the expectation's own sessionLicense rule is not consulted: the field's presence
  // alone is a violation.
  if (expected.tech == "cbcsi") {
    requireAbsent(fields, "sessionLicense", "by a cbcsi request", violations);
  } else {
    checkField(fields, "sessionLicense", expected.sessionLicense, violations);
  }
  // The prefix rule holds whenever the field is sent as a text, even if the expectation accepts
  // anything. Whether it may be missing is decided by checkField() below.
  if (auto packageName = text(fields, "packageName");
      packageName && !packageName->starts_with("ios:")) {
    violations.push_back("\"packageName\" does not start with \"ios:\"");
  }
  checkField(fields, "packageName", expected.packageName, violations);
  checkField(fields, "tyId", expected.tyId, violations);
  checkKeyRequest(fields, expected, violations);
}

void checkBody(const std::string& body, const LicenceProtocolExpectation& expected,
               Violations& violations) {
  auto document = parse(body);
  if (!document || !document->is_object()) {
    violations.push_back("the body is not a JSON object");
    return;
  }
  // This does not end the check: a body with "token" and one more field is reported, and its token
  // is still examined.
  if (document->size() != 1 || !document->contains("token")) {
    violations.push_back("the body must hold exactly one field, \"token\"");
  }
  auto token = text(*document, "token");
  if (!token) {
    violations.push_back("the body has no \"token\" text");
    return;
  }
  auto decoded = platform::Base64::decode(*token);
  if (!decoded) {
    violations.push_back("\"token\" is not strict base64 (standard alphabet, padded, one line)");
    return;
  }
  // The decoded bytes are JSON text again, now held to the rules of textObject(). The outer body
  // was only parsed, so its spacing is free.
  std::string fieldsText(decoded->begin(), decoded->end());
  auto fields = textObject(fieldsText, "the licence fields", violations);
  if (fields) checkLicenceFields(*fields, expected, violations);
}

}  // namespace

std::vector<std::string> checkLicenceProtocol(const LoopbackRequest& request,
                                              const LicenceProtocolExpectation& expected) {
  Violations violations;
  if (request.method != "POST") {
    violations.push_back("method is \"" + request.method + "\", expected \"POST\"");
  }
  if (expected.path && request.path != *expected.path) {
    violations.push_back("sent to \"" + request.path + "\", expected \"" + *expected.path + "\"");
  }
  // The checks below tell just these two names apart and would apply one tech's rules to an
  // unknown third. What was found about method and path is still returned.
  if (expected.tech != "fps" && expected.tech != "cbcsi") {
    violations.push_back("the expectation names an unknown tech \"" + expected.tech + "\"");
    return violations;
  }
  checkHeaders(request, expected, violations);
  checkBody(request.body, expected, violations);
  return violations;
}

}  // namespace testsupport
