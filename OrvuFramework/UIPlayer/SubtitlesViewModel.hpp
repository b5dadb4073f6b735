#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OrvuFramework/Core/ClosedCaption.hpp"
#include "OrvuFramework/Models/Meta.hpp"
#include "OrvuFramework/UIPlayer/AutoCompleterViewControllerDelegate.hpp"
#include "OrvuFramework/UIPlayer/ClosedCaptionOptionType.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptionType.hpp"
#include "OrvuFramework/UIPlayer/SubtitlesViewModelDelegate.hpp"

namespace platform {
class AVMediaSelectionGroup;
class AVPlayerItem;
class UIViewController;
class URL;
}  // namespace platform

namespace orvu {

class AutoCompleterViewController;
class Clipping;
class SelectableOptionsController;

// Everything the player screen does with captions for one player item: the
// caption rows, the selected legible option, the caption analytics events and
// the cues of the selected track for the caption search (downloaded, parsed,
// cached per track and limited to the clip window) and the caption search
// over them, whose pick it turns into a seek.
// Threading: main queue only. Cue files are parsed on the network manager's
// callback queue; the result comes back to the main queue.
class SubtitlesViewModel : public AutoCompleterViewControllerDelegate,
                           public std::enable_shared_from_this<SubtitlesViewModel> {
 public:
  using Entries = std::vector<std::shared_ptr<SearchableCaptionType>>;

  // Makes the rows from the item's legible group and makes the initial
  // caption choice. The item and the delegate are held weakly.
  static std::shared_ptr<SubtitlesViewModel> make(
      const std::shared_ptr<platform::AVPlayerItem>& playerItem,
      std::optional<std::vector<std::shared_ptr<ClosedCaption>>> captions,
      const std::optional<Meta_PlayerConfigOptions>& playerConfig,
      std::weak_ptr<SubtitlesViewModelDelegate> delegate, std::shared_ptr<Clipping> clipping);
  SubtitlesViewModel(const SubtitlesViewModel&) = delete;
  SubtitlesViewModel& operator=(const SubtitlesViewModel&) = delete;

  bool isCaptionsEnabled() const { return isCaptionsEnabled_; }
  bool isCaptionSearchEnabled() const { return isCaptionSearchEnabled_; }
  bool allowCaptionSearch() const { return allowCaptionSearch_; }
  std::shared_ptr<platform::AVPlayerItem> mediaPlayerItem() const {
    return mediaPlayerItem_.lock();
  }
  std::weak_ptr<SubtitlesViewModelDelegate> delegate() const { return delegate_; }
  const std::unordered_map<ClosedCaption, Entries>& parsedCaptions() const {
    return parsedCaptions_;
  }
  const std::optional<std::vector<std::shared_ptr<ClosedCaption>>>& captions() const {
    return captions_;
  }
  const std::vector<std::shared_ptr<ClosedCaptionOptionType>>& availableCaptions() const {
    return availableCaptions_;
  }
  const std::optional<Entries>& currentSelectedSearchableCaptions() const {
    return currentSelectedSearchableCaptions_;
  }
  const std::optional<Entries>& currentSelectedClippedSearchableCaptions() const {
    return currentSelectedClippedSearchableCaptions_;
  }
  const std::shared_ptr<Clipping>& clippings() const { return clippings_; }

  // `caption` none: captions off, in any item with a legible group. A caption
  // applies only in this controller's item and when a row matches it: its
  // title and language code. Whether the choice was applied.
  bool selectCaption(const std::shared_ptr<ClosedCaption>& caption,
                     const std::shared_ptr<platform::AVPlayerItem>& playerItem, bool isEnabling);

  // Re-applies the first track marked selected, else keeps the item's
  // preferred legible option, else switches captions off.
  void applyInitialCaption(const std::shared_ptr<platform::AVPlayerItem>& playerItem,
                           const std::shared_ptr<platform::AVMediaSelectionGroup>& legibleGroup);

  // Forgets the current cues and loads those of the track that `row` stands for.
  void loadSearchableCaptions(const std::shared_ptr<ClosedCaptionOptionType>& row);
  // From the cache, or downloaded into the caches directory under the URL's
  // last path component. A name that is not one safe file-name component
  // loads nothing.
  void loadCaptionCues(const std::shared_ptr<ClosedCaption>& track);
  // Reads the file as UTF-8 on the calling thread; a file that cannot be read
  // prints one line and never completes.
  static void parseCaptionFile(const platform::URL& at,
                               const std::function<void(Entries)>& completion);
  // Caches the entries of `track`; they become the current ones only when
  // `track` is the one whose cues were asked for last.
  void installSearchableCaptions(Entries entries, const std::shared_ptr<ClosedCaption>& track);
  void updateClippedCaptions();

  // The caption sheet over availableCaptions, presented from `from`, only
  // for this controller's item when it has rows and a legible group. A pick
  // applies the row (the selected option, the event, the tracks' marks for
  // the next item, the cues, the delegate) and closes the sheet 0.2 s later,
  // then runs `completion`; once this controller is gone a pick only selects
  // the option and sends the event.
  void presentCaptionOptions(const std::shared_ptr<platform::AVPlayerItem>& item,
                             const std::shared_ptr<platform::UIViewController>& from,
                             std::function<void()> completion);
  // The caption search over the current cues (while a clip is active, those
  // ending inside its window, timed from its start), presented from `from`
  // with this controller as its delegate; `onDismissed` runs once it is
  // gone. Without current cues only the delegate hears that the search
  // cannot be used now.
  void presentCaptionSearch(const std::shared_ptr<platform::UIViewController>& from,
                            std::function<void()> onDismissed);
  // The picked cue: the delegate seeks to its start.
  void didSelectSearchResult(const std::shared_ptr<SearchableCaptionType>& result) override;

  // The clip window in whole seconds (0 for a missing time); none for a clip
  // whose times are not finite, do not fit 64 bits or end before they start.
  static std::optional<std::pair<std::int64_t, std::int64_t>> clipWindow(const Clipping* clip);

 private:
  SubtitlesViewModel() = default;
  void setUp(const std::shared_ptr<platform::AVPlayerItem>& playerItem,
             const std::optional<Meta_PlayerConfigOptions>& playerConfig);
  void updateSearchButton(bool isAllowed, bool isEnabled) const;
  void showEntries(const Entries& entries);
  bool isClipActive() const;

  bool isCaptionsEnabled_ = false;
  bool isCaptionSearchEnabled_ = false;
  bool allowCaptionSearch_ = false;
  std::weak_ptr<platform::AVPlayerItem> mediaPlayerItem_;
  std::weak_ptr<SubtitlesViewModelDelegate> delegate_;
  std::unordered_map<ClosedCaption, Entries> parsedCaptions_;
  std::optional<std::vector<std::shared_ptr<ClosedCaption>>> captions_;
  std::vector<std::shared_ptr<ClosedCaptionOptionType>> availableCaptions_;
  std::optional<Entries> currentSelectedSearchableCaptions_;
  std::optional<Entries> currentSelectedClippedSearchableCaptions_;
  std::shared_ptr<Clipping> clippings_;
  // The track whose cues were asked for last; none after a choice that loads
  // nothing. Only its download becomes the current list.
  std::shared_ptr<ClosedCaption> wantedTrack_;
};

}  // namespace orvu
