/*
 * Loads an asset's playlist once and turns its renditions into media selection groups. The first
 * loadContent() call starts the load; calls made meanwhile join a list of waiters, and calls after
 * the load settled get the kept result or error. The synchronous readers all go through
 * contentWaiting(), which starts that same load and blocks on the condition variable until it
 * settles or the bound passes. One mutex guards the load state, duration and key sessions, and
 * completions run outside it.
 */
#include "Platform/AVFoundation/AVURLAsset.hpp"

#include <atomic>
#include <filesystem>

#include "Platform/AVFoundation/HLSPlaylist.hpp"
#include "Platform/AVFoundation/MediaResourceLoading.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"

namespace platform {
namespace {

// Any type other than AUDIO counts as legible here, so the caller has to filter the types first,
// as makeGroup() does. Characteristics that match none of the three tags add nothing to the
// result, but makeGroup() still keeps them as tagged characteristics.
std::vector<AVMediaCharacteristic> characteristicsOf(const hls::Rendition& r) {
  std::vector<AVMediaCharacteristic> out;
  if (r.type == "AUDIO") {
    out.push_back(AVMediaCharacteristic::audible);
  } else {
    out.push_back(AVMediaCharacteristic::legible);
  }
  if (r.forced) out.push_back(AVMediaCharacteristic::containsOnlyForcedSubtitles);
  for (const auto& c : r.characteristics) {
    if (c == "public.accessibility.transcribes-spoken-dialog")
      out.push_back(AVMediaCharacteristic::transcribesSpokenDialogForAccessibility);
    else if (c == "public.accessibility.describes-music-and-sound")
      out.push_back(AVMediaCharacteristic::describesMusicAndSoundForAccessibility);
    else if (c == "public.accessibility.describes-video")
      out.push_back(AVMediaCharacteristic::describesVideoForAccessibility);
  }
  return out;
}

// Returns null rather than an empty group when no rendition fits, which is how callers learn that
// the asset has no such option. Renditions are pooled whatever their group id.
std::shared_ptr<AVMediaSelectionGroup> makeGroup(AVMediaCharacteristic characteristic,
                                                 const std::vector<hls::Rendition>& renditions) {
  std::vector<std::shared_ptr<AVMediaSelectionOption>> options;
  for (const auto& r : renditions) {
    bool legible = r.type == "SUBTITLES" || r.type == "CLOSED-CAPTIONS";
    bool audible = r.type == "AUDIO";
    // Any characteristic other than legible selects the audio renditions.
    if (characteristic == AVMediaCharacteristic::legible ? !legible : !audible) continue;
    AVMediaSelectionOption::Fields f;
    f.displayName = r.name;
    f.extendedLanguageTag = r.language;
    f.mediaType = audible                       ? AVMediaType::audio
                  : r.type == "CLOSED-CAPTIONS" ? AVMediaType::closedCaption
                                                : AVMediaType::subtitle;
    f.characteristics = characteristicsOf(r);
    f.taggedMediaCharacteristics = r.characteristics;
    f.uri = r.uri;
    f.groupId = r.groupId;
    f.isDefault = r.isDefault;
    f.autoselect = r.autoselect;
    options.push_back(std::make_shared<AVMediaSelectionOption>(std::move(f)));
  }
  if (options.empty()) return nullptr;
  // The automatic choice: the first DEFAULT=YES, else the first AUTOSELECT=YES;
  // audio always has one.
  std::shared_ptr<AVMediaSelectionOption> chosen;
  // For an AUTOSELECT rendition followed by a DEFAULT one, this loop picks the second, and the
  // next loop then changes nothing.
  for (const auto& o : options)
    if (!chosen && o->isDefault()) chosen = o;
  for (const auto& o : options)
    if (!chosen && o->autoselect()) chosen = o;
  bool legible = characteristic == AVMediaCharacteristic::legible;
  if (!chosen && !legible) chosen = options.front();
  return std::make_shared<AVMediaSelectionGroup>(characteristic, std::move(options), chosen,
                                                 legible);
}

// A downloaded package folder opens at its master playlist.
URL entryURL(const URL& url) {
  if (!url.isFileURL()) return url;
  // With an error code is_directory() returns false instead of throwing, so a path that does not
  // exist keeps its URL and fails later, in the load.
  std::error_code ec;
  std::filesystem::path path(url.path());
  if (!std::filesystem::is_directory(path, ec)) return url;
  return URL::fileURLWithPath((path / "master.m3u8").string());
}

std::atomic<bool>& madeNotPlayable() {
  // The holder is never deleted, so it stays valid while other statics are destroyed at exit.
  static auto* value = new PerLaunch<std::atomic<bool>>;
  return value->get();
}

}  // namespace

std::shared_ptr<AVURLAsset> AVURLAsset::make(URL url) {
  // The constructor is private, which make_shared could not call. The asset must be owned by a
  // shared_ptr, since loadContent() uses shared_from_this().
  return std::shared_ptr<AVURLAsset>(new AVURLAsset(std::move(url)));
}

void AVURLAsset::setMadeNotPlayableForTesting(bool notPlayable) {
  madeNotPlayable().store(notPlayable);
}

AVURLAsset::AVURLAsset(URL url)
    : url_(std::move(url)),
      resourceLoader_(std::make_shared<AVAssetResourceLoader>()),
      isPlayable_(!madeNotPlayable().load()) {}

CMTime AVURLAsset::duration() const {
  std::lock_guard lock(mutex_);
  return duration_;
}

void AVURLAsset::setDuration(CMTime duration) {
  std::lock_guard lock(mutex_);
  duration_ = duration;
}

AVURLAsset::Content AVURLAsset::makeContent(const URL& base, const std::string& text) {
  Content content;
  content.masterURL = base;
  content.masterText = text;
  // An asset URL may name a media playlist directly. It then serves as its own variant, its text
  // is kept so that it need not be loaded again, and there are no selection groups.
  if (!hls::isMasterPlaylist(text)) {
    content.variantURL = base;
    content.mediaText = text;
    return content;
  }
  auto master = hls::parseMaster(text);
  content.legible = makeGroup(AVMediaCharacteristic::legible, master->renditions);
  content.audible = makeGroup(AVMediaCharacteristic::audible, master->renditions);
  if (!master->variants.empty())
    content.variantURL = URL::string(master->variants.front().uri, base);
  return content;
}

void AVURLAsset::loadContent(ContentCompletion completion) {
  {
    std::lock_guard lock(mutex_);
    // A failure is kept like a success, so a failed load is not tried again. The completion is
    // posted to a global queue and so does not run inside the caller's own call.
    if (state_ == State::loaded || state_ == State::failed) {
      auto content = content_;
      auto error = loadError_;
      DispatchQueue::global()->async(
          [completion = std::move(completion), content, error] { completion(content, error); });
      return;
    }
    // The waiter is added before the state is looked at, so it is answered whether this call
    // starts the load or joins one under way.
    waiters_.push_back(std::move(completion));
    if (state_ == State::loading) return;
    state_ = State::loading;
  }
  std::weak_ptr<AVURLAsset> weakSelf = weak_from_this();
  URL entry = entryURL(url_);
  avinternal::loadResource(
      shared_from_this(), entry, std::nullopt,
      [weakSelf, entry](std::optional<Data> data, std::optional<Error> error) {
        auto self = weakSelf.lock();
        // When the asset is gone, its list of waiters went with it, and no completion is called.
        if (!self) return;
        std::optional<Content> content;
        if (data) {
          std::string text = stringFromData(*data);
          if (hls::isPlaylist(text)) {
            content = makeContent(entry, text);
            if (!content->variantURL)
              error = makeAVError(AVErrorUnknown, "The master playlist names no variant");
          } else {
            error = makeAVError(AVErrorUnknown, "The resource is not a playlist");
          }
        }
        if (!error && !content)
          error = makeAVError(AVErrorUnknown, "The playlist could not be loaded");
        // A master playlist without a usable variant has produced content as well as an error;
        // waiters get one or the other.
        if (error) content.reset();
        std::vector<ContentCompletion> waiters;
        {
          // State, result and waiters change in one locked step. A caller that comes before it is
          // in the swapped list, and one that comes after takes the kept result, so each
          // completion runs once.
          std::lock_guard lock(self->mutex_);
          self->state_ = error ? State::failed : State::loaded;
          self->content_ = content;
          self->loadError_ = error;
          waiters.swap(self->waiters_);
        }
        self->loaded_.notify_all();
        // Called without the mutex, since a completion may call back into the asset and the mutex
        // is not recursive.
        for (auto& w : waiters) w(content, error);
      });
}

std::optional<AVURLAsset::Content> AVURLAsset::contentWaiting() {
  auto queue = resourceLoader_->delegateQueue();
  // The completion is empty because the result is read from content_ after the wait.
  loadContent([](std::optional<Content>, std::optional<Error>) {});
  std::unique_lock lock(mutex_);
  // Waiting on the delegate's own queue would never end.
  bool canWait = !(queue && queue->isCurrent()) &&
                 !(queue && queue->isMain() && DispatchQueue::isMainThread());
  // When waiting is ruled out, or the bound passes, content_ is returned as it stands: none now,
  // though a later call may find it loaded.
  if (canWait)
    loaded_.wait_for(lock, kSynchronousLoadBound,
                     [&] { return state_ == State::loaded || state_ == State::failed; });
  return content_;
}

std::shared_ptr<AVMediaSelectionGroup> AVURLAsset::mediaSelectionGroup(
    AVMediaCharacteristic characteristic) {
  auto content = contentWaiting();
  if (!content) return nullptr;
  if (characteristic == AVMediaCharacteristic::legible) return content->legible;
  if (characteristic == AVMediaCharacteristic::audible) return content->audible;
  return nullptr;
}

std::vector<AVMediaCharacteristic>
AVURLAsset::availableMediaCharacteristicsWithMediaSelectionOptions() {
  std::vector<AVMediaCharacteristic> out;
  auto content = contentWaiting();
  if (!content) return out;
  if (content->audible) out.push_back(AVMediaCharacteristic::audible);
  if (content->legible) out.push_back(AVMediaCharacteristic::legible);
  return out;
}

AVMediaSelection AVURLAsset::preferredMediaSelection() {
  AVMutableMediaSelection selection;
  auto content = contentWaiting();
  if (!content) return selection;
  for (const auto& group : {content->audible, content->legible})
    if (group) selection.select(group->defaultOption(), group);
  return selection;
}

void AVURLAsset::addContentKeySession(const std::shared_ptr<AVContentKeySession>& session) {
  std::lock_guard lock(mutex_);
  keySessions_.push_back(session);
}

std::vector<std::shared_ptr<AVContentKeySession>> AVURLAsset::contentKeySessions() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<AVContentKeySession>> out;
  // Sessions are held weakly, so the asset does not keep them alive. Expired ones are skipped, and
  // the result owns the rest while the caller uses them.
  for (const auto& w : keySessions_)
    if (auto s = w.lock()) out.push_back(s);
  return out;
}

}  // namespace platform
