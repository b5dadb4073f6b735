/*
 * Collects in memory the lines that LogOutput hands to its sink, under a mutex so that a test can
 * read them while other threads print.
 */
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/Core/LogOutput.hpp"

namespace testsupport {

// Every line the library prints while it lives.
class LogCapture {
 public:
  LogCapture() {
    // The sink keeps this object's address, so the object must not be copied or moved, and the
    // destructor takes the sink out again.
    orvu::LogOutput::setSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { orvu::LogOutput::setSink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace testsupport
