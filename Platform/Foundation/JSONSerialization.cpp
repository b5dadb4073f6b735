/*
 * Converts between JSON text, nlohmann-json values and property values, and reports a failure as
 * an empty optional with a reason. Text becomes property values through jsonObject() and then
 * propertyValue(); the way back is json() and then data(). Two recursive walks, toProperty() and
 * toJson(), do the conversion between the value types. Both start at depth 0 and give up the whole
 * result at the first element that has no counterpart, so a caller never receives a partly
 * converted tree.
 */
#include "Platform/Foundation/JSONSerialization.hpp"

#include <limits>

namespace platform {

namespace {

// T appears only in the return type, so callers have to name it. With a null `error` the reason is
// dropped and the result is still none.
template <typename T>
std::optional<T> fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return std::nullopt;
}

std::optional<PropertyValue> toProperty(const nlohmann::json& value, int depth,
                                        std::string* error) {
  using Type = nlohmann::json::value_t;
  // Checked before the kind, so scalars count too: a number inside 256 arrays sits at depth 256
  // and passes, inside 257 it fails.
  if (depth > JSONSerialization::maxDepth) return fail<PropertyValue>(error, "nesting too deep");
  switch (value.type()) {
    case Type::string:
      return PropertyValue(value.get_ref<const std::string&>());
    case Type::boolean:
      return PropertyValue(value.get<bool>());
    case Type::number_integer:
      return PropertyValue(value.get<std::int64_t>());
    case Type::number_unsigned: {
      auto v = value.get<std::uint64_t>();
      // Parsed non-negative integers arrive as unsigned, even small ones. 9223372036854775807
      // still fits; 9223372036854775808 is refused here, as the cast would turn it negative.
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return fail<PropertyValue>(error, "integer out of range");
      return PropertyValue(static_cast<std::int64_t>(v));
    }
    case Type::number_float:
      return PropertyValue(value.get<double>());
    case Type::array: {
      PropertyValue::Array items;
      for (const auto& item : value) {
        auto converted = toProperty(item, depth + 1, error);
        // The inner call has already written the reason, so it is passed up unchanged.
        if (!converted) return std::nullopt;
        items.push_back(std::move(*converted));
      }
      return PropertyValue(std::move(items));
    }
    case Type::object: {
      PropertyValue::Dictionary entries;
      for (const auto& [key, item] : value.items()) {
        auto converted = toProperty(item, depth + 1, error);
        if (!converted) return std::nullopt;
        entries.insert_or_assign(key, std::move(*converted));
      }
      return PropertyValue(std::move(entries));
    }
    default:
      return fail<PropertyValue>(error, "JSON null or binary has no property-list form");
  }
}

std::optional<nlohmann::json> toJson(const PropertyValue& value, int depth, std::string* error) {
  using Kind = PropertyValue::Kind;
  if (depth > JSONSerialization::maxDepth) return fail<nlohmann::json>(error, "nesting too deep");
  // Each dereference below relies on kind() having named the form that its accessor returns.
  switch (value.kind()) {
    case Kind::text:
      return nlohmann::json(*value.stringPointer());
    case Kind::integer:
      return nlohmann::json(*value.integer());
    case Kind::real:
      return nlohmann::json(*value.real());
    case Kind::boolean:
      return nlohmann::json(*value.boolean());
    case Kind::array: {
      auto out = nlohmann::json::array();
      for (const auto& item : *value.array()) {
        auto converted = toJson(item, depth + 1, error);
        if (!converted) return std::nullopt;
        out.push_back(std::move(*converted));
      }
      return out;
    }
    case Kind::dictionary: {
      auto out = nlohmann::json::object();
      for (const auto& [key, item] : *value.dictionary()) {
        auto converted = toJson(item, depth + 1, error);
        if (!converted) return std::nullopt;
        out[key] = std::move(*converted);
      }
      return out;
    }
    case Kind::data:
    case Kind::date:
      break;
  }
  return fail<nlohmann::json>(error, "data and dates have no JSON form");
}

}  // namespace

std::optional<nlohmann::json> JSONSerialization::jsonObject(std::string_view text,
                                                            std::string* error) {
  bool tooDeep = false;
  // The parser itself does not recurse; the depth limit protects the
  // recursive walks that callers make over the result.
  auto callback = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    // The flag is never reset: once one value is too deep, each later callback returns false and
    // the parser drops what it reads instead of storing it.
    if (depth > maxDepth) tooDeep = true;
    return !tooDeep;
  };
  // The final false turns parse exceptions off; a syntax error yields a discarded value instead.
  auto parsed = nlohmann::json::parse(text.begin(), text.end(), callback, false);
  // Has to come before the result is used: values dropped by the callback are not a syntax error,
  // so `parsed` alone would not reveal them. Text that is both too deep and malformed after that
  // point reports the depth.
  if (tooDeep) return fail<nlohmann::json>(error, "nesting too deep");
  if (parsed.is_discarded()) return fail<nlohmann::json>(error, "not valid JSON");
  return parsed;
}

std::optional<std::string> JSONSerialization::data(const nlohmann::json& value,
                                                   std::string* error) {
  try {
    // dump() writes NaN and infinities as null without throwing, so such a real does not survive a
    // round trip through text.
    return value.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail<std::string>(error, e.what());
  }
}

std::optional<PropertyValue> JSONSerialization::propertyValue(const nlohmann::json& value,
                                                              std::string* error) {
  return toProperty(value, 0, error);
}

std::optional<nlohmann::json> JSONSerialization::json(const PropertyValue& value,
                                                      std::string* error) {
  return toJson(value, 0, error);
}

}  // namespace platform
