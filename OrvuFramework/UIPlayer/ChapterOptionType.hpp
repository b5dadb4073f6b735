#pragma once

#include <string>

#include "OrvuFramework/Core/Chapter.hpp"
#include "OrvuFramework/UIPlayer/SelectableSecondaryOptionObject.hpp"

namespace orvu {

// One row of the chapter sheet: the chapter's title, and beside it its
// display time, else its start.
class ChapterOptionType final : public SelectableSecondaryOptionObject {
 public:
  ChapterOptionType(Chapter chapter, bool isSelected)
      : chapter_(std::move(chapter)), isSelected_(isSelected) {}

  const Chapter& chapter() const { return chapter_; }
  std::string optionTitle() const override { return chapter_.title; }
  double secondaryTime() const override {
    return chapter_.displayTime.value_or(chapter_.startTime);
  }
  bool isSelected() const override { return isSelected_; }
  void setIsSelected(bool isSelected) override { isSelected_ = isSelected; }

 private:
  const Chapter chapter_;
  bool isSelected_;
};

}  // namespace orvu
