#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvuFramework/UIPlayer/CaptionSearch.hpp"
#include "OrvuFramework/UIPlayer/PresentableCaptionType.hpp"
#include "OrvuFramework/UIPlayer/Subtitles.hpp"

namespace orvu {

// The caption entries of a parsed caption file, sorted by start second, each
// with its search text, made with it.
// Threading: built on any thread (the parse worker); searching the entries is
// then safe on any thread, as nothing changes what a search reads. The rows'
// selection and display time are the main queue's.
class SearchableCaptions {
  // Lets only this class and its entries make an entry.
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  class SearchableCaption final : public PresentableCaptionType {
   public:
    SearchableCaption(Passkey, std::optional<std::int64_t> key, std::int64_t fromTime,
                      std::optional<std::int64_t> toTime, std::string displayText)
        : key_(key),
          fromTime_(fromTime),
          toTime_(toTime),
          displayText_(std::move(displayText)),
          searchText_(captionSearchText(displayText_)) {}

    // None without a finite "from" that fits 64 bits or without "text"; a
    // "to" that is missing, not finite or too large gives no end.
    static std::shared_ptr<SearchableCaption> make(const std::string& key,
                                                   const Subtitles::Record& record);

    std::optional<std::int64_t> key() const { return key_; }
    std::int64_t fromTime() const override { return fromTime_; }
    void setFromTime(std::int64_t fromTime) override { fromTime_ = fromTime; }
    std::optional<std::int64_t> toTime() const override { return toTime_; }
    void setToTime(std::optional<std::int64_t> toTime) override { toTime_ = toTime; }
    std::optional<std::int64_t> displayTimeText() const override { return displayTimeText_; }
    void setDisplayTimeText(std::optional<std::int64_t> value) override {
      displayTimeText_ = value;
    }
    std::string displayText() const override { return displayText_; }
    const std::string& searchText() const override { return searchText_; }

    std::string optionTitle() const override { return displayText_; }
    bool isSelected() const override { return isSelected_; }
    void setIsSelected(bool isSelected) override { isSelected_ = isSelected; }
    double secondaryTime() const override {
      return static_cast<double>(displayTimeText_.value_or(fromTime_));
    }

   private:
    std::optional<std::int64_t> displayTimeText_;
    std::optional<std::int64_t> key_;
    std::int64_t fromTime_;
    std::optional<std::int64_t> toTime_;
    std::string displayText_;
    // Made with the entry, so that no search, the first included, makes it on
    // the main queue or writes to the entry.
    const std::string searchText_;
    bool isSelected_ = false;
  };

  // The entries share one allocation, which lives while any of them does.
  explicit SearchableCaptions(const Subtitles& subtitles);
  // The same, taking the cue texts over.
  explicit SearchableCaptions(Subtitles&& subtitles);

  const std::vector<std::shared_ptr<SearchableCaption>>& captions() const { return captions_; }

 private:
  template <typename Entries, typename TakeText>
  void build(Entries& entries, TakeText takeText);

  std::vector<std::shared_ptr<SearchableCaption>> captions_;
};

}  // namespace orvu
