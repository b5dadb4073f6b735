/*
 * Checks the value type that holds one property-list item of a fixed kind. Readers answer only for
 * the kind stored, without converting, and equality looks at the kind as well as the contents.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/PropertyValue.hpp"

using platform::Date;
using platform::PropertyValue;

TEST(PropertyValue, TypedReadersAnswerOnlyForTheirKind) {
  PropertyValue text("abc"), integer(7), real(7.0), boolean(true);
  PropertyValue data(PropertyValue::Data{1, 2}), date(Date{5});
  PropertyValue array(PropertyValue::Array{1, "x"});
  PropertyValue dict(PropertyValue::Dictionary{{"k", 1}});

  EXPECT_EQ(text.string(), "abc");
  EXPECT_EQ(integer.integer(), 7);
  EXPECT_EQ(real.real(), 7.0);
  EXPECT_EQ(boolean.boolean(), true);
  EXPECT_EQ(*data.data(), (PropertyValue::Data{1, 2}));
  EXPECT_EQ(date.date(), Date{5});
  EXPECT_EQ(array.array()->size(), 2u);
  EXPECT_EQ(dict.find("k")->integer(), 1);

  // No conversions between kinds: an integer is not a double nor a bool.
  EXPECT_FALSE(integer.real());
  EXPECT_FALSE(real.integer());
  EXPECT_FALSE(boolean.integer());
  EXPECT_FALSE(integer.boolean());
  EXPECT_FALSE(text.data());
  // Looking up a key in something other than a dictionary gives null, just as a missing key does.
  EXPECT_EQ(text.find("k"), nullptr);
  EXPECT_EQ(dict.find("missing"), nullptr);
  // Narrow and unsigned C++ integers all become the one integer kind.
  EXPECT_EQ(PropertyValue(std::int8_t{-3}).integer(), -3);
  EXPECT_EQ(PropertyValue(3u).kind(), PropertyValue::Kind::integer);
}

TEST(PropertyValue, EqualityComparesKindAndValueDeeply) {
  // C++ itself finds 1 == 1.0 and 1 == true; here the differing kinds decide.
  EXPECT_NE(PropertyValue(1), PropertyValue(1.0));
  EXPECT_NE(PropertyValue(1), PropertyValue(true));
  EXPECT_NE(PropertyValue("1"), PropertyValue(1));
  PropertyValue a(PropertyValue::Dictionary{{"list", PropertyValue::Array{1, 2.5, "x"}}});
  PropertyValue b(PropertyValue::Dictionary{{"list", PropertyValue::Array{1, 2.5, "x"}}});
  // Differs only in the last list item, so the comparison must descend to it.
  PropertyValue c(PropertyValue::Dictionary{{"list", PropertyValue::Array{1, 2.5, "y"}}});
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}
