/*
 * Converts speed rows to and from their JSON form and supplies the built-in list. That list is
 * itself JSON text and goes through decodeList and fromJson, so built-in and stored rows pass the
 * same checks. Failures are reported as an empty list, a null row or no value.
 */
#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"

#include <cmath>

#include "OrvuFramework/Core/Utilities.hpp"
#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/JSONSerialization.hpp"

namespace orvu {
namespace {

constexpr std::string_view kDefaultSpeeds = R"([
  {"rate": 0.75, "text": "0.75x"},
  {"rate": 1.0, "text": "Normal"},
  {"rate": 1.25, "text": "1.25x"},
  {"rate": 1.50, "text": "1.5x"},
  {"rate": 1.75, "text": "1.75x"},
  {"rate": 2.0, "text": "2x"}
])";

// The least magnitude that rounds to an infinite float.
constexpr double kBeyondFloat = 0x1.ffffffp127;

std::string key(PlaybackSpeedOptionType::CodingKeys::Case codingKey) {
  return std::string(PlaybackSpeedOptionType::CodingKeys(codingKey).rawValue());
}

std::vector<std::shared_ptr<PlaybackSpeedOptionType>> decodeList(std::string_view text) {
  auto list = platform::JSONSerialization::jsonObject(text);
  if (!list || !list->is_array()) return {};
  std::vector<std::shared_ptr<PlaybackSpeedOptionType>> rows;
  for (const auto& item : *list) {
    auto row = PlaybackSpeedOptionType::fromJson(item);
    // One bad row discards the whole list, so a caller gets the complete list or an empty one.
    if (!row) return {};
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<std::shared_ptr<PlaybackSpeedOptionType>> PlaybackSpeedOptionType::defaultSpeeds() {
  // Allocated once and not deleted, so the list stays usable while other statics are destroyed at
  // exit. Since readers share the rows, a mark set through one copy of the vector shows in the
  // others.
  static auto* instance =
      new platform::PerLaunch<std::vector<std::shared_ptr<PlaybackSpeedOptionType>>>(
          [] { return decodeList(kDefaultSpeeds); });
  return instance->get();
}

std::optional<nlohmann::ordered_json> PlaybackSpeedOptionType::toJson() const {
  if (!std::isfinite(rate_)) return std::nullopt;
  nlohmann::ordered_json object;
  object[key(CodingKeys::text)] = text_;
  object[key(CodingKeys::rate)] = shortestDouble(rate_);
  return object;
}

std::shared_ptr<PlaybackSpeedOptionType> PlaybackSpeedOptionType::fromJson(
    const nlohmann::json& object) {
  if (!object.is_object()) return nullptr;
  auto text = object.find(key(CodingKeys::text));
  auto rate = object.find(key(CodingKeys::rate));
  if (text == object.end() || !text->is_string() || rate == object.end() || !rate->is_number()) {
    return nullptr;
  }
  // A number that would round past the float's largest value does not fit:
  // refused like a mistyped member, never turned into an infinite rate.
  auto value = rate->get<double>();
  // The limit lies halfway between the largest float and 2^128: a value just above the largest
  // float still rounds down to it and passes, while 1e39 is refused. Written as a negated
  // less-than so that NaN is refused too.
  if (!(std::abs(value) < kBeyondFloat)) return nullptr;
  return std::make_shared<PlaybackSpeedOptionType>(false, text->get<std::string>(),
                                                   static_cast<float>(value));
}

}  // namespace orvu
