// What a licence answer hands to the asset besides the licence: the
// watermark definitions and the server's resume position.

#include <cmath>
#include <cstdint>
#include <limits>

#include "OrvuFramework/Core/AssetListManager.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"
#include "OrvuFramework/UIPlayer/WaterMarkStorageManager.hpp"
#include "Platform/Dispatch/Clock.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Base64.hpp"

namespace orvu {
namespace {

constexpr std::int32_t kResumeTimescale = 1'000'000'000;

}  // namespace

void OrvuAsset::handleWaterMarkPayload(std::optional<std::string> payload,
                                       Credentials credentials) {
  // Read before the licence goes back: the item it makes ready must find the
  // marks when the screen handles it, however busy the background queues are.
  std::optional<std::vector<std::uint8_t>> bytes;
  if (payload && !payload->empty()) bytes = platform::Base64::decode(*payload);
  // No payload clears the list; an unreadable one changes nothing.
  std::optional<std::vector<WaterMarkInfo>> marks;
  if (bytes) {
    marks = WaterMarkInfo::decodeList(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!marks) return;
  }
  setWaterMarks(marks);
  // Only the licence of the offline copy changes what offline playback reads.
  auto offline = offlineCredentials();
  if (!offline || !(*offline == credentials)) return;
  // The store writes its file: not on the licence's queue. The work holds
  // the asset until it has run.
  platform::DispatchQueue::global(platform::DispatchQueue::QoS::background)
      ->async([self = shared_from_this(), marks = std::move(marks)]() mutable {
        WaterMarkStorageManager::shared()->replaceWaterMarks(self->videoId(), std::move(marks));
      });
}

void OrvuAsset::applyResumeTime(std::int64_t seconds, std::int64_t thresholdMilliseconds) {
  // A position before the start, or past what a nanosecond time can hold,
  // is no position.
  if (seconds < 0 || seconds > std::numeric_limits<std::int64_t>::max() / kResumeTimescale) return;
  platform::CMTime candidate(seconds * kResumeTimescale, kResumeTimescale);

  auto records = AssetListManager::shared()->assetsLastPlaybackTimeSet();
  auto record = records.find(videoId_);
  if (record != records.end()) {
    auto timestamp = record->second.find("timestamp");
    if (timestamp != record->second.end()) {
      double ageMilliseconds = std::fabs(timestamp->second - platform::Clock::wallNow()) * 1000.0;
      // A local position saved within the threshold stands.
      if (!(ageMilliseconds > static_cast<double>(thresholdMilliseconds))) return;
    }
  }
  setPlaybackResumeTime(candidate);
}

}  // namespace orvu
