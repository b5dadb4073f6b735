/*
 * Builds the caption rows of a player item, applies the first choice and feeds the caption search
 * with the cues of the chosen track. A choice, made at start, through selectCaption or in the
 * options sheet, selects a media option on the item; a matched row then leads through
 * loadSearchableCaptions to loadCaptionCues. That takes the cues from the cache or downloads and
 * parses them, and showEntries publishes them and turns the search button on. wantedTrack_ ties a
 * running download to the latest choice, so a late one is cached without being shown. The search
 * screen is built from the published cues, cut to the clip when one is active.
 */
#include "OrvuFramework/UIPlayer/SubtitlesViewModel.hpp"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Core/Clipping.hpp"
#include "OrvuFramework/Core/ErrorText.hpp"
#include "OrvuFramework/Core/LogOutput.hpp"
#include "OrvuFramework/Core/NetworkManager.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/Core/WholeSeconds.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "OrvuFramework/UIPlayer/AutoCompleterViewController.hpp"
#include "OrvuFramework/UIPlayer/CaptionSearch.hpp"
#include "OrvuFramework/UIPlayer/SearchableCaptions.hpp"
#include "OrvuFramework/UIPlayer/SelectableOptionsController.hpp"
#include "OrvuFramework/UIPlayer/Subtitles.hpp"
#include "OrvuFramework/UIPlayer/Utils/LibraryBundle.hpp"
#include "OrvuFramework/UIPlayer/Utils/UIViewControllerExtension.hpp"
#include "Platform/AVFoundation/AVMediaCharacteristic.hpp"
#include "Platform/AVFoundation/AVMediaSelectionGroup.hpp"
#include "Platform/AVFoundation/AVPlayerItem.hpp"
#include "Platform/AVFoundation/AVURLAsset.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/UIKit/UIColor.hpp"
#include "Platform/UIKit/UISearchBar.hpp"
#include "Platform/UIKit/UITableView.hpp"
#include "Platform/UIKit/UIView.hpp"

namespace orvu {
namespace {

using Row = std::shared_ptr<ClosedCaptionOptionType>;

// Null when the item has no asset or the asset has no legible group; callers then leave the
// selection alone.
std::shared_ptr<platform::AVMediaSelectionGroup> legibleGroupOf(
    const platform::AVPlayerItem& item) {
  const auto& asset = item.asset();
  return asset ? asset->mediaSelectionGroup(platform::AVMediaCharacteristic::legible) : nullptr;
}

// Asks for the asset's preferred selection, not for what the item currently has selected.
std::shared_ptr<platform::AVMediaSelectionOption> preferredOption(
    const platform::AVPlayerItem& item,
    const std::shared_ptr<platform::AVMediaSelectionGroup>& group) {
  const auto& asset = item.asset();
  return asset ? asset->preferredMediaSelection().selectedMediaOption(group) : nullptr;
}

// What the caption events name a row by.
nlohmann::json captionPayload(const ClosedCaptionOptionType& row) {
  return nlohmann::json{{"caption", row.identifier().value_or(row.languageCode())}};
}

void track(TallyoPlayerEvent event, const std::optional<nlohmann::json>& payload = std::nullopt) {
  TallyoTrackingManager::shared()->trackEvent(event, payload);
}

// Clears every mark, then marks `row` (when there is one).
void markOnly(const std::vector<Row>& rows, const Row& row) {
  // Clearing comes first, so `row` ends up marked even though it is usually one of `rows`.
  for (const auto& each : rows) each->setIsSelected(false);
  if (row) row->setIsSelected(true);
}

}  // namespace

std::shared_ptr<SubtitlesViewModel> SubtitlesViewModel::make(
    const std::shared_ptr<platform::AVPlayerItem>& playerItem,
    std::optional<std::vector<std::shared_ptr<ClosedCaption>>> captions,
    const std::optional<Meta_PlayerConfigOptions>& playerConfig,
    std::weak_ptr<SubtitlesViewModelDelegate> delegate, std::shared_ptr<Clipping> clipping) {
  std::shared_ptr<SubtitlesViewModel> model(new SubtitlesViewModel());
  model->mediaPlayerItem_ = playerItem;
  model->delegate_ = std::move(delegate);
  model->clippings_ = std::move(clipping);
  model->captions_ = std::move(captions);
  // Runs after the fields are filled, because it reads the captions and may reach selectCaption,
  // which compares the item, and the delegate. It also needs the shared pointer to exist already:
  // loadCaptionCues calls weak_from_this().
  model->setUp(playerItem, playerConfig);
  return model;
}

void SubtitlesViewModel::setUp(const std::shared_ptr<platform::AVPlayerItem>& playerItem,
                               const std::optional<Meta_PlayerConfigOptions>& playerConfig) {
  const auto& asset = playerItem ? playerItem->asset() : nullptr;
  if (!asset) return;
  auto characteristics = asset->availableMediaCharacteristicsWithMediaSelectionOptions();
  bool listed = std::find(characteristics.begin(), characteristics.end(),
                          platform::AVMediaCharacteristic::legible) != characteristics.end();
  auto group = listed ? legibleGroupOf(*playerItem) : nullptr;
  // Without a legible group there are no rows, and the item's selection is not touched.
  if (!group) return;

  auto preferred = preferredOption(*playerItem, group);
  std::vector<Row> rows;
  for (const auto& option : group->options()) {
    auto row = ClosedCaptionOptionType::make(option);
    if (!row) continue;
    row->setIsSelected(option == preferred);
    rows.push_back(std::move(row));
  }
  // Stable, so options of the same language keep the order the group lists them in.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a->languageCode() < b->languageCode();
  });

  // A missing config allows the captions control, but the search below needs a config that enables
  // it.
  isCaptionsEnabled_ = !rows.empty() && (!playerConfig || (*playerConfig)->showCaptionsControl);
  isCaptionSearchEnabled_ =
      captions_ && !captions_->empty() && playerConfig && (*playerConfig)->enableCaptionSearch;
  availableCaptions_ = std::move(rows);
  if (isCaptionsEnabled_) {
    // One "Off" row serves every controller: the mark of the last video's
    // sheet goes.
    auto off = ClosedCaptionOptionType::off();
    off->setIsSelected(false);
    // Added after the sort so that it is last: applyInitialCaption and selectCaption take back()
    // as the row for no captions.
    availableCaptions_.push_back(std::move(off));
    applyInitialCaption(playerItem, group);
  } else {
    // Without a captions control the choice is handed back to the platform's automatic selection.
    playerItem->selectMediaOptionAutomatically(group);
  }
}

void SubtitlesViewModel::applyInitialCaption(
    const std::shared_ptr<platform::AVPlayerItem>& playerItem,
    const std::shared_ptr<platform::AVMediaSelectionGroup>& legibleGroup) {
  if (!playerItem) return;
  // The first caption marked as selected is the one that counts. If it matches no row, the marked
  // ones after it are not tried and the asset's preference decides.
  if (captions_) {
    for (const auto& caption : *captions_) {
      if (!caption || !caption->isSelected()) continue;
      if (selectCaption(caption, playerItem, true)) return;
      break;
    }
  }
  // setUp has marked this option's row already, so the item is all that needs setting.
  if (auto preferred = preferredOption(*playerItem, legibleGroup)) {
    playerItem->select(preferred, legibleGroup);
    track(TallyoPlayerEvent::captionVisibilityTrue);
    return;
  }
  // Nothing was asked for and nothing is preferred: selecting null in the group shows no captions,
  // and the last row is marked to match.
  playerItem->select(nullptr, legibleGroup);
  Row last = availableCaptions_.empty() ? nullptr : availableCaptions_.back();
  if (last) last->setIsSelected(true);
  updateSearchButton(true, false);
  if (auto delegate = delegate_.lock())
    delegate->notifyCaptionChange(last ? last : ClosedCaptionOptionType::off());
  track(TallyoPlayerEvent::captionVisibilityFalse);
}

// A null `caption` turns captions off. Returns false, with item and marks unchanged, when the item
// is not this model's own, no row matches or there is no legible group; applyInitialCaption relies
// on that to fall back. `isEnabling` affects nothing but the event that is sent.
bool SubtitlesViewModel::selectCaption(const std::shared_ptr<ClosedCaption>& caption,
                                       const std::shared_ptr<platform::AVPlayerItem>& playerItem,
                                       bool isEnabling) {
  if (!caption) {
    auto group = playerItem ? legibleGroupOf(*playerItem) : nullptr;
    if (!group) return false;
    playerItem->select(nullptr, group);
    markOnly(availableCaptions_, availableCaptions_.empty() ? nullptr : availableCaptions_.back());
    track(TallyoPlayerEvent::captionVisibilityFalse);
    return true;
  }

  auto own = mediaPlayerItem_.lock();
  if (!own || own != playerItem) return false;
  Row row;
  for (const auto& each : availableCaptions_) {
    // Title and language must both match, so a caption without a language matches no row.
    if (each->title() == caption->captionName() && caption->lang() &&
        each->languageCode() == *caption->lang()) {
      row = each;
      break;
    }
  }
  if (!row) return false;
  auto group = legibleGroupOf(*playerItem);
  if (!group) return false;
  // A row without a media option passes null, which turns captions off in the group.
  playerItem->select(row->legibleMediaOption(), group);
  markOnly(availableCaptions_, row);
  loadSearchableCaptions(row);
  if (row->legibleMediaOption()) {
    track(isEnabling ? TallyoPlayerEvent::captionVisibilityTrue
                     : TallyoPlayerEvent::captionLanguageChange,
          captionPayload(*row));
  } else {
    track(TallyoPlayerEvent::captionVisibilityFalse);
  }
  return true;
}

void SubtitlesViewModel::loadSearchableCaptions(
    const std::shared_ptr<ClosedCaptionOptionType>& row) {
  // Everything from the previous track goes before the new one is looked up, so its cues cannot be
  // searched under the new choice. Resetting wantedTrack_ also keeps a download still running from
  // being shown.
  allowCaptionSearch_ = false;
  updateSearchButton(false, false);
  currentSelectedSearchableCaptions_.reset();
  currentSelectedClippedSearchableCaptions_.reset();
  wantedTrack_.reset();
  if (!isCaptionSearchEnabled_ || !captions_ || !row) return;

  // For a language row, a value absent on both sides is no match: it would
  // search another track's cues. The off row keeps the first unnamed track.
  const bool offRow = !row->legibleMediaOption();
  // Two empty optionals compare equal, so without the second condition a language row lacking a
  // title would match the first track lacking a label.
  const auto same = [offRow](const std::optional<std::string>& a,
                             const std::optional<std::string>& b) {
    return a == b && (a || offRow);
  };
  // First pass, by name against the row's identifier. A match without a URL has nothing to load,
  // so it ends this pass and leaves the choice to the next one.
  for (const auto& track : *captions_) {
    if (!track || !same(track->captionName(), row->identifier())) continue;
    if (track->url()) return loadCaptionCues(track);
    break;
  }
  // Second pass, by label or language. The first match ends the search for a track, with or
  // without a URL.
  for (const auto& track : *captions_) {
    if (!track) continue;
    const auto& label = track->label();
    bool matches = (label && *label == row->languageName()) || same(label, row->title()) ||
                   (track->lang() && *track->lang() == row->languageCode());
    if (!matches) continue;
    if (track->url()) loadCaptionCues(track);
    return;
  }
}

void SubtitlesViewModel::loadCaptionCues(const std::shared_ptr<ClosedCaption>& track) {
  if (!track || !track->url()) return;
  auto cached = parsedCaptions_.find(*track);
  if (cached != parsedCaptions_.end()) {
    // With an empty cached list, the search stays off as loadSearchableCaptions left it.
    if (cached->second.empty()) return;
    showEntries(cached->second);
    return;
  }
  auto remote = platform::URL::string(*track->url());
  if (!remote) return;
  // The name comes from a server and names a file that gets replaced.
  auto name = remote->lastPathComponent();
  if (!isSafeFileNameComponent(name)) return;
  auto caches = platform::Home::caches();
  // An empty caches path would make the joined path relative to the working directory.
  if (caches.empty()) return;
  auto local = platform::URL::fileURLWithPath((caches / name).string());

  // Set just before the download, so installSearchableCaptions can tell whether this track is
  // still the one wanted when the file arrives.
  wantedTrack_ = track;
  // Weak, so a running download does not keep the model alive. It is locked inside the main-queue
  // block below, so this chain holds no strong reference on another queue.
  std::weak_ptr<SubtitlesViewModel> weak = weak_from_this();
  NetworkManager::shared()->downloadCaptionFile(
      *remote, local, [weak, track](const platform::URL& stored) {
        parseCaptionFile(stored, [weak, track](Entries entries) {
          // An empty result is not cached, so choosing the track again downloads it again.
          if (entries.empty()) return;
          platform::DispatchQueue::main()->async([weak, track, entries = std::move(entries)] {
            if (auto self = weak.lock()) self->installSearchableCaptions(entries, track);
          });
        });
      });
}

// Parses on the queue it is called on. A file that cannot be read as UTF-8 is logged and
// `completion` is not called, so the search simply stays off.
void SubtitlesViewModel::parseCaptionFile(const platform::URL& at,
                                          const std::function<void(Entries)>& completion) {
  std::optional<Subtitles> subtitles;
  try {
    subtitles.emplace(at.path(), Subtitles::Encoding::utf8);
  } catch (const platform::Error& error) {
    LogOutput::writeLine(debugQuoted("Downloaded subtitltes parsing error") + " " +
                         debugForm(error));
    return;
  }
  SearchableCaptions searchable(std::move(*subtitles));
  Entries entries(searchable.captions().begin(), searchable.captions().end());
  // Here, not in the viewer's first search on the main queue.
  if (!entries.empty()) prepareCaptionSearch();
  if (completion) completion(std::move(entries));
}

void SubtitlesViewModel::installSearchableCaptions(Entries entries,
                                                   const std::shared_ptr<ClosedCaption>& track) {
  if (!track) return;
  // Cached before the check below, so choosing this track again needs no download.
  parsedCaptions_.insert_or_assign(*track, entries);
  // A download that ends after the viewer moved on is kept for later only.
  if (!wantedTrack_ || !(*wantedTrack_ == *track)) return;
  showEntries(entries);
}

void SubtitlesViewModel::showEntries(const Entries& entries) {
  allowCaptionSearch_ = true;
  currentSelectedSearchableCaptions_ = entries;
  // Uses the list stored on the line above, so the order matters.
  if (isClipActive()) updateClippedCaptions();
  // Told last: the screen reads the lists then to offer the search in its
  // settings sheet.
  updateSearchButton(true, true);
}

// Keeps the cues strictly inside the clip. For a window of 10 to 20, a cue from 11 to 19 stays and
// one starting at 10 goes. A cue without an end time counts as ending at 0, which passes whenever
// the window ends after 0.
void SubtitlesViewModel::updateClippedCaptions() {
  if (!currentSelectedSearchableCaptions_ || !isClipActive()) return;
  Entries kept;
  if (auto window = clipWindow(clippings_.get())) {
    auto [start, end] = *window;
    for (const auto& entry : *currentSelectedSearchableCaptions_) {
      if (entry->fromTime() > start && entry->toTime().value_or(0) < end) kept.push_back(entry);
    }
  }
  // Without a usable window this stores an empty list, not none.
  currentSelectedClippedSearchableCaptions_ = std::move(kept);
}

// The clip in whole seconds. A missing clip or a missing bound counts as 0, so no clip gives 0 to
// 0, while a start of 30 without an end gives none because 0 is below 30. A time that wholeSeconds
// cannot convert gives none as well.
std::optional<std::pair<std::int64_t, std::int64_t>> SubtitlesViewModel::clipWindow(
    const Clipping* clip) {
  std::int64_t start = 0;
  std::int64_t end = 0;
  if (clip) {
    if (auto time = clip->clipStart()) {
      auto seconds = wholeSeconds(*time);
      if (!seconds) return std::nullopt;
      start = *seconds;
    }
    if (auto time = clip->clipEnd()) {
      auto seconds = wholeSeconds(*time);
      if (!seconds) return std::nullopt;
      end = *seconds;
    }
  }
  if (end < start) return std::nullopt;
  return std::pair{start, end};
}

bool SubtitlesViewModel::isClipActive() const {
  // An unset clipped flag counts as not clipped.
  return clippings_ && clippings_->clipped().value_or(false);
}

// This code sends three states: false/false while a track is being looked up or loaded, true/false
// when there is nothing to search, true/true once cues are ready. A delegate that is gone is
// skipped.
void SubtitlesViewModel::updateSearchButton(bool isAllowed, bool isEnabled) const {
  if (auto delegate = delegate_.lock()) delegate->updateCaptionSearchButton(isAllowed, isEnabled);
}

void SubtitlesViewModel::presentCaptionOptions(
    const std::shared_ptr<platform::AVPlayerItem>& item,
    const std::shared_ptr<platform::UIViewController>& from, std::function<void()> completion) {
  auto own = mediaPlayerItem_.lock();
  // Returns without calling `completion` when there is no sheet to show.
  if (!own || own != item || availableCaptions_.empty() || !legibleGroupOf(*item) || !from) return;
  libraryBundle();  // the sheet's nib lives there
  auto sheet = instantiateFromNib<SelectableOptionsController>();
  // Filled before view() is asked for below, since that call loads the sheet's view.
  sheet->dataSource.assign(availableCaptions_.begin(), availableCaptions_.end());
  sheet->setModalPresentationStyle(platform::UIModalPresentationStyle::overCurrentContext);
  sheet->view()->setBackgroundColor(platform::UIColor::clear());
  from->present(sheet, true);
  // The sheet keeps its handler, so the handler holds the sheet weakly (a
  // strong hold would keep it alive for good); while a row can be picked the
  // sheet is presented, hence alive.
  sheet->optionSelectionCompletion =
      [weak = weak_from_this(), weakSheet = std::weak_ptr(sheet), item,
       completion = std::move(completion)](const std::shared_ptr<SelectableOptionObject>& picked) {
        // Captures by reference, which holds because it is called only while this handler runs.
        // `completion` is handed to the dismissal, so it does not run if the sheet is already
        // gone.
        auto closeSheet = [&] {
          if (auto shown = weakSheet.lock())
            orvu::dismiss(shown, kSheetDismissDelay, true, completion);
        };
        auto row = std::dynamic_pointer_cast<ClosedCaptionOptionType>(picked);
        // A picked option that is not a caption row closes the sheet and changes nothing.
        if (!row) return closeSheet();
        if (auto group = legibleGroupOf(*item)) item->select(row->legibleMediaOption(), group);
        if (row->legibleMediaOption()) {
          track(TallyoPlayerEvent::captionLanguageChange, captionPayload(*row));
        } else {
          track(TallyoPlayerEvent::captionVisibilityFalse);
        }
        auto self = weak.lock();
        if (!self) return;
        if (self->captions_) {
          // Moves the marks on the captions to the picked language. Captions that share the
          // language are all marked; applyInitialCaption would take the first of them.
          for (const auto& caption : *self->captions_) {
            if (caption)
              caption->setIsSelected(caption->lang() && *caption->lang() == row->languageCode());
          }
        }
        // Cached cues are published within this call, so the delegate hears about the search
        // button before it hears about the caption change.
        self->loadSearchableCaptions(row);
        if (auto delegate = self->delegate_.lock()) delegate->notifyCaptionChange(row);
        closeSheet();
      };
}

void SubtitlesViewModel::presentCaptionSearch(
    const std::shared_ptr<platform::UIViewController>& from, std::function<void()> onDismissed) {
  // No cues are loaded: the button is disabled, no screen appears and `onDismissed` is not called.
  if (!currentSelectedSearchableCaptions_) {
    updateSearchButton(true, false);
    return;
  }
  CaptionSearchEntries entries;
  // The screen lists SelectableOptionObject rows, so an entry of another type is left out.
  const auto add = [&entries](const std::shared_ptr<SearchableCaptionType>& entry) {
    if (auto row = std::dynamic_pointer_cast<SelectableOptionObject>(entry))
      entries.push_back(std::move(row));
  };
  if (isClipActive()) {
    // A clip without a usable window offers nothing to search.
    if (auto window = clipWindow(clippings_.get())) {
      auto [start, end] = *window;
      for (const auto& entry : *currentSelectedSearchableCaptions_) {
        auto to = entry->toTime();
        // Works from the full list, not from the clipped one, and is stricter: a cue without an
        // end time is left out here.
        if (!to || entry->fromTime() <= start || *to >= end) continue;
        // Shown relative to the clip: in a window from 30 to 90, a cue at 45 shows 15. The text is
        // set on the shared entry, not on a copy.
        entry->setDisplayTimeText(entry->fromTime() - start);
        add(entry);
      }
    }
  } else {
    for (const auto& entry : *currentSelectedSearchableCaptions_) add(entry);
  }
  libraryBundle();  // the screen's nib lives there
  auto screen = instantiateFromNib<AutoCompleterViewController>();
  screen->onDismissed = std::move(onDismissed);
  screen->dataSource = std::move(entries);
  // The screen gets a weak reference, so it does not keep the model alive.
  screen->delegate = weak_from_this();
  if (from) from->present(screen, true);
}

void SubtitlesViewModel::didSelectSearchResult(
    const std::shared_ptr<SearchableCaptionType>& result) {
  auto delegate = delegate_.lock();
  // Seeks to the cue's own start, not to the time shown: the cue displayed as 15 in a clip from 30
  // still seeks to 45.
  if (delegate && result) delegate->seekToCaption(result->fromTime());
}

}  // namespace orvu
