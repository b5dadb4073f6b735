#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"

#include <cctype>
#include <nlohmann/json.hpp>

#include "Platform/Foundation/JSONSerialization.hpp"

namespace orvu {
namespace {

// A colour text: an optional "#" and 3, 6 or 8 hexadecimal digits.
bool isHexColour(const std::string& text) {
  std::string_view digits(text);
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return false;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// False when the member holds something other than a number or null.
bool readNumber(const nlohmann::json& object, const char* key, std::optional<double>& out) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_number()) return false;
  out = found->get<double>();
  return true;
}

std::optional<WaterMarkInfo> decodeOne(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  WaterMarkInfo info;
  auto type = object.find("type");
  if (type == object.end() || !type->is_string()) return std::nullopt;
  if (*type == "rtext") {
    info.type = WaterMarkInfo::Type::dynamic;
  } else if (*type == "text") {
    info.type = WaterMarkInfo::Type::staticText;
  } else {
    return std::nullopt;
  }
  auto text = object.find("text");
  auto color = object.find("color");
  if (text == object.end() || !text->is_string()) return std::nullopt;
  if (color == object.end() || !color->is_string()) return std::nullopt;
  info.text = text->get<std::string>();
  if (auto colour = color->get<std::string>(); isHexColour(colour)) info.color = colour;
  bool numbers = readNumber(object, "alpha", info.alpha) && readNumber(object, "x", info.originX) &&
                 readNumber(object, "y", info.originY) && readNumber(object, "size", info.size) &&
                 readNumber(object, "interval", info.interval) &&
                 readNumber(object, "skip", info.skip);
  if (!numbers) return std::nullopt;
  return info;
}

}  // namespace

std::optional<std::vector<WaterMarkInfo>> WaterMarkInfo::decodeList(std::string_view json) {
  auto parsed = platform::JSONSerialization::jsonObject(json);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  std::vector<WaterMarkInfo> list;
  list.reserve(parsed->size());
  for (const auto& element : *parsed) {
    auto info = decodeOne(element);
    if (!info) return std::nullopt;
    list.push_back(std::move(*info));
  }
  return list;
}

}  // namespace orvu
