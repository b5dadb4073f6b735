/*
 * Measures a label's text line by line with the system font and places the resulting box by the
 * node's position.
 */
#include "Platform/SpriteKit/SKLabelNode.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "Platform/UIKit/UIFont.hpp"

namespace platform {

CGRect SKLabelNode::frame() const {
  const CGPoint at = position();
  if (text_.empty()) return CGRect{at, {0, 0}};
  std::vector<std::string_view> lines;
  if (numberOfLines_ == 1) {
    // Line breaks stay in the text here, which is measured as a single line.
    lines.push_back(text_);
  } else {
    std::string_view rest = text_;
    while (true) {
      const auto end = rest.find('\n');
      lines.push_back(rest.substr(0, end));
      // A trailing break adds an empty line: "a\n" gives "a" and "".
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    if (numberOfLines_ > 0 && lines.size() > static_cast<std::size_t>(numberOfLines_)) {
      lines.resize(static_cast<std::size_t>(numberOfLines_));
    }
  }
  const UIFont font = UIFont::systemFont(fontSize_);
  double width = 0;
  for (auto line : lines) width = std::max(width, font.sizeOfText(line).width);
  // Measuring an empty string gives the line height, so blank lines count in full.
  const double height = static_cast<double>(lines.size()) * font.sizeOfText("").height;
  return CGRect{{at.x - width / 2, at.y}, {width, height}};
}

}  // namespace platform
