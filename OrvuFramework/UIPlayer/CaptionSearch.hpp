#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/UIPlayer/SelectableOptionObject.hpp"

namespace orvu {

// The caption search's matching, without the screen: pure functions, safe on
// any thread for entries no other thread changes.
using CaptionSearchEntries = std::vector<std::shared_ptr<SelectableOptionObject>>;

// What a typed text searches for: trimmed of Unicode white space and line
// ends, lower-cased, composed.
std::string captionSearchQuery(std::string_view typed);

// What a cue text is searched in: without U+0020, lower-cased, composed.
std::string captionSearchText(std::string_view displayText);

// The results for `query` while the search field holds `searchText` (none: no
// text), or none when the list shown stays as it is (one character). An empty
// field gives every entry; a list with an entry that is not a caption gives
// no results.
std::optional<CaptionSearchEntries> matchCaptions(const CaptionSearchEntries& entries,
                                                  std::string_view query,
                                                  const std::optional<std::string>& searchText);

}  // namespace orvu
