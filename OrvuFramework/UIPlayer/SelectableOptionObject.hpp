#pragma once

#include <string>

namespace orvu {

// One row of an option sheet. Rows are shared objects held by
// std::shared_ptr, never copied: a sheet flips the mark on the very rows its
// caller keeps in its lists.
// Threading: main queue only; nothing is locked.
class SelectableOptionObject {
 public:
  SelectableOptionObject() = default;
  SelectableOptionObject(const SelectableOptionObject&) = delete;
  SelectableOptionObject& operator=(const SelectableOptionObject&) = delete;
  virtual ~SelectableOptionObject() = default;

  virtual bool isSelected() const = 0;
  virtual void setIsSelected(bool isSelected) = 0;
  // The row title.
  virtual std::string optionTitle() const = 0;
};

}  // namespace orvu
