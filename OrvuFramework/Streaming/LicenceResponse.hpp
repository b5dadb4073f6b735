#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "OrvuFramework/Core/OrvuError.hpp"
#include "OrvuFramework/Core/Tech.hpp"
#include "OrvuFramework/Streaming/StreamingLog.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Error.hpp"

namespace orvu {

// A usable answer of the licence server: the licence and the values the
// caller hands on to the asset. A plain value.
struct LicenceResponse {
  // The server's resume position: seconds, and how fresh a local position
  // must be (milliseconds) to win over it.
  struct ResumePosition {
    std::int64_t seconds = 0;
    std::int64_t thresholdMilliseconds = 0;

    friend bool operator==(const ResumePosition&, const ResumePosition&) = default;
  };

  // What an exchange came to, and the lines to log for it.
  struct Outcome;

  // At most this many bytes of a failed answer reach its error line; a
  // server's answer is not ours to copy whole into a host's log.
  static constexpr std::size_t kLoggedAnswerLimit = 1024;

  // Never empty: an answer without licence bytes is no licence.
  platform::Data licence;
  // The watermark definitions ("annotationCode"), unread.
  std::optional<std::string> annotationCode;
  std::optional<std::string> sessionLicense;
  // Only when both "resumeTime" and "syncDelta" are JSON integers.
  std::optional<ResumePosition> lastResumeTime;
  // The answer as JSON text without its "license" and "sessionLicense", for
  // a debug line.
  std::string renderingWithoutLicence;

  // Maps what the exchange delivered to a licence or an error. A pure
  // function: the body (none when no bytes arrived), the HTTP status (none
  // when there was no HTTP response) and the transport error (read only when
  // no bytes arrived). `tech` picks the error of a 200 without a licence.
  static Outcome evaluate(Tech tech, const std::optional<platform::Data>& body,
                          std::optional<long> httpStatus,
                          const std::optional<platform::Error>& transportError);
};

struct LicenceResponse::Outcome {
  std::variant<LicenceResponse, OrvuError> result;
  // In order; the caller writes them to the log.
  std::vector<StreamingLog::Line> logLines;

  const LicenceResponse* response() const { return std::get_if<LicenceResponse>(&result); }
  const OrvuError* error() const { return std::get_if<OrvuError>(&result); }
};

}  // namespace orvu
