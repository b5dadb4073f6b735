#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvu {

// A caption entry as the caption controller and the search screen handle it.
class SearchableCaptionType {
 public:
  virtual ~SearchableCaptionType() = default;

  virtual std::int64_t fromTime() const = 0;
  virtual void setFromTime(std::int64_t fromTime) = 0;
  virtual std::optional<std::int64_t> toTime() const = 0;
  virtual void setToTime(std::optional<std::int64_t> toTime) = 0;
  virtual std::optional<std::int64_t> displayTimeText() const = 0;
  virtual void setDisplayTimeText(std::optional<std::int64_t> displayTimeText) = 0;
  virtual std::string displayText() const = 0;
  // `displayText` without U+0020, lower-cased and composed: what a search
  // looks in.
  virtual const std::string& searchText() const = 0;
};

}  // namespace orvu
