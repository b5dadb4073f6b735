#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "OrvuFramework/Telemetry/TallyoSourceType.hpp"

namespace orvu {
class OrvuAsset;
}

// The parts of the analytics session document that come from the asset and
// the platform, each a JSON value ready to be put under its key. Stateless
// readers of the asset and the stand-ins; any thread.
namespace orvu::TallyoSessionDocument {

// The media's length as the coverage lists count it: whole seconds,
// truncated; 0 for an absent or non-finite duration; at most `cap`.
std::int64_t coveredSeconds(std::optional<double> duration, double cap);

// "embedInfo": the credentials chosen by the source type, "playbackInfo"
// from the online credentials first.
nlohmann::json embedInfo(const OrvuAsset& asset, TallyoSourceType sourceType);
// "languages": the current locale and the preferred languages.
nlohmann::json languages();
// "toolkit": the library's Flutter plug-in, else its React Native module;
// none when neither is found.
std::optional<nlohmann::json> toolkit(const std::string& flutterPluginBundleIdentifier,
                                      const std::string& reactNativeSuiteName);
// "device": {"ios": {...}} with `clientAppVersion`.
nlohmann::json device(const std::string& clientAppVersion);
// "media": id, title and duration (0 when absent or not finite).
nlohmann::json media(const OrvuAsset& asset);

// An optional "+" or "-", then digits only, fitting 64 bits; after "-" only
// zeros read (as 0).
std::optional<std::uint64_t> unsignedDecimal(std::string_view text);

// A copy for the log: the values of "embedInfo"."otp", "token" and a
// non-empty "playbackInfo" masked.
nlohmann::json maskedForLog(nlohmann::json document);

}  // namespace orvu::TallyoSessionDocument
