#include "OrvuFramework/UIPlayer/ChaptersViewModel.hpp"

#include <algorithm>

namespace orvu {

ChaptersViewModel::ChaptersViewModel(const std::vector<Chapter>& chapters,
                                     std::weak_ptr<ChaptersViewModelDelegate> delegate)
    : isChaptersEnabled_(!chapters.empty()), delegate_(std::move(delegate)) {
  for (const auto& chapter : chapters) {
    availableChapters_.push_back(std::make_shared<ChapterOptionType>(chapter, false));
  }
  std::stable_sort(
      availableChapters_.begin(), availableChapters_.end(),
      [](const auto& a, const auto& b) { return a->chapter().startTime < b->chapter().startTime; });
  availableChaptersReversed_.assign(availableChapters_.rbegin(), availableChapters_.rend());
}

std::optional<std::string> ChaptersViewModel::chapterTitle(double at) const {
  for (const auto& row : availableChaptersReversed_) {
    if (row->chapter().startTime <= at) return row->chapter().title;
  }
  return std::nullopt;
}

void ChaptersViewModel::presentChapters(const std::shared_ptr<platform::UIViewController>& from) {
  if (isChaptersEnabled_) chapterSheetPresenter_ = from;
}

}  // namespace orvu
