#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvu {

// Finds cue blocks and time stamps in one forward pass each (no
// backtracking), so hostile input such as long digit runs stays linear. A
// block is: digits (optional in the number-optional form) and LF, a start of
// digits, ":", "," or ".", white space, "-->", white space, an end of the
// same characters directly followed by LF, then text up to a run of two LF or
// the end of the text (also just before a final line end). Digits are any
// Unicode decimal digits, white space is any Unicode white space.
// Each function takes UTF-16 text (ranges in UTF-16 units) or valid UTF-8
// text (ranges in bytes); both give the same blocks.
class CueBlockScanner {
 public:
  struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Range&) const = default;
  };

  // LF CR LF to LF LF, then LF LF LF to LF LF, then CR LF to LF; each a single
  // left-to-right pass.
  static std::u16string normalisedLineEnds(std::u16string_view text);
  static std::string normalisedLineEnds(std::string_view text);
  // Whether normalisedLineEnds leaves `text` as it is.
  static bool hasNormalisedLineEnds(std::string_view text);
  struct Blocks {
    std::vector<Range> numbered;
    std::vector<Range> numberOptional;
  };
  // Both forms in one pass; each as the two functions below give it.
  static Blocks blocksOfBothForms(std::u16string_view text);
  static Blocks blocksOfBothForms(std::string_view text);
  static std::vector<Range> numberedBlocks(std::u16string_view text);
  static std::vector<Range> numberedBlocks(std::string_view text);
  static std::vector<Range> numberOptionalBlocks(std::u16string_view text);
  static std::vector<Range> numberOptionalBlocks(std::string_view text);
  // Non-overlapping stamps h:m:s then "," or "." then 1 to 3 digits (one or
  // two digits for each of h, m, s), at most `limit` of them.
  static std::vector<Range> timeStamps(std::u16string_view block, std::size_t limit);
  static std::vector<Range> timeStamps(std::string_view block, std::size_t limit);
  // The same without a heap: fills `out` with up to `limit` stamps and
  // returns how many.
  static std::size_t timeStamps(std::u16string_view block, Range* out, std::size_t limit);
  static std::size_t timeStamps(std::string_view block, Range* out, std::size_t limit);
};

}  // namespace orvu
