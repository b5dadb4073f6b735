#pragma once

#include <optional>
#include <string>

#include "OrvuFramework/Core/Credentials.hpp"
#include "OrvuFramework/Core/Tech.hpp"
#include "Platform/Foundation/Data.hpp"

namespace orvu {

// What one licence request says about the key and the viewer: the fields of
// the key request and of the licence fields around it. A plain value; the
// caller fills it from the key request and the asset.
struct LicenceRequestContent {
  Tech tech = Tech::fps;

  // fps: the key request data of the platform's key session, sent in base64.
  platform::Data spc;
  // cbcsi: the key named by the key URL and the content it belongs to.
  std::string keyId;
  std::string contentId;

  // An otp sends its token and playback info, a token sends itself as "jwt".
  // A cbcsi loader without a token type passes `TokenType::token`. The
  // stored session licence here is not read; see `sessionLicense`.
  Credentials credentials;
  // fps only: the session licence to send back (during a quality change);
  // never sent for cbcsi.
  std::optional<std::string> sessionLicense;
  // The host application's bundle identifier, sent as "ios:" + identifier.
  std::optional<std::string> bundleIdentifier;
  // The analytics session of the video, when there is one.
  std::optional<std::string> analyticsSessionId;
};

}  // namespace orvu
