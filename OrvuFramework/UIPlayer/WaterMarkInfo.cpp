/*
 * Reads watermark definitions from JSON or property lists and writes them back as property lists.
 * Each source gets a small lookup that turns a member into the same variant, so a single decoder,
 * decodeMembers, holds the rules for both. Failure travels as an empty optional from the member up
 * to the whole list. Encoding uses the same keys, so fromPropertyList can read its output.
 */
#include "OrvuFramework/UIPlayer/WaterMarkInfo.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <variant>

#include "Platform/Foundation/JSONSerialization.hpp"

namespace orvu {
namespace {

// One member of a coded definition, whichever coding it came from.
struct Absent {};  // missing or null
struct Other {};   // neither text nor number
using Member = std::variant<Absent, std::string, double, Other>;
using Members = std::function<Member(const char* key)>;

// JSON null counts as missing. Integers and reals both arrive as double, while a boolean, array or
// object becomes Other.
Member jsonMember(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return Absent{};
  if (found->is_string()) return found->get<std::string>();
  if (found->is_number()) return found->get<double>();
  return Other{};
}

Member plistMember(const platform::PropertyValue& dictionary, const char* key) {
  const auto* found = dictionary.find(key);
  if (!found) return Absent{};
  if (const auto* text = found->stringPointer()) return *text;
  // A property list keeps reals and integers apart; both end up as double, so an integer 12 reads
  // as 12.0.
  if (auto real = found->real()) return *real;
  if (auto integer = found->integer()) return static_cast<double>(*integer);
  return Other{};
}

// False when the member is there but no number.
bool readNumber(const Members& members, const char* key, std::optional<double>& out) {
  auto member = members(key);
  // Absence is a success that leaves `out` untouched, so the optional stays empty.
  if (std::holds_alternative<Absent>(member)) return true;
  if (const auto* number = std::get_if<double>(&member)) {
    out = *number;
    return true;
  }
  return false;
}

std::optional<WaterMarkInfo> decodeMembers(const Members& members) {
  auto type = members("type");
  auto text = members("text");
  auto color = members("color");
  const auto* typeText = std::get_if<std::string>(&type);
  const auto* textText = std::get_if<std::string>(&text);
  const auto* colorText = std::get_if<std::string>(&color);
  // get_if gives null for any other alternative, so a missing member and one of the wrong kind are
  // refused alike.
  if (!typeText || !textText || !colorText) return std::nullopt;
  auto kind = WaterMarkInfo::Type::fromRawValue(*typeText);
  if (!kind) return std::nullopt;
  WaterMarkInfo info;
  info.type = *kind;
  info.text = *textText;
  // Text that is no colour does not refuse the definition; it only leaves the colour empty.
  info.color = CodableColor::fromText(*colorText);
  // The && chain stops at the first member of the wrong kind; the half-filled info is then
  // dropped.
  bool numbers =
      readNumber(members, "alpha", info.alpha) && readNumber(members, "x", info.originX) &&
      readNumber(members, "y", info.originY) && readNumber(members, "size", info.size) &&
      readNumber(members, "interval", info.interval) && readNumber(members, "skip", info.skip);
  if (!numbers) return std::nullopt;
  return info;
}

// All or nothing: one unreadable element among three gives none, not a list of two. An empty array
// gives an empty list, which differs from none.
template <class Array, class Decode>
std::optional<std::vector<WaterMarkInfo>> decodeAll(const Array& array, Decode decode) {
  std::vector<WaterMarkInfo> list;
  list.reserve(array.size());
  for (const auto& element : array) {
    auto info = decode(element);
    if (!info) return std::nullopt;
    list.push_back(std::move(*info));
  }
  return list;
}

}  // namespace

CodableColor CodableColor::fromText(std::string_view text) {
  return CodableColor{platform::UIColor::fromHexString(text)};
}

std::string CodableColor::text() const {
  return wrappedValue ? wrappedValue->hexString() : std::string();
}

std::optional<WaterMarkInfo> WaterMarkInfo::fromJSON(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  return decodeMembers([&](const char* key) { return jsonMember(object, key); });
}

std::optional<WaterMarkInfo> WaterMarkInfo::fromPropertyList(
    const platform::PropertyValue& dictionary) {
  if (!dictionary.dictionary()) return std::nullopt;
  // The lambda refers to the caller's dictionary, which is fine because decodeMembers uses it only
  // during this call.
  return decodeMembers([&](const char* key) { return plistMember(dictionary, key); });
}

std::optional<std::vector<WaterMarkInfo>> WaterMarkInfo::listFromPropertyList(
    const platform::PropertyValue& array) {
  const auto* elements = array.array();
  if (!elements) return std::nullopt;
  return decodeAll(*elements, [](const platform::PropertyValue& e) { return fromPropertyList(e); });
}

std::optional<std::vector<WaterMarkInfo>> WaterMarkInfo::decodeList(std::string_view json) {
  auto parsed = platform::JSONSerialization::jsonObject(json);
  // Text that does not parse and text whose top level is no array both give none.
  if (!parsed || !parsed->is_array()) return std::nullopt;
  return decodeAll(*parsed, [](const nlohmann::json& e) { return fromJSON(e); });
}

platform::PropertyValue WaterMarkInfo::encoded() const {
  platform::PropertyValue::Dictionary members{
      {"type", type.rawValue()}, {"text", text}, {"color", color.text()}};
  // Pointers to this object's own members, so the optionals are tested in place instead of copied.
  const std::pair<const char*, const std::optional<double>*> numbers[] = {
      {"x", &originX}, {"y", &originY},         {"alpha", &alpha},
      {"size", &size}, {"interval", &interval}, {"skip", &skip}};
  // An empty optional writes no key, which readNumber later takes as absent; a stored 0 is
  // written, since the test is for presence, not value.
  for (const auto& [key, value] : numbers)
    if (*value) members.emplace(key, **value);
  return members;
}

platform::PropertyValue WaterMarkInfo::encodedList(const std::vector<WaterMarkInfo>& list) {
  platform::PropertyValue::Array array;
  array.reserve(list.size());
  for (const auto& info : list) array.push_back(info.encoded());
  return array;
}

}  // namespace orvu
