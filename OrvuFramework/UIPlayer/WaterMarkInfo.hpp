#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "OrvuFramework/Core/RawTextCases.hpp"
#include "Platform/Foundation/PropertyValue.hpp"
#include "Platform/UIKit/UIColor.hpp"

namespace orvu {

// A colour coded as its colour text (platform::UIColor::hexString). Reading a
// text that is no colour gives no colour; a missing colour is written as ""
// so that it reads back as no colour, never as an invisible one.
struct CodableColor {
  std::optional<platform::UIColor> wrappedValue;

  static CodableColor fromText(std::string_view text);
  std::string text() const;

  friend bool operator==(const CodableColor&, const CodableColor&) = default;
};

// One watermark definition: its text, how it looks, where it starts and
// whether and how fast it moves. The scene applies the defaults of absent
// members. A plain value.
struct WaterMarkInfo {
  class Type {
   public:
    enum Case : std::uint8_t { dynamic, static_ };

    constexpr Type(Case value) noexcept : value_(value) {}
    constexpr operator Case() const noexcept { return value_; }

    // Exact, case-sensitive match of "rtext" (dynamic) or "text" (static_).
    static constexpr std::optional<Type> fromRawValue(std::string_view rawValue) {
      if (auto found = detail::caseForRawText<Case>(kRawTexts, rawValue)) return Type(*found);
      return std::nullopt;
    }
    constexpr std::string_view rawValue() const { return kRawTexts[value_]; }

   private:
    static constexpr std::array<std::string_view, 2> kRawTexts{"rtext", "text"};
    Case value_;
  };

  Type type = Type::static_;
  std::string text;
  std::optional<double> alpha;
  std::optional<double> originX;  // "x"
  std::optional<double> originY;  // "y"
  CodableColor color;
  std::optional<double> size;
  std::optional<double> interval;
  std::optional<double> skip;

  // A definition read from a JSON object or a property-list dictionary:
  // "type" ("rtext" or "text"), "text" and "color" (a text) are required;
  // "x", "y", "alpha", "size", "interval" and "skip" are numbers, absent or
  // null; other members are ignored. None when unreadable. Never throws.
  static std::optional<WaterMarkInfo> fromJSON(const nlohmann::json& object);
  static std::optional<WaterMarkInfo> fromPropertyList(const platform::PropertyValue& dictionary);
  // An array of definitions, none when it is no array or any one definition
  // is unreadable.
  static std::optional<std::vector<WaterMarkInfo>> listFromPropertyList(
      const platform::PropertyValue& array);
  // The JSON text of a licence answer's list, read as listFromPropertyList
  // reads an array.
  static std::optional<std::vector<WaterMarkInfo>> decodeList(std::string_view json);

  // The coded form: absent numbers are left out; "type", "text" and "color"
  // are always there.
  platform::PropertyValue encoded() const;
  static platform::PropertyValue encodedList(const std::vector<WaterMarkInfo>& list);

  friend bool operator==(const WaterMarkInfo&, const WaterMarkInfo&) = default;
};

}  // namespace orvu
