#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// Appends `item` to a listing, after `separator` unless the listing is empty.
// Appending in place also keeps GCC 12 from a false -Wrestrict that
// `separator + item` raises once inlined.
inline void appendListed(std::string& listing, std::string_view separator, std::string_view item) {
  if (!listing.empty()) listing += separator;
  listing += item;
}

}  // namespace testsupport
