#pragma once

#include <cstddef>

namespace orvu {

// The longest answer body the library accepts from a server, per kind of
// answer: far above what a real one reaches, so that a broken or hostile
// server cannot make the library hold an unbounded body. A longer answer
// ends its request with the platform's -1103 (resource exceeds maximum size)
// as soon as it passes the bound.
struct AnswerLimits {
  static constexpr std::size_t kMiB = 1024 * 1024;

  static constexpr std::size_t playlist = 16 * kMiB;
  static constexpr std::size_t licence = 1 * kMiB;
  static constexpr std::size_t certificate = kMiB / 4;
  static constexpr std::size_t captionFile = 16 * kMiB;
  static constexpr std::size_t poster = 16 * kMiB;
  // The crash service's reply is never read: past this bound it is cut,
  // and its status still counts.
  static constexpr std::size_t crashUploadReply = kMiB / 16;
  // Nor is the analytics service's.
  static constexpr std::size_t analyticsReply = kMiB / 16;
};

}  // namespace orvu
