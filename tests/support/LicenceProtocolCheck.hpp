#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Data.hpp"
#include "tests/support/LoopbackServer.hpp"

namespace testsupport {

// A field of the licence fields that may be required absent, required with a
// value, or left unchecked.
struct LicenceFieldExpectation {
  enum class Kind { any, absent, equals };
  Kind kind = Kind::any;
  std::string value;

  static LicenceFieldExpectation anything() { return {}; }
  static LicenceFieldExpectation absent() { return {Kind::absent, {}}; }
  static LicenceFieldExpectation equals(std::string value) {
    return {Kind::equals, std::move(value)};
  }
};

// What a request must look like. The structure (method, headers once each,
// every layer of the body, the credential form) is always checked; values
// are checked where given.
struct LicenceProtocolExpectation {
  enum class CredentialForm { otp, token };

  std::string tech = "fps";  // "fps" or "cbcsi"
  CredentialForm credentialForm = CredentialForm::otp;
  // The server route the request must reach (the primary or a fallback).
  std::optional<std::string> path;
  std::string sdkHeader = "OrvuFramework/2.9.4";
  // Unset: any list of language tags joined with "," without spaces.
  std::optional<std::string> acceptLanguage;

  std::optional<std::string> token;  // as "otp" or "jwt"
  std::optional<std::string> playbackInfo;
  std::optional<platform::Data> spc;     // fps
  std::optional<std::string> keyId;      // cbcsi
  std::optional<std::string> contentId;  // cbcsi
  // fps only; a cbcsi request must never carry one.
  LicenceFieldExpectation sessionLicense;
  // The whole value, "ios:" and the bundle identifier.
  LicenceFieldExpectation packageName;
  LicenceFieldExpectation tyId;
};

// Every way the request breaks the licence protocol, one readable line each;
// empty when it keeps it. Never throws, whatever the body holds. Messages
// name fields, never their values, except where a value is compared.
std::vector<std::string> checkLicenceProtocol(const LoopbackRequest& request,
                                              const LicenceProtocolExpectation& expected);

}  // namespace testsupport
