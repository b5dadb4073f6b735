// Reads arbitrary bytes as a caption file, builds the search entries and runs
// the caption search with a query taken from the input. For small inputs the
// cue blocks, the time stamps of each block and the payload built from them
// must be those of ICU's engine running the caption patterns.
// Input: one length byte, that many query bytes, then the file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.hpp"
#include "OrvuFramework/UIPlayer/CaptionSearch.hpp"
#include "OrvuFramework/UIPlayer/CaptionText.hpp"
#include "OrvuFramework/UIPlayer/CueBlockScanner.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptions.hpp"
#include "OrvuFramework/UIPlayer/Subtitles.hpp"
#include "Platform/Foundation/Utf8.hpp"
#include "tests/uiplayer/CueBlockReference.hpp"

using orvu::CueBlockScanner;
using orvu::Subtitles;

namespace {

constexpr std::size_t kReferenceLimit = 4096;

void checkAgainstReference(const std::string& file, const Subtitles::Payload& payload) {
  const std::u16string text = CueBlockScanner::normalisedLineEnds(orvu::utf16(file));
  const auto numbered = cuereference::matches(cuereference::kNumbered, text);
  const auto optional = cuereference::matches(cuereference::kNumberOptional, text);
  if (!numbered || !optional) return;  // the reference ran out of time
  require(*numbered == CueBlockScanner::numberedBlocks(text));
  require(*optional == CueBlockScanner::numberOptionalBlocks(text));
  if (platform::isValidUtf8(file)) {
    const std::string bytes = CueBlockScanner::normalisedLineEnds(std::string_view(file));
    require(*numbered == cuereference::inUtf16Units(bytes, CueBlockScanner::numberedBlocks(bytes)));
    require(*optional ==
            cuereference::inUtf16Units(bytes, CueBlockScanner::numberOptionalBlocks(bytes)));
  }
  const auto& blocks = optional->size() > numbered->size() ? *optional : *numbered;
  for (const auto& block : blocks) {
    const auto view = std::u16string_view(text).substr(block.begin, block.end - block.begin);
    const auto stamps = cuereference::matches(cuereference::kTimeStamp, view);
    if (stamps) require(*stamps == CueBlockScanner::timeStamps(view, SIZE_MAX));
  }
  require(cuereference::samePayload(Subtitles::payloadFromBlocks(text, blocks), payload));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t queryLength = std::min<std::size_t>(data[0] % 16, size - 1);
  const std::string typed(reinterpret_cast<const char*>(data + 1), queryLength);
  const std::string file(reinterpret_cast<const char*>(data + 1 + queryLength),
                         size - 1 - queryLength);

  const auto payload = Subtitles::parsePayload(file);
  for (const auto& [key, record] : payload) {
    require(!key.empty());
    require(record.from && record.to && record.text);
  }
  if (file.size() <= kReferenceLimit) checkAgainstReference(file, payload);

  const orvu::SearchableCaptions captions{Subtitles(payload)};
  orvu::CaptionSearchEntries entries(captions.captions().begin(), captions.captions().end());
  const auto results = orvu::matchCaptions(entries, orvu::captionSearchQuery(typed), typed);
  if (results) require(results->size() <= entries.size());
  return 0;
}
