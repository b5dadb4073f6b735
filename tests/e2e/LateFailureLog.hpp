#pragma once

#include <cstdint>
#include <string>

#include "Platform/Foundation/ProcessInfo.hpp"
#include "tests/support/LogCapture.hpp"

namespace e2e {

// The library's lines, its debug lines included, while it lives: a failure
// that belongs to an attempt that is over is only written as a debug line
// naming the video and the failure's code, which tells a test that the
// failure has come and gone.
class LateFailureLog {
 public:
  LateFailureLog() { platform::ProcessInfo::setEnvironment(kDebugLogging, "1"); }
  ~LateFailureLog() { platform::ProcessInfo::setEnvironment(kDebugLogging, std::nullopt); }
  LateFailureLog(const LateFailureLog&) = delete;
  LateFailureLog& operator=(const LateFailureLog&) = delete;

  // Whether a line of the library names `videoId` and the failure's `code`
  // (a number of its own, not a part of a port or of another number).
  bool names(const std::string& videoId, std::int64_t code) const {
    for (const auto& line : capture_.lines()) {
      if (line.starts_with("[orvu] ") && line.find(videoId) != std::string::npos &&
          hasNumber(line, std::to_string(code)))
        return true;
    }
    return false;
  }

 private:
  static bool hasNumber(const std::string& line, const std::string& number) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (auto at = line.find(number); at != std::string::npos; at = line.find(number, at + 1)) {
      const auto end = at + number.size();
      if ((at == 0 || !digit(line[at - 1])) && (end == line.size() || !digit(line[end])))
        return true;
    }
    return false;
  }

  static constexpr const char* kDebugLogging = "Lumeno_Debug_Logging";
  testsupport::LogCapture capture_;
};

}  // namespace e2e
