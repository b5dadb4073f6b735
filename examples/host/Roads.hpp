#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "examples/host/Host.hpp"

namespace host {

// One road through the library: a name and the steps that walk it; true when
// it ended as expected.
struct Road {
  std::string id;  // short, for tests: "online-fps"
  std::string name;
  std::function<bool(Host&, testsupport::VideoService&)> walk;
};

// In the order the host walks them.
std::vector<Road> roads();
// The road with `id`; throws std::out_of_range for an unknown one.
const Road& road(const std::string& id);

// Steps that several roads take.
// The asset of `videoId` played online with a signed `token` (and the
// host's player options, if any) until the playback delegate hears "ready to
// play"; none when either step fails.
std::shared_ptr<orvu::OrvuAsset> readyOnline(
    Host& host, testsupport::VideoService& service, const std::string& videoId,
    const std::string& token, const std::shared_ptr<orvu::PlayerOptions>& options = nullptr);
// The app enters the background; true once the library sent the counts of the
// public calls made since its last upload.
bool enterBackgroundSendingUsage(testsupport::VideoService& service);
// The counts of the last API-usage upload the service received, by the
// call's key; an empty object when there is none.
nlohmann::json lastUsageCounts(const testsupport::VideoService& service);
// What the download list holds for every state a download can be in.
std::vector<orvu::DownloadInfo> listOfDownloads();
// The notifications named `name` that the host heard so far.
std::size_t heard(const Host& host, std::string_view name);
// The packages in Library/Downloads.
std::size_t packagesOnDisk();
// Pumps the main queue until the download list holds one video, downloaded
// (a download's end); false after `seconds`.
bool waitUntilListedDownloaded(double seconds = 30);

}  // namespace host
