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

// The same into `results`: false, and `results` as it was, when the list
// shown stays; otherwise true, with the results written over the rows of
// `results` in its own storage. A list with room for every entry (the rows
// shown at first) never allocates, so a search touches no fresh memory.
bool matchCaptions(const CaptionSearchEntries& entries, std::string_view query,
                   const std::optional<std::string>& searchText, CaptionSearchEntries& results);

// Loads the text library's data that a search uses (character breaks, case
// mapping, composition), once per process; the first search would otherwise
// load it. Call it on a worker before the first search.
void prepareCaptionSearch();

}  // namespace orvu
