#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Foundation/Date.hpp"

namespace platform {

// A typed value of a property list or a defaults suite. Integers and doubles
// are distinct kinds: integer 1 is not double 1.0, and the typed readers do
// not convert between them (stricter than the platform's number bridging).
// A plain value: copy it freely; not synchronised.
class PropertyValue {
 public:
  using Data = std::vector<std::uint8_t>;
  using Array = std::vector<PropertyValue>;
  using Dictionary = std::map<std::string, PropertyValue, std::less<>>;

  enum class Kind { text, integer, real, boolean, data, date, array, dictionary };

  PropertyValue(std::string value) : value_(std::move(value)) {}
  PropertyValue(std::string_view value) : value_(std::string(value)) {}
  PropertyValue(const char* value) : value_(std::string(value)) {}
  // Any integer type but bool; 64-bit unsigned values must fit in int64.
  template <std::integral T>
  requires(!std::same_as<T, bool>) PropertyValue(T value)
      : value_(static_cast<std::int64_t>(value)) {}
  PropertyValue(double value) : value_(value) {}
  PropertyValue(bool value) : value_(value) {}
  PropertyValue(Data value) : value_(std::move(value)) {}
  PropertyValue(Date value) : value_(value) {}
  PropertyValue(Array value) : value_(std::move(value)) {}
  PropertyValue(Dictionary value) : value_(std::move(value)) {}

  Kind kind() const { return static_cast<Kind>(value_.index()); }

  // Scalars by value when the kind matches, none otherwise.
  std::optional<std::string> string() const;
  std::optional<std::int64_t> integer() const;
  std::optional<double> real() const;
  std::optional<bool> boolean() const;
  std::optional<Date> date() const;
  // Larger values by pointer into this value; null when the kind differs.
  const std::string* stringPointer() const { return std::get_if<std::string>(&value_); }
  const Data* data() const { return std::get_if<Data>(&value_); }
  const Array* array() const { return std::get_if<Array>(&value_); }
  const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value_); }
  Array* array() { return std::get_if<Array>(&value_); }
  Dictionary* dictionary() { return std::get_if<Dictionary>(&value_); }

  // The value under `key` when this is a dictionary holding it.
  const PropertyValue* find(std::string_view key) const;

  friend bool operator==(const PropertyValue&, const PropertyValue&) = default;

 private:
  // The order matches Kind.
  std::variant<std::string, std::int64_t, double, bool, Data, Date, Array, Dictionary> value_;
};

}  // namespace platform
