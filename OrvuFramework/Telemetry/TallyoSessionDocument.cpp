/*
 * Builds the parts of an analytics session document as JSON and masks a finished document for
 * logging. Each builder reads its values afresh from the asset or the platform and returns an
 * object of its own, with no state kept between calls. Absent asset texts become empty strings and
 * unusable durations become zero, so their keys stay present, while a toolkit that is not found
 * gives none. The masking looks for the credential keys that embedInfo() writes, so the two have
 * to change together.
 */
#include "OrvuFramework/Telemetry/TallyoSessionDocument.hpp"

#include <cmath>
#include <limits>

#include "OrvuFramework/Core/LibraryInfo.hpp"
#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Core/Utilities.hpp"
#include "OrvuFramework/Core/WholeSeconds.hpp"
#include "Platform/Foundation/Bundle.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/Locale.hpp"
#include "Platform/Foundation/ProcessInfo.hpp"
#include "Platform/Foundation/UserDefaults.hpp"
#include "Platform/UIKit/UIDevice.hpp"

namespace orvu::TallyoSessionDocument {
namespace {

constexpr const char* kMask = "****";

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  // An empty value counts as missing, so an empty plugin entry does not replace a value taken from
  // the bundle.
  if (text && text->empty()) return std::nullopt;
  return text;
}

std::optional<nlohmann::json> flutterToolkit(const std::string& bundleIdentifier) {
  auto plugin = platform::Bundle::forIdentifier(bundleIdentifier);
  if (!plugin) return std::nullopt;
  auto shortVersion = plugin->object(platform::Bundle::kShortVersionKey);
  if (!shortVersion) return std::nullopt;
  nlohmann::json toolkit = {{"name", "flutter"}, {"version", *shortVersion}};
  if (auto pluginVersion = nonEmpty(plugin->object("PluginVersionString"))) {
    toolkit["version"] = *pluginVersion;
    toolkit["versionMisMatch"] = true;
  }
  std::optional<std::uint64_t> code;
  if (auto bundleVersion = nonEmpty(plugin->object(platform::Bundle::kVersionKey))) {
    code = unsignedDecimal(*bundleVersion);
    if (code) toolkit["versionCode"] = *code;
  }
  if (auto pluginCode = nonEmpty(plugin->object("PluginVersionCode"))) {
    auto number = unsignedDecimal(*pluginCode);
    // The plugin's number wins and is flagged only when it differs: 12 and "12" change nothing, 12
    // and "13" give 13 with the flag. If the bundle version is no plain number, such as "1.2",
    // `code` is empty and the plugin's number is used and flagged too.
    if (number && (!code || *number != *code)) {
      toolkit["versionCode"] = *number;
      toolkit["versionCodeMisMatch"] = true;
    }
  }
  return toolkit;
}

std::optional<nlohmann::json> reactNativeToolkit(const std::string& suiteName) {
  auto suite = platform::UserDefaults::suite(suiteName);
  if (suite->status() == platform::UserDefaults::Status::refusedName) return std::nullopt;
  auto info = suite->dictionary("rnToolkitInfo");
  if (!info || info->empty()) return std::nullopt;
  // Every entry is checked, not just the two used below, so one extra value of another type means
  // no toolkit is reported.
  for (const auto& [key, value] : *info) {
    if (!value.stringPointer()) return std::nullopt;  // strings to strings only
  }
  auto name = info->find("name");
  auto version = info->find("version");
  if (name == info->end() || version == info->end()) return std::nullopt;
  return nlohmann::json{{"name", *name->second.stringPointer()},
                        {"version", *version->second.stringPointer()}};
}

}  // namespace

std::int64_t coveredSeconds(std::optional<double> duration, double cap) {
  // This check has to come before the cap, because std::min would turn an infinite duration into
  // `cap` instead of 0.
  if (!duration || !std::isfinite(*duration)) return 0;
  return wholeSeconds(std::min(*duration, cap)).value_or(0);
}

nlohmann::json embedInfo(const OrvuAsset& asset, TallyoSourceType sourceType) {
  const auto online = asset.onlineCredentials();
  const auto offline = asset.offlineCredentials();
  const auto& chosen = sourceType == TallyoSourceType::offline ? offline : online;

  // This does not follow `chosen`: the online value is tried first even for an offline source,
  // then the offline one, and the text stays empty when neither has it.
  std::string playbackInfo;
  if (online && online->playbackInfo) {
    playbackInfo = *online->playbackInfo;
  } else if (offline && offline->playbackInfo) {
    playbackInfo = *offline->playbackInfo;
  }
  nlohmann::json info = {{"playbackInfo", playbackInfo},
                         {"sourceType", std::string(sourceTypeText(sourceType))},
                         {"theme", asset.playerConfigId().value_or("")}};
  if (chosen) {
    // The token type's text is both a key and the value of "authType", so a reader of "authType"
    // knows which key holds the credential. Without chosen credentials both are left out.
    const std::string kind(chosen->tokenType.rawValue());
    info[kind] = chosen->token;  // "otp" or "token"
    info["authType"] = kind;
  }
  return info;
}

nlohmann::json languages() {
  return {{"preferred", platform::Locale::currentIdentifier()},
          {"known", platform::Locale::preferredLanguages()}};
}

std::optional<nlohmann::json> toolkit(const std::string& flutterPluginBundleIdentifier,
                                      const std::string& reactNativeSuiteName) {
  // Flutter takes precedence; the React Native suite is opened only when no Flutter toolkit is
  // found.
  if (auto flutter = flutterToolkit(flutterPluginBundleIdentifier)) return flutter;
  return reactNativeToolkit(reactNativeSuiteName);
}

nlohmann::json device(const std::string& clientAppVersion) {
  auto device = platform::UIDevice::current();
  // The boot time is the present minus the uptime: at 1,000,000 s with 3,600 s of uptime it is
  // 996,400.
  const double bootTime =
      platform::Date::now().timeIntervalSince1970 - platform::ProcessInfo::systemUptime();
  return {{"ios",
           {{"model", deviceModelIdentifier()},
            {"sysName", device->systemName()},
            {"sysVersion", device->systemVersion()},
            {"batteryLevel", device->batteryLevel()},
            {"lowPowerMode", platform::ProcessInfo::isLowPowerModeEnabled()},
            {"sdkVersion", LibraryInfo::version()},
            {"bundleVersion", LibraryInfo::version()},
            {"clientAppVersion", clientAppVersion},
            {"isDebug", false},
            {"lastBootTime", wholeSeconds(bootTime).value_or(0)}}}};
}

nlohmann::json media(const OrvuAsset& asset) {
  const auto duration = asset.duration();
  // TallyoRequest::body() refuses a document that holds NaN or an infinity, so such a duration is
  // written as 0 here rather than costing the whole upload.
  return {{"id", asset.videoId()},
          {"title", asset.title().value_or("")},
          {"duration", duration && std::isfinite(*duration) ? *duration : 0.0}};
}

// Takes one optional sign followed by digits only. "+7" gives 7 and "-0" gives 0, while "-5",
// "1.2", a lone sign and empty text give none.
std::optional<std::uint64_t> unsignedDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. The maximum ends in 5, so after 1844674407370955161
    // the digit 5 still fits and 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (negative && value != 0) return std::nullopt;
  return value;
}

// The document is taken by value, so the masks go into a copy and a caller that passes an lvalue
// keeps its credentials for sending.
nlohmann::json maskedForLog(nlohmann::json document) {
  auto embed = document.find("embedInfo");
  if (embed != document.end() && embed->is_object()) {
    for (const char* key : {"otp", "token"}) {
      // The key is tested first because operator[] would add a missing one, and the log would then
      // show a credential kind the document does not have.
      if (embed->contains(key)) (*embed)[key] = kMask;
    }
    // A credential of the same kind; an empty one says there is none.
    auto playbackInfo = embed->find("playbackInfo");
    if (playbackInfo != embed->end() && *playbackInfo != "") *playbackInfo = kMask;
  }
  return document;
}

}  // namespace orvu::TallyoSessionDocument
