#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/Core/Chapter.hpp"
#include "OrvuFramework/UIPlayer/ChapterOptionType.hpp"
#include "OrvuFramework/UIPlayer/ChaptersViewModelDelegate.hpp"

namespace platform {
class UIViewController;
}

namespace orvu {

class SelectableOptionsController;

// The chapter rows of one player item, the chapter at a playback time and
// the chapter sheet. The lists are fixed at creation; a new item gets a new
// view model, held by a shared_ptr (a sheet's choice reaches it weakly).
// Threading: main queue only.
class ChaptersViewModel : public std::enable_shared_from_this<ChaptersViewModel> {
 public:
  // `chapters` in any order; the delegate is held weakly.
  ChaptersViewModel(const std::vector<Chapter>& chapters,
                    std::weak_ptr<ChaptersViewModelDelegate> delegate);
  ChaptersViewModel(const ChaptersViewModel&) = delete;
  ChaptersViewModel& operator=(const ChaptersViewModel&) = delete;

  bool isChaptersEnabled() const { return isChaptersEnabled_; }
  // One unselected row per chapter, by start; equal starts keep the given order.
  const std::vector<std::shared_ptr<ChapterOptionType>>& availableChapters() const {
    return availableChapters_;
  }
  // The same row objects, latest start first.
  const std::vector<std::shared_ptr<ChapterOptionType>>& availableChaptersReversed() const {
    return availableChaptersReversed_;
  }
  std::weak_ptr<ChaptersViewModelDelegate> delegate() const { return delegate_; }

  // The title of the chapter with the latest start at or before `at`
  // (seconds); of equal starts, the one given last. None before the first
  // start and for a time that is not a number. Ends are not consulted.
  std::optional<std::string> chapterTitle(double at) const;

  // The chapter sheet over availableChapters, presented from `from`; none
  // without chapters. A picked chapter goes to the delegate while both it
  // and this model exist; the sheet closes 0.2 s after any pick.
  void presentChapters(const std::shared_ptr<platform::UIViewController>& from);

 private:
  bool isChaptersEnabled_;
  std::vector<std::shared_ptr<ChapterOptionType>> availableChapters_;
  std::vector<std::shared_ptr<ChapterOptionType>> availableChaptersReversed_;
  std::weak_ptr<ChaptersViewModelDelegate> delegate_;
};

}  // namespace orvu
