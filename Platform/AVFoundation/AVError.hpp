#pragma once

#include <string>
#include <utility>

#include "Platform/Foundation/Error.hpp"

namespace platform {

inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";

// Codes of the media stand-in.
inline constexpr long AVErrorUnknown = -11800;
inline constexpr long AVErrorContentIsNotAuthorized = -11835;
inline constexpr long AVErrorContentIsUnavailable = -11863;
inline constexpr long AVErrorDecodeFailed = -11821;
inline constexpr long AVErrorRentalDurationExpired = -42800;
inline constexpr long AVErrorRentalDurationExpiredOffline = -42799;

inline Error makeAVError(long code, std::string message) {
  return Error(AVFoundationErrorDomain, code, std::move(message));
}

// An error that the library handed to the stand-in comes back from it as a
// new error: the same domain and message, code 1, nothing else carried over.
// The library's "code 1" branches rely on this.
inline Error roundTrippedError(const Error& given) {
  return Error(given.domain, 1, given.localizedDescription);
}

}  // namespace platform
