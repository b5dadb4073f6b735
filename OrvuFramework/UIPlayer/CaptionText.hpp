#pragma once

#include <string>
#include <string_view>

namespace orvu {

// Text helpers of the caption search. Invalid UTF-8 becomes U+FFFD, and so
// does a lone surrogate on the way back.
std::u16string utf16(std::string_view text);
std::string utf8(std::u16string_view text);
// Without Unicode white space and line ends at both ends.
std::u16string_view trimmedWhiteSpace(std::u16string_view text);
std::string_view trimmedWhiteSpace(std::string_view text);  // valid UTF-8
// Lower-cased with the root locale's full case mapping, in composed form.
std::string lowerCasedComposed(std::u16string_view text);

}  // namespace orvu
