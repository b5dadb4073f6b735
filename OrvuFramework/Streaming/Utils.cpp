/*
 * Reads the attributes of HLS tag lines, replaces single values and trims text. forEachAttribute
 * in the header is the one reader of attributes: parseAttributeList collects what it visits into a
 * map, while lastAttribute keeps one view. Such a view can go to appendReplacingValue, which finds
 * the value's place in the line from the view's address. Results given as views stay valid only as
 * long as the caller's text.
 */
#include "OrvuFramework/Streaming/Utils.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orvu {
namespace {

bool isWhitespaceOrNewline(UChar32 c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  // U+0085 is a control character by its Unicode category, so the category test below would miss
  // it.
  if (c == 0x85) return true;
  const auto type = u_charType(c);
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

}  // namespace

Utils::AttributeList Utils::parseAttributeList(std::string_view line, std::string_view tag) {
  AttributeList attributes;
  auto store = [&attributes](std::string_view name, std::string_view value) {
    auto found = attributes.find(name);
    if (found == attributes.end()) {
      attributes.emplace(std::string(name), std::string(value));
    } else {
      found->second.assign(value);
    }
  };
  // An empty tag would match at 0 without moving `from`, and the loop below would never end.
  std::size_t hit = tag.empty() ? std::string_view::npos : line.find(tag);
  if (hit == std::string_view::npos) {
    forEachAttribute(line, store);
    return attributes;
  }
  std::string rest;
  rest.reserve(line.size());
  std::size_t from = 0;
  while (hit != std::string_view::npos) {
    rest.append(line.substr(from, hit - from));
    from = hit + tag.size();
    // The search goes on in the original line, so a tag formed by joining the pieces around a
    // removed one stays.
    hit = line.find(tag, from);
  }
  rest.append(line.substr(from));
  // The views visited here point into `rest`; store copies them before it goes out of scope.
  forEachAttribute(rest, store);
  return attributes;
}

std::optional<std::string> Utils::relativeUri(std::string_view text,
                                              std::string_view pathExtension) {
  auto found = relativeUriView(text, pathExtension);
  if (!found) return std::nullopt;
  return std::string(*found);
}

std::optional<std::string_view> Utils::relativeUriView(std::string_view text,
                                                       std::string_view pathExtension) {
  const std::size_t at = text.find(pathExtension);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view before = text.substr(0, at);
  const std::string_view after = text.substr(at + pathExtension.size());
  if (!after.empty() && after.front() == '"') {
    const std::size_t quote = before.rfind('"');
    if (quote == std::string_view::npos) return std::nullopt;
    // For URI="a.m3u8" and the extension m3u8, quote is 4 and at is 7, so the length is 7 + 4 - 4
    // - 1 = 6: a.m3u8.
    const std::string_view candidate =
        text.substr(quote + 1, at + pathExtension.size() - quote - 1);
    if (candidate.find("://") != std::string_view::npos) return std::nullopt;
    return candidate;
  }
  if (text.find("://") != std::string_view::npos) return std::nullopt;
  return text;
}

std::optional<std::string_view> Utils::lastAttribute(std::string_view text, std::string_view name) {
  std::optional<std::string_view> found;
  forEachAttribute(text, [&found, name](std::string_view attribute, std::string_view value) {
    if (attribute == name) found = value;
  });
  return found;
}

void Utils::appendReplacingValue(std::string& out, std::string_view line, std::string_view value,
                                 std::string_view replacement) {
  // `value` must point into `line`; for an equal text held elsewhere the subtraction has no
  // meaning.
  const std::size_t at = static_cast<std::size_t>(value.data() - line.data());
  const std::string_view inner = unquoted(value);
  const std::size_t innerAt = at + static_cast<std::size_t>(inner.data() - value.data());
  out.append(line.substr(0, innerAt)).append(replacement);
  out.append(line.substr(innerAt + inner.size()));
}

std::string_view Utils::unquoted(std::string_view value) {
  // The size check keeps a lone quote from counting as both ends.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string_view Utils::trimmedWhitespaceAndNewlines(std::string_view text) {
  // Decoded through windows of at most four bytes, the longest UTF-8
  // sequence, so the offsets stay within ICU's 32-bit range.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t start = 0;
  while (start < text.size()) {
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - start));
    std::int32_t next = 0;
    UChar32 c;
    U8_NEXT(bytes + start, next, window, c);
    // U8_NEXT gives a negative value for ill-formed bytes, which ends the trimming there.
    if (c < 0 || !isWhitespaceOrNewline(c)) break;
    start += static_cast<std::size_t>(next);
  }
  std::size_t end = text.size();
  while (end > start) {
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, end - start));
    std::int32_t previous = window;
    UChar32 c;
    U8_PREV(bytes + end - window, 0, previous, c);
    if (c < 0 || !isWhitespaceOrNewline(c)) break;
    // U8_PREV moves `previous` back to the character's first byte: for U+3000 in a full window it
    // goes from 4 to 1, so 3 bytes are cut.
    end -= static_cast<std::size_t>(window - previous);
  }
  return text.substr(start, end - start);
}

}  // namespace orvu
