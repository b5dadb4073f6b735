/*
 * Checks parsing and writing of JSON text and its conversion to and from property values. Failures
 * come back as an empty result, with a message where one is asked for, and not as exceptions.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Foundation/JSONSerialization.hpp"

using platform::Date;
using platform::JSONSerialization;
using platform::PropertyValue;

TEST(JSONSerialization, ParsesObjectsAndFragmentsAndRefusesInvalidText) {
  auto object = JSONSerialization::jsonObject(R"({"text":"Normal","rate":1.0})");
  ASSERT_TRUE(object);
  EXPECT_EQ((*object)["text"], "Normal");
  EXPECT_EQ(JSONSerialization::jsonObject("42"), nlohmann::json(42));

  // A parser that recursed once per bracket could exhaust the stack on this text; it has to end in
  // an ordinary error.
  std::string deep(100'000, '[');
  for (std::string bad : {"", "{", "{\"a\":}", "[1,]", "nul", "\"\xff\"", "1 2", deep.c_str()}) {
    std::string error;
    EXPECT_FALSE(JSONSerialization::jsonObject(bad, &error)) << bad.substr(0, 10);
    EXPECT_FALSE(error.empty());
  }
}

TEST(JSONSerialization, DataRefusesInvalidUtf8InsteadOfThrowing) {
  EXPECT_EQ(JSONSerialization::data(nlohmann::json{{"a", 1}}), R"({"a":1})");
  std::string error;
  EXPECT_FALSE(JSONSerialization::data(nlohmann::json("\xff"), &error));
  EXPECT_FALSE(error.empty());
}

TEST(JSONSerialization, ConvertsToAndFromPropertyValues) {
  auto parsed = JSONSerialization::jsonObject(R"({"n":-3,"u":7,"r":0.75,"b":true,"s":"x",
                                                  "a":[1,{"k":[]}]})");
  ASSERT_TRUE(parsed);
  auto value = JSONSerialization::propertyValue(*parsed);
  PropertyValue expected = PropertyValue::Dictionary{
      {"n", -3},
      {"u", 7},
      {"r", 0.75},
      {"b", true},
      {"s", "x"},
      {"a", PropertyValue::Array{1, PropertyValue::Dictionary{{"k", PropertyValue::Array{}}}}}};
  EXPECT_EQ(value, expected);
  EXPECT_EQ(JSONSerialization::json(expected), parsed);

  // Null matches no property kind, and one inside an array refuses the whole array. The number is
  // 2^64 - 1, above the largest signed 64-bit integer.
  for (const char* noForm : {"null", "[1,null]", "18446744073709551615"}) {
    EXPECT_FALSE(JSONSerialization::propertyValue(*JSONSerialization::jsonObject(noForm)))
        << noForm;
  }
  // Dates and data have no JSON form, at the top or nested.
  EXPECT_FALSE(JSONSerialization::json(PropertyValue(Date{1})));
  EXPECT_FALSE(JSONSerialization::json(PropertyValue::Array{PropertyValue::Data{1}}));
}
