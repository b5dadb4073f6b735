#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace orvu {

// One caption track of a video. Held by std::shared_ptr: `isSelected` is
// shared with the caption model. `isSelected` may be read and written from any
// thread; the other fields are fixed at creation.
class ClosedCaption {
 public:
  ClosedCaption(std::optional<std::string> url, std::optional<std::string> lang,
                std::optional<std::string> label, std::optional<std::string> captionName,
                std::optional<bool> isDefault, bool isSelected)
      : url_(std::move(url)),
        lang_(std::move(lang)),
        label_(std::move(label)),
        captionName_(std::move(captionName)),
        isDefault_(isDefault),
        isSelected_(isSelected) {}
  ClosedCaption(const ClosedCaption& other)
      : ClosedCaption(other.url_, other.lang_, other.label_, other.captionName_, other.isDefault_,
                      other.isSelected()) {}

  // For the host.
  const std::optional<std::string>& lang() const { return lang_; }
  const std::optional<std::string>& label() const { return label_; }
  const std::optional<std::string>& captionName() const { return captionName_; }

  // For the library.
  const std::optional<std::string>& url() const { return url_; }
  std::optional<bool> isDefault() const { return isDefault_; }
  bool isSelected() const { return isSelected_.load(); }
  void setIsSelected(bool selected) { isSelected_.store(selected); }

  // Tracks are equal when `url`, `lang` and `captionName` are; the label and
  // the flags take no part, so a track serves as a key of parsed cues.
  friend bool operator==(const ClosedCaption& a, const ClosedCaption& b) {
    return a.url_ == b.url_ && a.lang_ == b.lang_ && a.captionName_ == b.captionName_;
  }
  // Combines `captionName`, `url` and `lang`, each as a presence marker and
  // the text when present: equal tracks hash alike.
  std::size_t hash() const;

 private:
  std::optional<std::string> url_;
  std::optional<std::string> lang_;
  std::optional<std::string> label_;
  std::optional<std::string> captionName_;
  std::optional<bool> isDefault_;
  std::atomic<bool> isSelected_;
};

}  // namespace orvu

template <>
struct std::hash<orvu::ClosedCaption> {
  std::size_t operator()(const orvu::ClosedCaption& caption) const noexcept {
    return caption.hash();
  }
};
