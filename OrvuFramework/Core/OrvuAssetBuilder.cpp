/*
 * Turns stored metadata and a list of renditions into an OrvuAsset that the rest of the framework
 * can find. An unfit id is turned away before anything is made; then the helpers copy the table
 * into a new object, stream details last. The download state is settled afterwards, from the
 * download manager and from the object that the new one replaces. That step and the registration
 * share one section of the event gate, so the state cannot go stale between being read and being
 * registered.
 */
#include "OrvuFramework/Core/OrvuAssetBuilder.hpp"

#include <algorithm>
#include <string_view>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/Lumeno.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/Streaming/AssetPersistenceManager.hpp"

namespace orvu {
namespace {

// Copies the bytes as they are, with no check of their encoding; no bytes give an empty string.
std::string text(const pb::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Keeps "not set" apart from "set to empty text": the first becomes nullopt, the second a present,
// empty string.
template <class T>
std::optional<std::string> presentText(const pb::OptionalField<T>& field) {
  if (!field.has()) return std::nullopt;
  return field.get();
}

// Gives "no fallback servers" a single form, nullopt, for the code that decides on retries.
std::optional<std::vector<std::string>> unlessEmpty(const std::vector<std::string>& list) {
  if (list.empty()) return std::nullopt;
  return list;
}

bool offers(const Meta_MetadataTable& metadata, Meta_TechOptions tech) {
  const auto& list = metadata->tech;
  return std::find(list.begin(), list.end(), tech) != list.end();
}

// The order of the tests is the preference: a table that offers both schemes is set up as fps.
// When it offers neither, no stream setter is called, and loadStreamingAsset refuses an asset
// without a tech or manifest url.
void fillStream(OrvuAsset& asset, const Meta_MetadataTable& metadata) {
  if (offers(metadata, Meta_TechOptions::fps)) {
    const Meta_FPS& fps = *metadata->fps;
    asset.setTech(Tech::fps);
    asset.setManifestUrl(text(fps.manifest));
    asset.setLicenseServer(fps.licenseServer);
    asset.setCertificateUrl(fps.certificate);
    asset.setFallbackLicenseServers(unlessEmpty(fps.fallbackLicenseServers));
    asset.setKeyIds(fps.keyIds);
  } else if (offers(metadata, Meta_TechOptions::cbcsi)) {
    const Meta_CBCSI& cbcs = *metadata->cbcs;
    asset.setTech(Tech::cbcsi);
    asset.setManifestUrl(text(cbcs.urlI));
    asset.setLicenseServer(cbcs.licenseServer);
    asset.setFallbackLicenseServers(unlessEmpty(cbcs.fallbackLicenseServers));
    asset.setKeyIds(cbcs.keyIds);
  }
}

void fillMetadata(OrvuAsset& asset, const Meta_MetadataTable& metadata) {
  asset.setTitle(metadata->title);
  asset.setAssetDescription(metadata->description_p);
  asset.setDuration(static_cast<double>(metadata->duration));
  asset.setAspectRatio(static_cast<double>(metadata->aspectRatio));

  std::vector<std::string> posters;
  for (const auto& poster : metadata->posters) posters.push_back(poster.url);
  asset.setPosters(std::move(posters));

  std::vector<std::shared_ptr<ClosedCaption>> captions;
  for (const auto& caption : metadata->captions) {
    captions.push_back(std::make_shared<ClosedCaption>(
        caption.url, caption.lang, presentText(caption.label), presentText(caption.captionName),
        caption.isDefault, false));
  }
  asset.setCaptions(std::move(captions));

  std::vector<Chapter> chapters;
  for (const auto& chapter : metadata->chapters) {
    chapters.push_back(Chapter{text(chapter.id), chapter.title,
                               static_cast<double>(chapter.startTime), std::nullopt, std::nullopt});
  }
  asset.setChapters(std::move(chapters));

  // Without a configuration in the table neither setter runs.
  if (metadata->playerConfig.has()) {
    const Meta_PlayerConfig& config = *metadata->playerConfig;
    asset.setPlayerConfigId(text(config.id));
    asset.setPlayerConfig(*config.options);
  }
  fillStream(asset, metadata);
}

}  // namespace

bool OrvuAssetBuilder::isAcceptableVideoId(const std::string& videoId) {
  return isSafeFileNameComponent(videoId);
}

std::shared_ptr<OrvuAsset> OrvuAssetBuilder::build(
    const std::string& videoId, const Meta_MetadataTable& metadata,
    std::vector<std::shared_ptr<OrvuAsset::VideoQuality>> videoQualities) {
  // Comes before the registry is touched, so a refused id leaves no trace but the log line.
  if (!isAcceptableVideoId(videoId)) {
    log("Refused a video id that is not one safe file-name component", Lumeno::LogLevel::error);
    return nullptr;
  }
  auto registry = AssetListManager::shared();

  // Must be owned by a shared_ptr from the start, since the asset's own methods call
  // shared_from_this().
  auto asset = std::make_shared<OrvuAsset>(OrvuAsset::ConstructionKey(), videoId);
  fillMetadata(*asset, metadata);
  asset->setVideoQualities(std::move(videoQualities));

  using State = OrvuAsset::DownloadState;
  auto downloads = AssetPersistenceManager::shared();
  // In one step with the download's announcements. The disk and the tasks
  // say what the video holds; but a start whose key is still on its way has
  // no task yet, nor has a pause held for it: a newer object of the video
  // then takes the state last announced from the object it replaces.
  auto section = downloads->enterEventGate();
  auto state = downloads->downloadState(asset);
  double percent = state == State::downloaded ? 1.0 : 0.0;
  if (auto previous = registry->following(asset); previous != asset) {
    const auto announced = previous->downloadState();
    // Only a running or paused download is taken over from the older object. If that one last
    // announced downloaded but the manager finds nothing, the new object stays notDownloaded.
    if (state == State::notDownloaded &&
        (announced == State::downloading || announced == State::paused))
      state = announced;
    // Progress carries over only when both agree on the state. An older object downloading at 0.4
    // gives 0.4; if the manager says paused while it says downloading, the new object starts at 0.
    // A downloaded video keeps 1.
    if (state == announced && state != State::downloaded) percent = previous->percentDownload();
  }
  asset->setDownloadState(state);
  asset->setPercentDownload(percent);
  // Registered last and still inside the section, so whoever finds the asset through the registry
  // sees its metadata, state and progress filled in.
  registry->registerAsset(asset);
  return asset;
}

}  // namespace orvu
