#pragma once

#include "OrvuFramework/UIPlayer/SearchableCaptionType.hpp"
#include "OrvuFramework/UIPlayer/SelectableSecondaryOptionObject.hpp"

namespace orvu {

// A caption entry that is also a row of the search results.
class PresentableCaptionType : public SelectableSecondaryOptionObject,
                               public SearchableCaptionType {};

}  // namespace orvu
