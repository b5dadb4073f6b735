/*
 * Typed reads of a property value: each reader asks the variant for exactly one type and gives
 * none on any other, so nothing is converted.
 */
#include "Platform/Foundation/PropertyValue.hpp"

namespace platform {

namespace {
template <typename T, typename V>
std::optional<T> scalar(const V& value) {
  // Copies the value out, so the result outlives the PropertyValue.
  if (auto p = std::get_if<T>(&value)) return *p;
  return std::nullopt;
}
}  // namespace

std::optional<std::string> PropertyValue::string() const {
  return scalar<std::string>(value_);
}
std::optional<std::int64_t> PropertyValue::integer() const {
  return scalar<std::int64_t>(value_);
}
std::optional<double> PropertyValue::real() const {
  return scalar<double>(value_);
}
std::optional<bool> PropertyValue::boolean() const {
  return scalar<bool>(value_);
}
std::optional<Date> PropertyValue::date() const {
  return scalar<Date>(value_);
}

const PropertyValue* PropertyValue::find(std::string_view key) const {
  auto dict = dictionary();
  if (!dict) return nullptr;
  // The map's transparent comparison lets it search by string_view without building a string.
  auto it = dict->find(key);
  return it == dict->end() ? nullptr : &it->second;
}

}  // namespace platform
