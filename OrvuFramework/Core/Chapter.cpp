/*
 * Converts a chapter between its value form and a JSON object, refusing bad input instead of
 * repairing it. Decoding checks the three required keys before it builds anything, then reads the
 * two optional times. Encoding applies the same finiteness rule, so an object it returns can be
 * decoded again.
 */
#include "OrvuFramework/Core/Chapter.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace orvu {

namespace {

// Absent and null both mean "no value"; any other non-number refuses the
// whole object.
bool readOptionalTime(const nlohmann::json& object, const char* key, std::optional<double>& out) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_number() || !std::isfinite(found->get<double>())) return false;
  out = found->get<double>();
  return true;
}

}  // namespace

std::optional<Chapter> Chapter::decode(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  auto id = object.find("id");
  auto title = object.find("title");
  auto start = object.find("startTime");
  if (id == object.end() || !id->is_string()) return std::nullopt;
  if (title == object.end() || !title->is_string()) return std::nullopt;
  // The type test must come first, because get<double>() throws on a text. Integers count as
  // numbers, so a start of 12 reads as 12.0.
  if (start == object.end() || !start->is_number() || !std::isfinite(start->get<double>())) {
    return std::nullopt;
  }
  Chapter chapter;
  chapter.id = id->get<std::string>();
  chapter.title = title->get<std::string>();
  chapter.startTime = start->get<double>();
  // An "endTime" of null passes and leaves the field absent, while "endTime": "9" refuses the
  // whole chapter.
  if (!readOptionalTime(object, "endTime", chapter.endTime)) return std::nullopt;
  if (!readOptionalTime(object, "displayTime", chapter.displayTime)) return std::nullopt;
  return chapter;
}

std::optional<nlohmann::json> Chapter::encode() const {
  auto finite = [](const std::optional<double>& t) { return !t || std::isfinite(*t); };
  if (!std::isfinite(startTime) || !finite(endTime) || !finite(displayTime)) return std::nullopt;
  nlohmann::json object = {{"id", id}, {"title", title}, {"startTime", startTime}};
  if (endTime) object["endTime"] = *endTime;
  if (displayTime) object["displayTime"] = *displayTime;
  return object;
}

}  // namespace orvu
