#pragma once

#include <string>

namespace orvu {

// Receives the chapter the viewer picks.
class ChaptersViewModelDelegate {
 public:
  virtual ~ChaptersViewModelDelegate() = default;
  // `startTime` in seconds.
  virtual void didSelectChapter(const std::string& title, double startTime) = 0;
};

}  // namespace orvu
