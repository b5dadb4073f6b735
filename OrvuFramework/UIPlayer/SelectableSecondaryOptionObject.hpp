#pragma once

#include "OrvuFramework/UIPlayer/SelectableOptionObject.hpp"

namespace orvu {

// A row that also shows a time beside its title.
class SelectableSecondaryOptionObject : public SelectableOptionObject {
 public:
  // Seconds.
  virtual double secondaryTime() const = 0;
};

}  // namespace orvu
