#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/Error.hpp"

namespace platform {

// URL error codes the session produces beyond those of Error.hpp.
inline constexpr long NSURLErrorUnknown = -1;
inline constexpr long NSURLErrorBadURL = -1000;
inline constexpr long NSURLErrorCannotDecodeContentData = -1016;
inline constexpr long NSURLErrorCannotCreateFile = -3000;
inline constexpr long NSURLErrorCannotWriteToFile = -3003;

// The key of an error's userInfo that holds the URL of the failed request.
inline constexpr const char* NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

// An error of the URL error domain with the platform's wording for `code`.
Error makeURLError(long code, const std::optional<std::string>& failingURL = std::nullopt);

}  // namespace platform
