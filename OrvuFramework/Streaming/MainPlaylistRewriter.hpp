#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "OrvuFramework/Streaming/PlaylistRewriteInput.hpp"

namespace orvu {

// Rewrites a master playlist for the player: only the active quality's
// variant when there is one, relative URIs (variants, renditions, I-frame and
// image variants, session data and keys, steering) made absolute against the
// manifest URL, and one subtitle rendition per caption under the
// "lumenoSubtitle" scheme, the group every variant then names. No state: may be called from any
// thread, concurrently; the debug log is called on the calling thread. The caption choice is
// returned, not applied: the caller stores it in the captions.
class MainPlaylistRewriter {
 public:
  // Each caption's isSelected after the choice, in list order.
  using CaptionSelection = std::vector<bool>;

  struct Result {
    std::string text;
    CaptionSelection captionSelection;
    // The variant tags of the master, and those written with their URI
    // line (a variant whose URI resolves to nothing is not written): none
    // kept of some read leaves the player nothing to play.
    std::size_t variantsRead = 0;
    std::size_t variantsKept = 0;
  };

  struct SubtitleRenditions {
    // The rendition lines joined with LF, no LF after the last.
    std::string lines;
    // Appended to every variant line while the asset has captions.
    std::string groupSuffix;
    CaptionSelection captionSelection;
  };

  static constexpr std::string_view subtitleGroupId = "custom-sub-group";
  static constexpr std::string_view subtitleScheme = "lumenoSubtitle";

  // Lines are read without trailing CRs; the result ends its lines with LF.
  // A leading byte-order mark stays in front of the first line. A variant's
  // URI line is paired with it by the rule of platform::hls::MasterPlaylistLines
  // and written as the URI alone, without the white space around it.
  static Result rewriteMainPlaylist(const PlaylistRewriteInput& input);

  // The caption renditions and group suffix, after choosing the caption
  // selected first. Names, languages and URLs are written so they cannot
  // break the line: double quotes, CR and LF are dropped (percent-encoded in
  // the URI). A caption without url, without ":" in it, or without any of
  // captionName, label and lang gets no rendition.
  static SubtitleRenditions subtitleRenditions(const PlaylistRewriteInput& input);

  // The caption the player selects first: kept when one is already
  // selected, else by conserved language, preferred language, default flag
  // and device language, in that order. Comparisons are exact.
  static CaptionSelection selectDefaultCaption(const PlaylistRewriteInput& input);

  // `relative` resolved against the manifest URL; empty without one.
  static std::string absoluteManifestUri(const PlaylistRewriteInput& input,
                                         std::string_view relative);
};

}  // namespace orvu
