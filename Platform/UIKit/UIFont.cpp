#include "Platform/UIKit/UIFont.hpp"

#include <algorithm>

namespace platform {

CGSize UIFont::sizeOfText(std::string_view text) const {
  // A scalar starts at every byte that is not a UTF-8 continuation byte.
  auto scalars = std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  return CGSize{static_cast<double>(scalars) * 0.6 * pointSize_, 1.2 * pointSize_};
}

}  // namespace platform
