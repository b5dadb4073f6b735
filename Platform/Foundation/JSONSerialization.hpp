#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/PropertyValue.hpp"

namespace platform {

// JSON coding on nlohmann-json that never throws: failures give none and a
// one-line reason in `error`. Top-level fragments (a bare number or text)
// are accepted. Stateless; safe from any thread.
struct JSONSerialization {
  static constexpr int maxDepth = 256;

  static std::optional<nlohmann::json> jsonObject(std::string_view text,
                                                  std::string* error = nullptr);
  // Compact text; fails on text that is not valid UTF-8.
  static std::optional<std::string> data(const nlohmann::json& value, std::string* error = nullptr);

  // Between JSON and property values. JSON null, and integers beyond int64,
  // have no property form; data and dates have no JSON form.
  static std::optional<PropertyValue> propertyValue(const nlohmann::json& value,
                                                    std::string* error = nullptr);
  static std::optional<nlohmann::json> json(const PropertyValue& value,
                                            std::string* error = nullptr);
};

}  // namespace platform
