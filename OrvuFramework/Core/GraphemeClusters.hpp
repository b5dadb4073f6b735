#pragma once

#include <string_view>
#include <vector>

namespace orvu {

// The user-perceived characters of UTF-8 `text`, in order, as views into it
// ("e" with a combining accent, or a flag, is one). Text that is not valid
// UTF-8 is split one byte at a time. Safe on any thread.
std::vector<std::string_view> graphemeClusters(std::string_view text);

}  // namespace orvu
