#include "OrvuFramework/Streaming/MainPlaylistRewriter.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "OrvuFramework/Streaming/MediaPlaylistRewriter.hpp"
#include "OrvuFramework/Streaming/PlaylistUriBase.hpp"
#include "OrvuFramework/Streaming/URLDetector.hpp"
#include "OrvuFramework/Streaming/Utils.hpp"
#include "Platform/AVFoundation/MasterPlaylistLines.hpp"

namespace orvu {
namespace {

using platform::hls::MasterPlaylistLines;

constexpr std::string_view variantTag = MasterPlaylistLines::variantTag;
constexpr std::string_view renditionTag = "#EXT-X-MEDIA:";
constexpr std::string_view playlistExtension = "m3u8";

// Master tags other than variants and renditions whose URI attribute names
// something the player fetches.
struct UriTag {
  std::string_view tag;
  std::string_view attribute;
};
constexpr UriTag otherUriTags[] = {
    {"#EXT-X-I-FRAME-STREAM-INF:", "URI"},
    {"#EXT-X-IMAGE-STREAM-INF:", "URI"},
    {"#EXT-X-SESSION-DATA:", "URI"},
    {"#EXT-X-SESSION-KEY:", "URI"},
    {"#EXT-X-CONTENT-STEERING:", "SERVER-URI"},
};

// The diagnostic texts of one kind of URI.
struct UriTexts {
  std::string_view relative;
  std::string_view absolute;
};
constexpr UriTexts variantTexts{"#### CMAF Debug: Inf tag Relative Uri Found ",
                                "#### CMAF Debug: Inf tag Absolute Uri Found "};
constexpr UriTexts activeVariantTexts{
    "#### CMAF Debug: Inf tag Relative Uri Found for Active Quality ",
    "#### CMAF Debug: Inf tag Absolute Uri Found for Active Quality "};
constexpr UriTexts renditionTexts{"#### CMAF Debug: Media Relative Uri Found ",
                                  "#### CMAF Debug: Media Absolute Uri Found "};
constexpr std::string_view renditionUriNotFound = "#### CMAF Debug: Media Uri Not Found!!";

void appendReplacingAll(std::string& out, std::string_view text, std::string_view from,
                        std::string_view to) {
  if (from.empty()) {
    out.append(text);
    return;
  }
  std::size_t copied = 0;
  for (std::size_t hit = text.find(from); hit != std::string_view::npos;
       hit = text.find(from, copied)) {
    out.append(text.substr(copied, hit - copied)).append(to);
    copied = hit + from.size();
  }
  out.append(text.substr(copied));
}

// A signed 64-bit decimal: an optional sign, then digits only.
std::optional<std::int64_t> decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Text for a quoted HLS value: double quotes, CR and LF dropped.
void appendQuotable(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c != '"' && c != '\r' && c != '\n') out.push_back(c);
  }
}

const std::optional<std::string>& firstPresent(const std::optional<std::string>& a,
                                               const std::optional<std::string>& b,
                                               const std::optional<std::string>& c) {
  return a ? a : (b ? b : c);
}

class Rewrite {
 public:
  explicit Rewrite(const PlaylistRewriteInput& input) : input_(input) {}

  // Appends the variant's URI line (neither blank nor starting with "#"),
  // its URI resolved: the line is the URI without the white space around
  // it, whatever its extension. A URI that resolves to nothing (no manifest
  // URL to resolve against) takes its variant's tag with it: the variant is
  // neither written nor kept.
  void appendUriLine(std::string_view uriLine, const UriTexts& texts) {
    const std::string_view line = MasterPlaylistLines::trimmed(uriLine);
    if (auto relative = Utils::relativeUriView(line, playlistExtension)) {
      writeDebugLine(input_.debugLog, texts.relative, *relative);
      const std::string resolved = absolute(*relative);
      if (resolved.empty()) return dropVariantTag();
      beginLine();
      appendReplacingAll(out_, line, *relative, resolved);
    } else if (auto link = URLDetector::firstLink(line, playlistExtension)) {
      writeDebugLine(input_.debugLog, texts.absolute, *link);
      appendLine(line);
    } else if (MediaPlaylistRewriter::isAbsolute(line)) {
      // A playlist not named *.m3u8 (".m3u", upper case, no extension) is the
      // variant's all the same.
      writeDebugLine(input_.debugLog, texts.absolute, line);
      appendLine(line);
    } else {
      writeDebugLine(input_.debugLog, texts.relative, line);
      const std::string resolved = absolute(line);
      if (resolved.empty()) return dropVariantTag();
      appendLine(resolved);
    }
    ++variantsKept_;
  }

  // A rendition keeps its line when it has no URI (captions in the stream,
  // audio in the variant), or when its URI is relative (made absolute in
  // place, inside its quotes if it has them) or absolute. `tag` is the line
  // from its tag on.
  void appendRendition(std::string_view line, std::string_view tag) {
    const auto value = Utils::lastAttribute(tag.substr(renditionTag.size()), "URI");
    if (!value) {
      appendLine(line);
      return;
    }
    const std::string_view uri = Utils::unquoted(*value);
    if (auto relative = Utils::relativeUriView(uri, playlistExtension)) {
      writeDebugLine(input_.debugLog, renditionTexts.relative, *relative);
      beginLine();
      Utils::appendReplacingValue(out_, line, *value, absolute(uri));
    } else if (auto link = URLDetector::firstLink(uri, playlistExtension)) {
      writeDebugLine(input_.debugLog, renditionTexts.absolute, *link);
      appendLine(line);
    } else if (uri.empty() || replacedSubtitles(tag)) {
      writeDebugLine(input_.debugLog, renditionUriNotFound);
    } else if (MediaPlaylistRewriter::isAbsolute(uri)) {
      // A file named directly (a subtitle file without extension, ".ttml"):
      // the player fetches it itself, so it resolves like a playlist.
      writeDebugLine(input_.debugLog, renditionTexts.absolute, uri);
      appendLine(line);
    } else {
      writeDebugLine(input_.debugLog, renditionTexts.relative, uri);
      beginLine();
      Utils::appendReplacingValue(out_, line, *value, absolute(uri));
    }
  }

  // Another tag with a URI: a relative one is made absolute in place; the
  // line always stays.
  void appendResolvingUri(std::string_view line, std::string_view tag, const UriTag& uriTag) {
    const auto value = Utils::lastAttribute(tag.substr(uriTag.tag.size()), uriTag.attribute);
    const std::string_view uri = value ? Utils::unquoted(*value) : std::string_view();
    if (uri.empty() || MediaPlaylistRewriter::isAbsolute(uri)) {
      appendLine(line);
      return;
    }
    beginLine();
    Utils::appendReplacingValue(out_, line, *value, absolute(uri));
  }

  // The variant names the library's subtitle group: in place of a group it
  // already names, else appended (after a trailing comma, without another).
  void nameSubtitleGroup(std::string& variant, std::string_view groupSuffix) {
    if (groupSuffix.empty()) return;
    const std::string_view line = variant;
    // Most variants name no subtitle group: skip the attribute scan then.
    const auto existing = line.find("SUBTITLES=") == std::string_view::npos
                              ? std::nullopt
                              : Utils::lastAttribute(line.substr(variantTag.size()), "SUBTITLES");
    if (existing) {
      const auto at = static_cast<std::size_t>(existing->data() - line.data());
      variant.replace(at, existing->size(), groupSuffix.substr(groupSuffix.find('=') + 1));
    } else if (line.ends_with(',')) {
      variant.append(groupSuffix.substr(1));
    } else {
      variant.append(groupSuffix);
    }
  }

  // The rewritten text; counts the variants read and kept.
  std::string run(std::string_view renditions, std::string_view groupSuffix) {
    std::string_view text = input_.playlist;
    out_.reserve(text.size() + renditions.size() + text.size() / 4);
    text = copyByteOrderMark(out_, text);
    librarySubtitles_ = !groupSuffix.empty();
    MasterPlaylistLines lines(text);
    // None: the variant read last is dropped. True: the active quality's
    // variant. False: kept because no quality is active or the bandwidth is
    // not a number.
    std::optional<bool> keep;
    std::string variant;
    while (auto line = lines.next()) {
      const std::string_view tag = MasterPlaylistLines::leftTrimmed(line->text);
      switch (line->role) {
        case MasterPlaylistLines::Role::lostVariant:
          ++variantsRead_;
          writeDebugLine(input_.debugLog, "#### CMAF Debug: Inf tag Found");
          break;
        case MasterPlaylistLines::Role::variant:
          ++variantsRead_;
          writeDebugLine(input_.debugLog, "#### CMAF Debug: Inf tag Found");
          variant.assign(Utils::trimmedWhitespaceAndNewlines(line->text));
          nameSubtitleGroup(variant, groupSuffix);
          keep = keepVariant(variant);
          if (keep) appendVariantTag(variant);
          break;
        case MasterPlaylistLines::Role::variantUri:
          if (keep) appendUriLine(line->text, *keep ? activeVariantTexts : variantTexts);
          break;
        case MasterPlaylistLines::Role::other:
          if (tag.starts_with(renditionTag)) {
            writeDebugLine(input_.debugLog, "#### CMAF Debug: Media tag Found");
            appendRendition(line->text, tag);
          } else if (const UriTag* uriTag = otherUriTag(tag)) {
            appendResolvingUri(line->text, tag, *uriTag);
          } else {
            appendLine(line->text);
          }
          break;
      }
    }
    out_.push_back('\n');
    out_.append(renditions);
    return std::move(out_);
  }

  std::size_t variantsRead() const { return variantsRead_; }
  std::size_t variantsKept() const { return variantsKept_; }

 private:
  // `relative` resolved against the manifest URL; empty without one.
  std::string absolute(std::string_view relative) {
    if (!input_.manifestUrl) return {};
    if (!base_) base_.emplace(*input_.manifestUrl);
    return base_->resolve(relative);
  }

  static const UriTag* otherUriTag(std::string_view line) {
    if (!line.starts_with("#EXT-X-")) return nullptr;
    for (const UriTag& uriTag : otherUriTags) {
      if (line.starts_with(uriTag.tag)) return &uriTag;
    }
    return nullptr;
  }

  // Subtitles of the server's own, which the library's group replaces while
  // the asset has captions. `tag` is the rendition line from its tag on.
  bool replacedSubtitles(std::string_view tag) const {
    return librarySubtitles_ &&
           Utils::lastAttribute(tag.substr(renditionTag.size()), "TYPE") == "SUBTITLES";
  }

  // None: drop. True: the active quality's variant. False: kept because no
  // quality is active or the bandwidth is not a number.
  std::optional<bool> keepVariant(std::string_view variant) const {
    if (!input_.activeQuality) return false;
    std::optional<std::string_view> average;
    std::optional<std::string_view> bandwidth;
    std::string_view attributes = variant.substr(variantTag.size());
    if (attributes.find(variantTag) != std::string_view::npos) {
      // The tag again inside the line: remove every occurrence first.
      auto list = Utils::parseAttributeList(variant, variantTag);
      auto pick = [&list](std::string_view name) -> std::optional<std::string_view> {
        auto found = list.find(name);
        if (found == list.end()) return std::nullopt;
        return std::string_view(found->second);
      };
      return decide(pick("AVERAGE-BANDWIDTH"), pick("BANDWIDTH"));
    }
    Utils::forEachAttribute(attributes, [&](std::string_view name, std::string_view value) {
      if (name == "AVERAGE-BANDWIDTH") average = value;
      if (name == "BANDWIDTH") bandwidth = value;
    });
    return decide(average, bandwidth);
  }

  std::optional<bool> decide(std::optional<std::string_view> average,
                             std::optional<std::string_view> bandwidth) const {
    const auto value = average ? average : bandwidth;
    const auto number = value ? decimal(*value) : std::nullopt;
    if (!number) return false;
    if (*number >= 0 && static_cast<std::uint64_t>(*number) == input_.activeQuality->bitrate) {
      return true;
    }
    return std::nullopt;
  }

  void beginLine() {
    if (started_) out_.push_back('\n');
    started_ = true;
  }
  // Remembers where the tag went, for dropVariantTag.
  void appendVariantTag(std::string_view variant) {
    variantTagStarted_ = started_;
    variantTagAt_ = out_.size();
    appendLine(variant);
    variantTagEnd_ = out_.size();
  }
  // Takes back the variant tag written last; the lines after it stay, and
  // the first line of the text stays the first.
  void dropVariantTag() {
    out_.erase(variantTagAt_, variantTagEnd_ - variantTagAt_);
    if (variantTagStarted_) return;
    if (out_.size() > variantTagAt_) {
      out_.erase(variantTagAt_, 1);  // the separator of the line after it
    } else {
      started_ = false;
    }
  }
  void appendLine(std::string_view line) {
    beginLine();
    out_.append(line);
  }

  const PlaylistRewriteInput& input_;
  std::string out_;
  bool started_ = false;
  bool librarySubtitles_ = false;
  // The variant tag written last: out_[at, end), and whether a line preceded it.
  std::size_t variantTagAt_ = 0;
  std::size_t variantTagEnd_ = 0;
  bool variantTagStarted_ = false;
  std::optional<PlaylistUriBase> base_;
  std::size_t variantsRead_ = 0;
  std::size_t variantsKept_ = 0;
};

}  // namespace

std::string MainPlaylistRewriter::absoluteManifestUri(const PlaylistRewriteInput& input,
                                                      std::string_view relative) {
  if (!input.manifestUrl) return {};
  return PlaylistUriBase(*input.manifestUrl).resolve(relative);
}

MainPlaylistRewriter::CaptionSelection MainPlaylistRewriter::selectDefaultCaption(
    const PlaylistRewriteInput& input) {
  static const auto* none = new std::vector<std::shared_ptr<ClosedCaption>>;
  const auto& captions = input.captions ? *input.captions : *none;
  const std::size_t count = captions.size();
  CaptionSelection selection(count, false);
  if (!input.isCaptionEnabled) return selection;

  std::optional<std::size_t> firstSelected;
  std::size_t selectedCount = 0;
  for (std::size_t i = 0; i < count; ++i) {
    selection[i] = captions[i] && captions[i]->isSelected();
    if (selection[i]) {
      ++selectedCount;
      if (!firstSelected) firstSelected = i;
    }
  }
  if (selectedCount == 1) return selection;
  if (selectedCount > 1) {
    const ClosedCaption& first = *captions[*firstSelected];
    for (std::size_t i = 0; i < count; ++i) {
      selection[i] = selection[i] && *captions[i] == first;
    }
    return selection;
  }

  // Nothing is selected from here on: selecting sets exactly one flag.
  auto selectFirst = [&](auto matches) {
    for (std::size_t i = 0; i < count; ++i) {
      if (captions[i] && matches(*captions[i])) {
        selection[i] = true;
        return true;
      }
    }
    return false;
  };
  auto withLanguage = [](std::string_view language) {
    return [language](const ClosedCaption& caption) {
      return caption.lang() && *caption.lang() == language;
    };
  };
  if (input.conserveSelectedCaptionLanguage && input.conservedCaptionLanguage) {
    // The empty language is the viewer's "captions off"; it never selects a
    // caption, even one whose language is empty.
    if (input.conservedCaptionLanguage->empty()) return selection;
    if (selectFirst(withLanguage(*input.conservedCaptionLanguage))) return selection;
  }
  if (input.preferredCaptionsLanguage &&
      selectFirst(withLanguage(*input.preferredCaptionsLanguage))) {
    return selection;
  }
  if (selectFirst([](const ClosedCaption& caption) { return caption.isDefault() == true; })) {
    return selection;
  }
  if (input.deviceLanguageCode) {
    const std::string_view code = *input.deviceLanguageCode;
    if (selectFirst(withLanguage(code))) return selection;
    if (selectFirst(withLanguage(code.substr(0, code.find('-'))))) return selection;
  }
  return selection;
}

MainPlaylistRewriter::SubtitleRenditions MainPlaylistRewriter::subtitleRenditions(
    const PlaylistRewriteInput& input) {
  SubtitleRenditions result;
  if (!input.captions || input.captions->empty()) return result;
  result.captionSelection = selectDefaultCaption(input);
  result.groupSuffix.append(",SUBTITLES=\"").append(subtitleGroupId).append("\"");
  const auto& captions = *input.captions;
  for (std::size_t i = 0; i < captions.size(); ++i) {
    if (!captions[i] || !captions[i]->url()) continue;
    const ClosedCaption& caption = *captions[i];
    const std::string& url = *caption.url();
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos) continue;
    const auto& name = firstPresent(caption.captionName(), caption.label(), caption.lang());
    if (!name) continue;
    const auto& language = caption.lang() ? caption.lang() : caption.label();

    std::string& out = result.lines;
    if (!out.empty()) out.push_back('\n');
    out.append("#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"").append(subtitleGroupId);
    out.append("\",NAME=\"");
    appendQuotable(out, *name);
    out.append("\",AUTOSELECT=").append(result.captionSelection[i] ? "YES" : "NO");
    out.append(",URI=\"").append(subtitleScheme);
    appendQuotableUrl(out, std::string_view(url).substr(colon));
    out.append("\",LANGUAGE=\"");
    if (language) appendQuotable(out, *language);
    out.push_back('"');
  }
  return result;
}

MainPlaylistRewriter::Result MainPlaylistRewriter::rewriteMainPlaylist(
    const PlaylistRewriteInput& input) {
  writeDebugLine(input.debugLog, "#### CMAF Debug: Original Manifest is ", input.playlist);
  SubtitleRenditions renditions = subtitleRenditions(input);
  Result result;
  Rewrite rewrite(input);
  result.text = rewrite.run(renditions.lines, renditions.groupSuffix);
  result.variantsRead = rewrite.variantsRead();
  result.variantsKept = rewrite.variantsKept();
  result.captionSelection = std::move(renditions.captionSelection);
  writeDebugLine(input.debugLog, "#### CMAF Debug: Updated Manifest is ", result.text);
  return result;
}

}  // namespace orvu
