/*
 * Turns a player item's chapters into sorted rows, answers which chapter is running at a time, and
 * shows the rows in a sheet. The constructor builds both lists once over the same row objects; the
 * title lookup walks the reversed one, the sheet gets the forward one. A pick travels from the
 * sheet's completion through the model to the delegate.
 */
#include "OrvuFramework/UIPlayer/ChaptersViewModel.hpp"

#include <algorithm>

#include "OrvuFramework/UIPlayer/SelectableSecondaryOptionsController.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"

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
  // Must follow the sort. Among equal starts the chapter given last comes first here, which is why
  // chapterTitle prefers it.
  availableChaptersReversed_.assign(availableChapters_.rbegin(), availableChapters_.rend());
}

std::optional<std::string> ChaptersViewModel::chapterTitle(double at) const {
  for (const auto& row : availableChaptersReversed_) {
    // The first hit is the latest start. With starts 0, 60 and 120 and a time of 75, 120 is passed
    // over and 60 is taken. Comparisons with NaN are false, so no row matches.
    if (row->chapter().startTime <= at) return row->chapter().title;
  }
  return std::nullopt;
}

void ChaptersViewModel::presentChapters(const std::shared_ptr<platform::UIViewController>& from) {
  if (availableChapters_.empty() || !from) return;
  auto sheet = SelectableSecondaryOptionsController::instantiate();
  // Copies the pointers, not the rows: a selection set on a row in the sheet also shows in
  // availableChapters.
  sheet->dataSource.assign(availableChapters_.begin(), availableChapters_.end());
  from->present(sheet, true);
  // The sheet keeps its handler, so the handler holds the sheet weakly: a
  // strong hold would keep the sheet alive for good. While a row can be
  // picked the sheet is presented, hence alive.
  sheet->optionSelectionCompletion = [model = weak_from_this(), weakSheet = std::weak_ptr(sheet)](
                                         const std::shared_ptr<SelectableOptionObject>& row) {
    auto self = model.lock();
    // Null when the row is of another type; the delegate then hears nothing.
    auto chapter = std::dynamic_pointer_cast<ChapterOptionType>(row);
    if (self && chapter) {
      if (auto delegate = self->delegate_.lock()) {
        delegate->didSelectChapter(chapter->chapter().title, chapter->chapter().startTime);
      }
    }
    // Outside the check above, so the sheet closes even when the model or the delegate is gone.
    if (auto shown = weakSheet.lock()) orvu::dismiss(shown, kSheetDismissDelay, true);
  };
}

}  // namespace orvu
