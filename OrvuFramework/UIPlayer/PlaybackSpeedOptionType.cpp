#include "OrvuFramework/UIPlayer/PlaybackSpeedOptionType.hpp"

namespace orvu {

nlohmann::json PlaybackSpeedOptionType::toJson() const {
  return {{"text", text}, {"rate", rate}};
}

std::optional<PlaybackSpeedOptionType> PlaybackSpeedOptionType::fromJson(
    const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  auto text = json.find("text");
  auto rate = json.find("rate");
  if (text == json.end() || !text->is_string() || rate == json.end() || !rate->is_number()) {
    return std::nullopt;
  }
  return PlaybackSpeedOptionType{false, text->get<std::string>(), rate->get<float>()};
}

}  // namespace orvu
