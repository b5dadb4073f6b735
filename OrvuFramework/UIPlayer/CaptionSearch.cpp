/*
 * Finds the caption cues that contain a typed text, by plain substring search over normalised
 * strings. captionSearchQuery and captionSearchText bring query and cue to the same lower-cased,
 * composed form, so a byte-wise find is enough. matchCaptions first looks at the text in the
 * search field to choose between leaving the list alone, giving every entry and filtering, and
 * only then scans the cues with the query. Nothing is kept between calls except the once-only flag
 * of the warm-up.
 */
#include "OrvuFramework/UIPlayer/CaptionSearch.hpp"

#include <algorithm>
#include <typeinfo>

#include "OrvuFramework/Core/GraphemeClusters.hpp"
#include "OrvuFramework/UIPlayer/CaptionText.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptionType.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptions.hpp"

namespace orvu {

std::string captionSearchQuery(std::string_view typed) {
  const std::u16string text = utf16(typed);
  return lowerCasedComposed(trimmedWhiteSpace(text));
}

std::string captionSearchText(std::string_view displayText) {
  // ASCII is already composed and lower-cases to ASCII: no ICU needed.
  if (std::all_of(displayText.begin(), displayText.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // "Hi There" becomes "hithere".
    std::string out;
    out.reserve(displayText.size());
    for (const char c : displayText) {
      if (c != ' ') out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
  }
  std::u16string text = utf16(displayText);
  // Only U+0020 goes; a tab or a no-break space stays. Removing it before composing matters: a
  // combining mark that stood after a space can then join the letter before it, and the result is
  // still composed.
  std::erase(text, u' ');
  return lowerCasedComposed(text);
}

namespace {

// The entry as a caption, or null. The library's own entries are told by
// their exact type, which is much cheaper than a cross cast.
const SearchableCaptionType* asCaption(const SelectableOptionObject& entry) {
  if (typeid(entry) == typeid(SearchableCaptions::SearchableCaption))
    return static_cast<const SearchableCaptions::SearchableCaption*>(&entry);
  return dynamic_cast<const SearchableCaptionType*>(&entry);
}

// The reference belongs to the caption and is valid only as long as it.
const std::string& searchTextOf(const SearchableCaptionType& caption) {
  if (typeid(caption) == typeid(SearchableCaptions::SearchableCaption))  // no virtual call
    return static_cast<const SearchableCaptions::SearchableCaption&>(caption).searchText();
  return caption.searchText();
}

}  // namespace

bool matchCaptions(const CaptionSearchEntries& entries, std::string_view query,
                   const std::optional<std::string>& searchText, CaptionSearchEntries& results) {
  // No text is not the same as an empty text: the first keeps the list shown, the second gives
  // every entry.
  if (!searchText) return false;
  // Without the second list, clear() below would empty the entries before the loop reads them. The
  // inner call gets a different object, so it recurses once at most.
  if (&results == &entries) {  // the entries are read while the results are written
    CaptionSearchEntries out;
    if (!matchCaptions(entries, query, searchText, out)) return false;
    results = std::move(out);
    return true;
  }
  const std::string trimmed = utf8(trimmedWhiteSpace(utf16(*searchText)));
  if (trimmed.empty()) {
    results = entries;
    return true;
  }
  // Counted in grapheme clusters, not bytes: "e" followed by U+0301 is one character and leaves
  // the list as it is, while "ab" is two and searches.
  if (graphemeClusters(trimmed).size() < 2) return false;

  // Normalising again lets a raw query work as well as a prepared one. An empty needle is found in
  // every caption.
  const std::string needle = lowerCasedComposed(utf16(query));
  results.clear();
  for (const auto& entry : entries) {
    const auto* caption = entry ? asCaption(*entry) : nullptr;
    // One null or foreign entry drops the matches gathered so far. The answer is still true, so
    // the caller shows an empty list rather than keeping the old one.
    if (!caption) {
      results.clear();
      return true;
    }
    if (searchTextOf(*caption).find(needle) != std::string::npos) results.push_back(entry);
  }
  return true;
}

std::optional<CaptionSearchEntries> matchCaptions(const CaptionSearchEntries& entries,
                                                  std::string_view query,
                                                  const std::optional<std::string>& searchText) {
  CaptionSearchEntries results;
  if (!matchCaptions(entries, query, searchText, results)) return std::nullopt;
  return results;
}

void prepareCaptionSearch() {
  // The initialiser of a local static runs once; a second thread calling meanwhile waits until it
  // is done.
  static const bool prepared = [] {
    // Beyond ASCII, so that every step of a search reaches the text library.
    const std::string typed = "\u00dcber";
    const CaptionSearchEntries none;
    CaptionSearchEntries results;
    // "Über" has four characters, so the call gets past the early exits to the lower-casing, even
    // with no entries to scan.
    matchCaptions(none, captionSearchQuery(typed), typed, results);
    captionSearchText(typed);
    return true;
  }();
  (void)prepared;
}

}  // namespace orvu
