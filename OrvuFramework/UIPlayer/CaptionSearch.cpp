#include "OrvuFramework/UIPlayer/CaptionSearch.hpp"

#include <algorithm>

#include "OrvuFramework/Core/GraphemeClusters.hpp"
#include "OrvuFramework/UIPlayer/CaptionText.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptionType.hpp"

namespace orvu {

std::string captionSearchQuery(std::string_view typed) {
  const std::u16string text = utf16(typed);
  return lowerCasedComposed(trimmedWhiteSpace(text));
}

std::string captionSearchText(std::string_view displayText) {
  std::u16string text = utf16(displayText);
  std::erase(text, u' ');
  return lowerCasedComposed(text);
}

std::optional<CaptionSearchEntries> matchCaptions(const CaptionSearchEntries& entries,
                                                  std::string_view query,
                                                  const std::optional<std::string>& searchText) {
  if (!searchText) return std::nullopt;
  const std::string trimmed = utf8(trimmedWhiteSpace(utf16(*searchText)));
  if (trimmed.empty()) return entries;
  if (graphemeClusters(trimmed).size() < 2) return std::nullopt;

  std::vector<const SearchableCaptionType*> captions;
  captions.reserve(entries.size());
  for (const auto& entry : entries) {
    const auto* caption = dynamic_cast<const SearchableCaptionType*>(entry.get());
    if (!caption) return CaptionSearchEntries{};
    captions.push_back(caption);
  }
  const std::string needle = lowerCasedComposed(utf16(query));
  CaptionSearchEntries results;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (captions[i]->searchText().find(needle) != std::string::npos) results.push_back(entries[i]);
  }
  return results;
}

}  // namespace orvu
