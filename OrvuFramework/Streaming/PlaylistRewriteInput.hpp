#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/Core/ClosedCaption.hpp"

namespace orvu {

// What the playlist rewriting reads of a resource loader and its asset, taken
// by the caller under the locks that guard them. The rewriting only reads it;
// what must change on the asset comes back in the rewrite's result.
struct PlaylistRewriteInput {
  // Receives each diagnostic line; empty: the lines are not even built.
  using DebugLog = std::function<void(std::string_view)>;

  struct ActiveQuality {
    std::string url;
    std::uint64_t bitrate = 0;
  };

  // The asset's HTTPS manifest URL; relative URIs resolve against it.
  std::optional<std::string> manifestUrl;
  // The playlist text; must outlive the call.
  std::string_view playlist;
  // The one variant to keep; none keeps every variant.
  std::optional<ActiveQuality> activeQuality;
  // The asset's captions; only their `isSelected` flags are read.
  std::optional<std::vector<std::shared_ptr<ClosedCaption>>> captions;
  bool isCaptionEnabled = false;
  // The player configuration's conserveSelectedCaptionLanguage.
  bool conserveSelectedCaptionLanguage = false;
  // The viewer's last caption language; the empty text means captions off.
  std::optional<std::string> conservedCaptionLanguage;
  std::optional<std::string> preferredCaptionsLanguage;
  // The device locale's language code, e.g. "en".
  std::optional<std::string> deviceLanguageCode;
  // The asset's duration in seconds.
  std::optional<double> duration;
  DebugLog debugLog;
};

// Writes head + tail to the debug sink; builds nothing when there is none.
inline void writeDebugLine(const PlaylistRewriteInput::DebugLog& sink, std::string_view head,
                           std::string_view tail = {}) {
  if (!sink) return;
  std::string line;
  line.reserve(head.size() + tail.size());
  line.append(head).append(tail);
  sink(line);
}

// Appends a URL for a quoted HLS value: double quotes, CR and LF
// percent-encoded, so it stays one quotable line.
inline void appendQuotableUrl(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '"') {
      out.append("%22");
    } else if (c == '\r') {
      out.append("%0D");
    } else if (c == '\n') {
      out.append("%0A");
    } else {
      out.push_back(c);
    }
  }
}

// A UTF-8 byte-order mark opening a playlist is not part of its first line:
// copied to `out`, and the text after it returned.
inline std::string_view copyByteOrderMark(std::string& out, std::string_view text) {
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  if (!text.starts_with(byteOrderMark)) return text;
  out.append(byteOrderMark);
  return text.substr(byteOrderMark.size());
}

}  // namespace orvu
