/*
 * Steps through a master playlist one line per next() and gives each line its role. At a variant
 * tag it scans ahead for the URI line and remembers where that starts, so the line is recognised
 * when reading gets there.
 */
#include "Platform/AVFoundation/MasterPlaylistLines.hpp"

namespace platform::hls {

MasterPlaylistLines::MasterPlaylistLines(std::string_view text) : text_(text) {
  if (text_.starts_with(byteOrderMark)) text_.remove_prefix(byteOrderMark.size());
}

std::string_view MasterPlaylistLines::leftTrimmed(std::string_view line) {
  while (!line.empty() && isWhiteSpace(line.front())) line.remove_prefix(1);
  return line;
}

std::string_view MasterPlaylistLines::trimmed(std::string_view line) {
  line = leftTrimmed(line);
  while (!line.empty() && isWhiteSpace(line.back())) line.remove_suffix(1);
  return line;
}

std::string_view MasterPlaylistLines::lineAt(std::size_t& at) const {
  std::size_t end = text_.find('\n', at);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view line = text_.substr(at, end - at);
  // Ends one past the size after the last line, which is how callers know to stop: in "a\n" the
  // empty line at 2 leaves 3.
  at = end + 1;
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<std::size_t> MasterPlaylistLines::variantUriStart(std::size_t at) const {
  // Each line is looked at by at most one variant: the scan ends at the next
  // variant tag or at the URI line, so reading stays linear.
  while (at <= text_.size()) {
    const std::size_t start = at;
    const std::string_view line = lineAt(at);
    if (isVariantTag(line)) return std::nullopt;
    if (isUriLine(line)) return start;
  }
  return std::nullopt;
}

std::optional<MasterPlaylistLines::Line> MasterPlaylistLines::next() {
  if (at_ > text_.size()) return std::nullopt;
  const std::size_t start = at_;
  const std::string_view line = lineAt(at_);
  if (uriStart_ == start) {
    uriStart_.reset();
    return Line{line, Role::variantUri};
  }
  if (isVariantTag(line)) {
    // The scan moves a copy of at_, so later calls still give out the comments and tags it passed
    // over.
    uriStart_ = variantUriStart(at_);
    return Line{line, uriStart_ ? Role::variant : Role::lostVariant};
  }
  return Line{line, Role::other};
}

}  // namespace platform::hls
