#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvu {

// Finds absolute links in plain text. A link is a scheme (a letter, then
// letters, digits, "+", "." or "-") followed by "://" and every character up
// to the first white space, double or single quote, "<" or ">"; trailing
// ".", ",", ";", ":", "!", "?" and ")" are not part of it. No state: may be
// called from any thread, concurrently. Linear in the text's length.
class URLDetector {
 public:
  // The first link whose path (query and fragment excluded) has the
  // extension `pathExtension`, compared without regard to ASCII case.
  static std::optional<std::string> firstLink(std::string_view text,
                                              std::string_view pathExtension);
};

}  // namespace orvu
