#pragma once

#include <memory>

namespace orvu {

class SearchableCaptionType;

// Whoever acts on the cue the viewer picks in the caption search.
// Threading: called on the main queue.
class AutoCompleterViewControllerDelegate {
 public:
  virtual ~AutoCompleterViewControllerDelegate() = default;
  virtual void didSelectSearchResult(const std::shared_ptr<SearchableCaptionType>& result) = 0;
};

}  // namespace orvu
