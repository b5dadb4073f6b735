/*
 * Answers a player's resource-loading requests itself, so that playlists can be rewritten and
 * content keys fetched on the way. A request is sorted by URL scheme, then by host: master and
 * media playlists are fetched over https unless the asset already holds the master text, subtitle
 * playlists are built locally, and key requests go through a licence exchange. A handler that
 * returns true has finished the request or started a fetch whose completion finishes it; false
 * means the request is left alone. The chosen quality is shared under a per-loader mutex, while
 * the key marker host and the caption selection have process-wide locks.
 */
#include "OrvuFramework/Streaming/AssetResourceLoaderDelegate.hpp"

#include <span>
#include <utility>

#include "OrvuFramework/Core/AnswerLimits.hpp"
#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/AttemptRegistry.hpp"
#include "OrvuFramework/Core/ErrorReporter.hpp"
#include "OrvuFramework/Core/LoadSession.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Streaming/KeyDeliveryFailure.hpp"
#include "OrvuFramework/Streaming/LicenceExchange.hpp"
#include "OrvuFramework/Streaming/MainPlaylistRewriter.hpp"
#include "OrvuFramework/Streaming/MediaPlaylistRewriter.hpp"
#include "OrvuFramework/Streaming/SubtitlePlaylist.hpp"
#include "OrvuFramework/Telemetry/TallyoTrackingManager.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Locale.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/Utf8.hpp"

namespace orvu {
namespace {

// Loader queues may read these until the process ends: never destroyed.
std::mutex& markerHostMutex() {
  // C++ runs this initialiser once even when several threads arrive together, so no further guard
  // is needed for the first call.
  static auto* mutex = new std::mutex;
  return *mutex;
}
// Hands out a reference, not a copy, so callers must hold markerHostMutex() for as long as they
// use it.
std::string& markerHost() {
  static auto* host = new platform::PerLaunch<std::string>;
  return host->get();
}

// The streaming and the download loader of one asset may rewrite its master
// playlist at once; the caption choice reads every flag and writes them all,
// so the whole step runs under one lock.
std::mutex& captionSelectionMutex() {
  // A member mutex would not do here: two loaders of one asset are separate objects, and only a
  // lock shared by the process keeps them apart.
  static auto* mutex = new std::mutex;
  return *mutex;
}

// "https" followed by `url` from its first ":" on; none without ":".
std::optional<std::string> httpsText(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return "https" + url.substr(colon);
}

// Whether diagnostic lines print: lines that carry a whole playlist are
// built only then.
bool debugLogging() {
  // Only the variable's presence counts; a value of "0" turns the lines on as well.
  return platform::ProcessInfo::environment("Lumeno_Debug_Logging").has_value();
}

PlaylistRewriteInput::DebugLog debugSink() {
  // Building the lines costs as much as the rewrite: skip them when unseen.
  if (!debugLogging()) return {};
  // The choice is made when the sink is created, so one rewrite either logs throughout or not at
  // all.
  return [](std::string_view line) { debugLog(line); };
}

// What the rewriting reads of the loader and its asset, taken now.
PlaylistRewriteInput rewriteInput(const std::shared_ptr<OrvuAsset>& asset,
                                  const std::shared_ptr<OrvuAsset::VideoQuality>& quality) {
  // Both pointers may be null. Without a quality no variant is singled out; without an asset the
  // captions, duration and manifest URL keep their defaults, and only the language settings and
  // the log sink are filled in.
  PlaylistRewriteInput input;
  if (quality)
    input.activeQuality = PlaylistRewriteInput::ActiveQuality{quality->url(), quality->bitrate()};
  if (asset) {
    input.manifestUrl = asset->manifestUrl();
    input.captions = asset->captions();
    input.isCaptionEnabled = asset->isCaptionEnabled();
    auto config = asset->playerConfig();
    input.conserveSelectedCaptionLanguage = config && (*config)->conserveSelectedCaptionLanguage;
    // The kept language is looked up only when the player configuration asks for it; otherwise the
    // field stays at its default.
    if (input.conserveSelectedCaptionLanguage) {
      input.conservedCaptionLanguage = AssetListManager::shared()->getConservedCaptionLanguage();
    }
    input.duration = asset->duration();
  }
  input.preferredCaptionsLanguage = Lumeno::preferredCaptionsLanguage();
  input.deviceLanguageCode = platform::Locale::currentLanguageCode();
  input.debugLog = debugSink();
  return input;
}

// A failure without any answer from the server.
OrvuError transportFailure(const std::optional<platform::Error>& error) {
  if (!error) return OrvuError("Manifest Request Failed with message - Unknown", 3217);
  switch (error->code) {
    case platform::NSURLErrorTimedOut:
      return OrvuError(OrvuErrorDefined::manifestRequestNSURLErrorTimedOut);
    case platform::NSURLErrorNetworkConnectionLost:
      return OrvuError(OrvuErrorDefined::manifestRequestNSURLErrorConnectionLost);
    case platform::NSURLErrorNotConnectedToInternet:
      return OrvuError(OrvuErrorDefined::manifestRequestNSURLErrorConnectionOffline);
    case platform::NSURLErrorBadServerResponse:
      return OrvuError(OrvuErrorDefined::manifestRequestNSURLErrorBadServerResponse);
    case platform::NSURLErrorDataNotAllowed:
      return OrvuError(OrvuErrorDefined::manifestRequestNSURLErrorDataNotAllowed);
    default:
      // An error outside the listed cases keeps the platform's own code and text, so its cause can
      // still be told from the report.
      return OrvuError("Manifest Request Failed with message - " + error->localizedDescription,
                       error->code);
  }
}

// An empty result is not a success: it tells mainFetchFailure to build a general error around the
// raw status, as for 418.
std::optional<OrvuErrorDefined> manifestStatusCase(int status) {
  switch (status) {
    case 400:
      return OrvuErrorDefined::manifestRequestFailed;
    case 401:
      return OrvuErrorDefined::manifestRequestUnauthorized;
    case 403:
      return OrvuErrorDefined::manifestRequestForbidden;
    case 404:
      return OrvuErrorDefined::manifestRequestNotFound;
    case 405:
      return OrvuErrorDefined::manifestRequestMethodNotAllowed;
    case 408:
      return OrvuErrorDefined::manifestRequestTimeout;
    case 429:
      return OrvuErrorDefined::manifestRequestTooManyRequests;
    case 500:
      return OrvuErrorDefined::manifestRequestServerError;
    case 501:
      return OrvuErrorDefined::manifestRequestNotImplemented;
    case 502:
      return OrvuErrorDefined::manifestRequestBadGateway;
    case 503:
      return OrvuErrorDefined::manifestRequestServiceUnavailable;
    case 504:
      return OrvuErrorDefined::manifestRequestGatewayTimeout;
    default:
      return std::nullopt;
  }
}

// Both ends are included, so 200 and 299 pass while a 304 counts as a failure.
bool isSuccess(int status) {
  return status >= 200 && status <= 299;
}

// The form a loading request is finished with: the error's own code and
// message, so that what the loader chose stays visible in the platform's
// records.
platform::Error loaderError(const OrvuError& error) {
  platform::Error given("OrvuFramework.OrvuError", static_cast<long>(error.code), error.message);
  given.underlyingError = error.underlyingError;
  return given;
}

}  // namespace

// Returns a copy made under the lock, so a loader queue can compare it while another thread sets a
// new host.
std::string AssetResourceLoaderDelegate::keyUrlMarkerHost() {
  std::lock_guard lock(markerHostMutex());
  return markerHost();
}

void AssetResourceLoaderDelegate::setKeyUrlMarkerHost(std::string host) {
  std::lock_guard lock(markerHostMutex());
  markerHost() = std::move(host);
}

// Null is ignored, so a choice once made can be replaced but not cleared here. Qualities are
// compared by URL alone: a second object with the same URL leaves the first one, and its bitrate,
// in place.
void AssetResourceLoaderDelegate::setActiveVideoQuality(
    const std::shared_ptr<OrvuAsset::VideoQuality>& quality) {
  if (!quality) return;
  {
    std::lock_guard lock(mutex_);
    if (activeVideoQuality_ && activeVideoQuality_->url() == quality->url()) return;
    activeVideoQuality_ = quality;
  }
  debugLog("Active For Download quality url is " + quality->url());
}

// Works synchronously and returns the licence bytes. Failures leave as exceptions, which
// handleKeyRequest turns into a failed loading request. The asset is looked up afresh and may be
// gone; the licence is then still asked for, but without a video id, and the answer's resume time
// and annotation are dropped.
platform::Data AssetResourceLoaderDelegate::requestLicense(const std::string& keyId,
                                                           const std::string& contentId) {
  auto owner = asset();
  LicenceRequestContent content;
  content.tech = Tech::cbcsi;
  content.keyId = keyId;
  content.contentId = contentId;
  // No token: the request is refused before anything is sent.
  content.credentials = Credentials{token().value_or(std::string()), playbackInfo(), std::nullopt,
                                    tokenType().value_or(TokenType::token)};
  content.bundleIdentifier = platform::Bundle::main()->bundleIdentifier();
  content.analyticsSessionId = TallyoTrackingManager::shared()->sessionId(
      owner ? std::optional<std::string>(owner->videoId()) : std::nullopt);

  LicenceResponse response = LicenceExchange::obtain(licenseUrl(), content);
  if (owner) {
    // These asset updates happen before the licence is returned, and so before the loading request
    // is finished. The resume position is in seconds, its threshold in milliseconds.
    if (const auto& resume = response.lastResumeTime)
      owner->applyResumeTime(resume->seconds, resume->thresholdMilliseconds);
    owner->handleWaterMarkPayload(response.annotationCode, content.credentials);
  }
  debugLog("Server License response " + response.renderingWithoutLicence);
  // A member of a local is not moved implicitly on return; without std::move the licence bytes
  // would be copied.
  return std::move(response.licence);
}

// Returning true promises the platform that the request will be finished here, now or later; after
// false it does not wait for this loader.
bool AssetResourceLoaderDelegate::shouldWaitForLoadingOfRequestedResource(
    platform::AVAssetResourceLoader&, LoadingRequest loadingRequest) {
  return handleLoadingRequest(loadingRequest);
}

bool AssetResourceLoaderDelegate::shouldWaitForRenewalOfRequestedResource(
    platform::AVAssetResourceLoader&, LoadingRequest renewalRequest) {
  // A renewal takes the same path as a first request, so a key renewal performs a whole new
  // licence exchange with the credentials held at that moment.
  return handleLoadingRequest(renewalRequest);
}

// The playlist schemes are tested before the host, so a playlist on the marker host is still
// treated as a playlist. A request that fits no case is declined with false and stays unfinished.
bool AssetResourceLoaderDelegate::handleLoadingRequest(const LoadingRequest& request) {
  if (!request) return false;
  const platform::URL& url = request->request().url;
  const std::string& scheme = url.scheme();
  if (scheme.empty()) return false;
  debugLog("url called is -----" + url.absoluteString());
  if (scheme == mainScheme) return handleMainRequest(request);
  if (scheme == mediaScheme) return handleMediaRequest(request);
  if (scheme == subtitleScheme) return handleSubtitleRequest(request);

  auto host = url.host();
  const std::string marker = keyUrlMarkerHost();
  // An unset marker must match nothing; without the first test a URL whose host is empty would
  // compare equal to it and be taken for a key.
  if (marker.empty() || !host || *host != marker) return false;
  auto owner = asset();
  if (!owner || owner->tech() != Tech::cbcsi) return false;
  return handleKeyRequest(request);
}

// Always returns true: each path finishes the request, with a licence, a cancellation or an error.
// The licence is obtained inline, so the calling queue is held until the exchange ends.
bool AssetResourceLoaderDelegate::handleKeyRequest(const LoadingRequest& request) {
  // A replaced playback's loader asks for no licence: the playback that
  // replaced it has its own loader and credentials.
  auto owner = asset();
  if (!owner || !AttemptRegistry::shared().isRunning(attempt_, owner->videoId())) {
    request->finishLoading(
        platform::Error(platform::NSURLErrorDomain, platform::NSURLErrorCancelled, "cancelled"));
    return true;
  }
  const std::string path = request->request().url.path();
  // The key id is whatever follows the last slash: "/keys/ab12" has it at index 5, so the id is
  // "ab12". A path without a slash is used whole, and one ending in a slash gives an empty id.
  const std::string keyId =
      path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  auto contentId = contentKeyId();
  // Stays empty only on the path that returns early with a licence, so it can be dereferenced
  // after the try block.
  std::optional<OrvuError> failure;
  if (!contentId || contentId->empty()) {
    // Without a content id no licence can be asked for.
    failure = OrvuError(OrvuErrorDefined::contentIdNotFound);
  } else {
    try {
      platform::Data licence = requestLicense(keyId, *contentId);
      if (auto* data = request->dataRequest()) data->respond(licence);
      request->finishLoading();
      return true;
    } catch (const OrvuError& error) {
      // An error of the framework's own type keeps its code and message; another standard
      // exception is wrapped with code 3100 and its text.
      failure = error;
    } catch (const std::exception& error) {
      failure = OrvuError(std::string(error.what()), 3100);
    }
  }
  // Recorded before the request fails the item, whose failure handling
  // reads the session error log; the host hears of it on the main queue.
  recordKeyDeliveryFailure(*failure, owner, attempt_);
  request->finishLoading(loaderError(*failure));
  return true;
}

bool AssetResourceLoaderDelegate::handleMainRequest(const LoadingRequest& request) {
  auto owner = asset();
  if (owner) {
    // A master playlist the asset already holds is answered at once without any network request.
    // It passes through the same rewriting as a fetched one, so variant filtering and caption
    // flags come out alike.
    if (auto manifest = owner->manifest()) {
      answerMain(request, rewriteMainPlaylist(*manifest));
      return true;
    }
  }
  auto url = httpsText(request->request().url.absoluteString());
  if (!url) return false;
  fetch(PlaylistKind::main, request, *url);
  return true;
}

// Needs no asset: the address comes from the request alone, and true is returned while the fetch
// is still under way.
bool AssetResourceLoaderDelegate::handleMediaRequest(const LoadingRequest& request) {
  auto url = httpsText(request->request().url.absoluteString());
  if (!url) return false;
  debugLog("#### CMAF Debug: handleMediaRequest url is " + *url);
  fetch(PlaylistKind::media, request, *url);
  return true;
}

bool AssetResourceLoaderDelegate::handleSubtitleRequest(const LoadingRequest& request) {
  auto owner = asset();
  if (!owner) return false;
  PlaylistRewriteInput input;
  input.duration = owner->duration();
  // None without a duration, without ":" in the URL, or with a duration
  // that gives no target duration: the player then fails the caption.
  auto text = SubtitlePlaylist::subtitlePlaylist(input, request->request().url.absoluteString());
  if (!text) return false;
  answer(request, *text);
  return true;
}

// Returns before the answer arrives. The completion holds the request itself but the loader only
// weakly, so a running download does not keep a replaced loader alive.
void AssetResourceLoaderDelegate::fetch(PlaylistKind kind, const LoadingRequest& request,
                                        const std::string& url) {
  auto parsed = platform::URL::string(url);
  if (!parsed) {
    request->finishLoading(loaderError(OrvuError(OrvuErrorDefined::manifestLoadError)));
    return;
  }
  std::weak_ptr<AssetResourceLoaderDelegate> weakSelf = weak_from_this();
  auto session = LoadSession::shared();
  // A timeout given on a request takes the place of the session's, so the session's own value is
  // passed on to keep them equal.
  platform::URLRequest get(*parsed, platform::URLRequest::CachePolicy::useProtocolCachePolicy,
                           session->configuration().timeoutIntervalForRequest);
  get.maximumBodyLength = AnswerLimits::playlist;
  auto task = session->dataTask(
      std::move(get),
      [weakSelf, kind, request, url](std::optional<platform::Data> body,
                                     std::optional<platform::HTTPURLResponse> response,
                                     std::optional<platform::Error> error) {
        // A loader that is gone answers nothing: its asset has moved on.
        auto self = weakSelf.lock();
        if (!self) return;
        self->completeFetch(kind, request, url, std::move(body), std::move(response),
                            std::move(error));
      });
  // A data task is created suspended; without this call the completion would not run and the
  // request would stay open.
  task->resume();
}

// The second half of fetch, run when the download ends. With the loader still alive, each path
// finishes the request exactly once, either here or in the answer methods.
void AssetResourceLoaderDelegate::completeFetch(PlaylistKind kind, const LoadingRequest& request,
                                                const std::string& url,
                                                std::optional<platform::Data> body,
                                                std::optional<platform::HTTPURLResponse> response,
                                                std::optional<platform::Error> transportError) {
  // Both checks report a failure when the body is missing, and the dereference of body further
  // down relies on that.
  auto failure = kind == PlaylistKind::main ? mainFetchFailure(body, response, transportError)
                                            : mediaFetchFailure(body, response, transportError);
  if (failure) {
    request->finishLoading(loaderError(*failure));
    return;
  }
  // The one copy of the answer: its bytes become the text and are let go.
  std::string text(body->begin(), body->end());
  body.reset();
  // A body that is not UTF-8 is no playlist; finishing keeps the player
  // from waiting for an answer that never comes.
  if (!platform::isValidUtf8(text)) {
    request->finishLoading(loaderError(OrvuError(OrvuErrorDefined::manifestLoadError)));
    return;
  }
  // A media playlist always yields some text, whereas a master may be refused, which is why only
  // the master goes through answerMain.
  if (kind == PlaylistKind::media) {
    answer(request, rewriteMediaPlaylist(std::move(text), url));
    return;
  }
  // Logged before the rewrite because the text is moved into it and is gone afterwards.
  if (debugLogging()) debugLog("===== Adaptation Related ===== Main request response is " + text);
  answerMain(request, rewriteMainPlaylist(std::move(text)));
}

void AssetResourceLoaderDelegate::answerMain(const LoadingRequest& request,
                                             const std::optional<std::string>& rewritten) {
  if (!rewritten) {
    // Reported before the item fails, whose failure carries only the
    // platform's code: the host hears why, once.
    const OrvuError refused(OrvuErrorDefined::manifestLoadError);
    if (auto owner = asset()) reportError(refused, owner, attempt_);
    request->finishLoading(loaderError(refused));
    return;
  }
  if (debugLogging()) {
    debugLog("===== Adaptation Related ===== Processed main request response is " + *rewritten);
  }
  // The event is sent only once the text was really handed over; answer returns false when the
  // rewritten text is not valid UTF-8, and has then already failed the request.
  if (answer(request, *rewritten)) {
    TallyoTrackingManager::shared()->trackEvent(TallyoPlayerEvent::manifestLoaded);
  }
}

// The checks run from the least information to the most: no body gives the transport error, no
// response an empty-response error, and only then does the status count. So 204 passes, 403
// becomes the forbidden case, and 418 a general error with code 418.
std::optional<OrvuError> AssetResourceLoaderDelegate::mainFetchFailure(
    const std::optional<platform::Data>& body,
    const std::optional<platform::HTTPURLResponse>& response,
    const std::optional<platform::Error>& transportError) {
  if (!body) return transportFailure(transportError);
  if (!response) return OrvuError(OrvuErrorDefined::manifestResponseEmpty);
  const int status = response->statusCode;
  if (isSuccess(status)) return std::nullopt;
  if (auto defined = manifestStatusCase(status)) return OrvuError(*defined);
  return OrvuError("Manifest Request Failed!", status);
}

std::optional<OrvuError> AssetResourceLoaderDelegate::mediaFetchFailure(
    const std::optional<platform::Data>& body,
    const std::optional<platform::HTTPURLResponse>& response,
    const std::optional<platform::Error>& transportError) {
  // Without a body the request would otherwise wait for ever.
  if (!body) return transportFailure(transportError);
  // Statuses are not told apart for media playlists: a 404 and a 503 both end as the same error,
  // unlike in mainFetchFailure.
  if (!response || !isSuccess(response->statusCode)) {
    return OrvuError(OrvuErrorDefined::manifestResponseEmpty);
  }
  return std::nullopt;
}

// Returns nothing when the master has variants but none can be played; answerMain then reports and
// fails the request. Besides producing the text, it writes the resulting caption selection back to
// the asset's caption objects.
std::optional<std::string> AssetResourceLoaderDelegate::rewriteMainPlaylist(std::string playlist) {
  auto owner = asset();
  PlaylistRewriteInput input = rewriteInput(owner, activeVideoQuality());
  input.playlist = std::move(playlist);
  std::lock_guard lock(captionSelectionMutex());
  // Read again although rewriteInput has already set it: that happened before the lock was taken,
  // and another loader may have changed the asset's captions in between.
  if (owner) input.captions = owner->captions();
  auto result = MainPlaylistRewriter::rewriteMainPlaylist(input);
  if (input.captions) {
    const auto& captions = *input.captions;
    // The two lists are matched by position and the shorter one sets the end: with three captions
    // and two results, the third caption keeps its flag. Null entries are skipped but still take
    // up their position.
    for (std::size_t i = 0; i < captions.size() && i < result.captionSelection.size(); ++i) {
      if (captions[i]) captions[i]->setIsSelected(result.captionSelection[i]);
    }
  }
  // Both counts matter. Four variants read and none kept is refused, while none read and none kept
  // passes, so a playlist without any variants is handed on as rewritten.
  if (result.variantsRead > 0 && result.variantsKept == 0) {
    // Variants naming their playlist only in an attribute, none whose
    // address resolves, or none of the active quality: the player would get
    // a master with nothing to play.
    log("Manifest Load Error: the master playlist of video Id " +
            (owner ? owner->videoId() : std::string()) + " has no variant to play: none of its " +
            std::to_string(result.variantsRead) + " has a URI line that resolves" +
            (input.activeQuality ? " and the chosen quality" : ""),
        Lumeno::LogLevel::error);
    return std::nullopt;
  }
  return std::move(result.text);
}

// Unlike the master rewrite this takes no caption lock and reads nothing from the asset; it only
// adds to it the key ids found in the text. The playlist's own URL goes along to the rewriter as a
// separate argument.
std::string AssetResourceLoaderDelegate::rewriteMediaPlaylist(std::string playlist,
                                                              const std::string& playlistUrl) {
  auto owner = asset();
  PlaylistRewriteInput input;
  input.playlist = std::move(playlist);
  input.debugLog = debugSink();
  auto result = MediaPlaylistRewriter::rewriteMediaPlaylist(input, playlistUrl);
  // An asset that is already gone does not stop the answer: the rewritten text is still returned
  // and only the key ids are lost.
  if (owner && !result.keyIds.empty()) owner->appendKeyIds(result.keyIds);
  return std::move(result.text);
}

// Finishes the request in both outcomes, so callers must not finish it again. The result tells
// whether the text was accepted.
bool AssetResourceLoaderDelegate::answer(const LoadingRequest& request, const std::string& text) {
  if (!platform::isValidUtf8(text)) {
    request->finishLoading(loaderError(OrvuError(OrvuErrorDefined::manifestLoadError)));
    return false;
  }
  // The data has to be handed over before finishLoading, which closes the request. A request
  // without a data part is finished with no bytes and still counts as answered.
  if (auto* data = request->dataRequest()) data->respond(platform::dataFromString(text));
  request->finishLoading();
  return true;
}

}  // namespace orvu
