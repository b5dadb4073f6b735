#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform::hls {

// Reads a master playlist line by line under the one rule by which every
// reader of a master (the player, the download package, the library's
// rewrite) pairs a variant with its URI: the URI line is the first line
// after the EXT-X-STREAM-INF tag that, past white space, is neither blank nor
// starts with "#". Comments, tags and blank lines on the way belong to no
// variant; a variant that meets the next variant tag, or the end, first has
// no URI. Lines are split at LF, every CR at a line's end dropped; the text
// after the last LF is a last line, empty when the text ends in LF. Views
// into the text; no state beyond the reading position.
class MasterPlaylistLines {
 public:
  enum class Role {
    variant,      // an EXT-X-STREAM-INF tag whose URI line comes later
    lostVariant,  // an EXT-X-STREAM-INF tag without a URI line
    variantUri,   // the URI line of the variant read last
    other,        // everything else, a URI line that follows no variant included
  };
  struct Line {
    std::string_view text;
    Role role;
  };

  static constexpr std::string_view variantTag = "#EXT-X-STREAM-INF:";
  static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

  // A byte-order mark in front of `text` is no part of its first line.
  explicit MasterPlaylistLines(std::string_view text);

  std::optional<Line> next();

  // Space, tab, LF, CR, vertical tab and form feed.
  static constexpr bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  static std::string_view leftTrimmed(std::string_view line);
  static std::string_view trimmed(std::string_view line);
  static bool isVariantTag(std::string_view line) {
    return leftTrimmed(line).starts_with(variantTag);
  }
  static bool isUriLine(std::string_view line) {
    const std::string_view text = leftTrimmed(line);
    return !text.empty() && text.front() != '#';
  }

 private:
  // The line starting at `at`, which then moves past its LF.
  std::string_view lineAt(std::size_t& at) const;
  // Where the URI line of a variant whose line ended before `at` starts.
  std::optional<std::size_t> variantUriStart(std::size_t at) const;

  std::string_view text_;
  std::size_t at_ = 0;  // past the end once the last line was read
  std::optional<std::size_t> uriStart_;
};

}  // namespace platform::hls
