/*
 * Splits text with ICU's character break iterator and falls back to single bytes when the text is
 * not valid UTF-8 or ICU reports a failure. The views point into the caller's text and are valid
 * only as long as its storage.
 */
#include "OrvuFramework/Core/GraphemeClusters.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

#include "Platform/Foundation/Utf8.hpp"

namespace orvu {
namespace {

std::vector<std::string_view> bytes(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size(); ++i) out.push_back(text.substr(i, 1));
  return out;
}

}  // namespace

std::vector<std::string_view> graphemeClusters(std::string_view text) {
  if (text.empty()) return {};
  if (!platform::isValidUtf8(text)) return bytes(text);

  UErrorCode status = U_ZERO_ERROR;
  // UTF-8 text walked in place, so the break offsets are byte offsets.
  std::unique_ptr<UText, decltype(&utext_close)> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status),
      &utext_close);
  std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
      ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status), &ubrk_close);
  // ICU calls do nothing once `status` holds a failure, so the one test below covers this call and
  // both opens.
  if (U_SUCCESS(status)) ubrk_setUText(breaks.get(), utext.get(), &status);
  if (U_FAILURE(status)) return bytes(text);

  std::vector<std::string_view> out;
  int32_t start = ubrk_first(breaks.get());
  // Each boundary ends one cluster and starts the next: "e", U+0301 and "x" have boundaries 0, 3
  // and 4, giving views of 3 bytes and 1 byte.
  for (int32_t end = ubrk_next(breaks.get()); end != UBRK_DONE;
       start = end, end = ubrk_next(breaks.get())) {
    out.push_back(
        text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  return out;
}

}  // namespace orvu
