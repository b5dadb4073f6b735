#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvu {

// Reading HLS tag lines. No state: every member may be called from any
// thread, concurrently. Nothing here compiles a pattern; each operation is
// one linear scan of its text.
class Utils {
 public:
  // Attribute name to value; quoted values keep their double quotes.
  using AttributeList = std::map<std::string, std::string, std::less<>>;

  // The attributes of a tag line once every occurrence of `tag` is removed.
  // An attribute is a name of capital letters and hyphens, "=", then
  // optionally a quoted text without quotes (kept whole, quotes and any "="
  // or "," included) or an unquoted text up to the next comma or quote. The
  // value is everything after the name's "=", so a signed query such as
  // URI="a.m3u8?sig=1" stays whole; NAME= gives the empty text. A later
  // attribute of the same name replaces an earlier one; other text is
  // skipped. Never fails: no attribute gives an empty list.
  static AttributeList parseAttributeList(std::string_view line, std::string_view tag);

  // A relative URI ending in "." `pathExtension` inside `text`: when the first
  // occurrence of the extension closes a quoted value, the text between the
  // nearest quote before it and the extension's end (none when that holds
  // "://"); otherwise the whole text, unless it holds "://" anywhere.
  static std::optional<std::string> relativeUri(std::string_view text,
                                                std::string_view pathExtension);
  // The same, as a view into `text`.
  static std::optional<std::string_view> relativeUriView(std::string_view text,
                                                         std::string_view pathExtension);

  // Calls visit(name, value) for each attribute of `text` in order, by the
  // rule of parseAttributeList (without removing a tag). Views into `text`.
  template <class Visit>
  static void forEachAttribute(std::string_view text, Visit&& visit);

  // The value of the last attribute called `name` in `text`, as
  // forEachAttribute reads it: a view into `text`, quotes included.
  static std::optional<std::string_view> lastAttribute(std::string_view text,
                                                       std::string_view name);

  // Appends `line` with `value` (a view into it, as lastAttribute gives it)
  // replaced by `replacement`, inside the value's quotes when it has them.
  static void appendReplacingValue(std::string& out, std::string_view line, std::string_view value,
                                   std::string_view replacement);

  // A quoted value's text without its quotes; an unquoted value as it is.
  static std::string_view unquoted(std::string_view value);

  // `text` without the white space and line breaks at its ends, as the
  // platform trims them: tab to carriage return, U+0085 and every Unicode
  // space, line and paragraph separator. Bytes that are not UTF-8 stay.
  static std::string_view trimmedWhitespaceAndNewlines(std::string_view text);

 private:
  static constexpr bool isNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || c == '-'; }
};

template <class Visit>
void Utils::forEachAttribute(std::string_view text, Visit&& visit) {
  const std::size_t size = text.size();
  // Past the last double quote a quoted value can never close; remembering
  // that keeps an unclosed quote from being searched to the end twice.
  std::size_t noQuoteFrom = std::string_view::npos;
  std::size_t at = 0;
  while (at < size) {
    if (!isNameCharacter(text[at])) {
      ++at;
      continue;
    }
    std::size_t nameEnd = at;
    while (nameEnd < size && isNameCharacter(text[nameEnd])) ++nameEnd;
    // A run of name characters not followed by "=" holds no attribute at any
    // of its positions.
    if (nameEnd == size || text[nameEnd] != '=') {
      at = nameEnd;
      continue;
    }
    const std::size_t valueStart = nameEnd + 1;
    std::size_t valueEnd = valueStart;
    if (valueStart < size && text[valueStart] == '"') {
      std::size_t close = std::string_view::npos;
      if (valueStart + 1 < noQuoteFrom) close = text.find('"', valueStart + 1);
      if (close == std::string_view::npos) {
        noQuoteFrom = valueStart + 1;
      } else if (close > valueStart + 1) {
        valueEnd = close + 1;
      }
    } else {
      while (valueEnd < size && text[valueEnd] != '"' && text[valueEnd] != ',') ++valueEnd;
    }
    visit(text.substr(at, nameEnd - at), text.substr(valueStart, valueEnd - valueStart));
    at = valueEnd > valueStart ? valueEnd : valueStart;
  }
}

}  // namespace orvu
