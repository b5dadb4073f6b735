#include "Platform/Foundation/Utf8.hpp"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <string>

#include "Platform/Foundation/PropertyListRules.hpp"

namespace platform {
namespace {

// ICU's own decoder: valid when it converts without an error.
bool icuValid(const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_CHAR_FOUND;
}

// The byte check takes ASCII by the word; the sequences at the edges of each
// form, at every offset in a word, must be judged as ICU judges them, by the
// check itself and by the property lists' text rule, which adds only NUL.
TEST(Utf8, ValidityIsIcus) {
  const std::string sequences[] = {
      "\x7f",
      "\x80",
      "\xc1\xbf",
      "\xc2\x80",
      "\xdf\xbf",
      "\xc2",
      "\xc2\x41",
      "\xe0\x9f\xbf",
      "\xe0\xa0\x80",
      "\xed\x9f\xbf",
      "\xed\xa0\x80",
      "\xef\xbf\xbf",
      "\xe1\x80",
      "\xf0\x8f\xbf\xbf",
      "\xf0\x90\x80\x80",
      "\xf4\x8f\xbf\xbf",
      "\xf4\x90\x80\x80",
      "\xf5\x80\x80\x80",
      "\xf0\x90\x80",
      "\xff",
  };
  for (const auto& sequence : sequences) {
    for (std::size_t offset = 0; offset < 10; ++offset) {
      for (const std::string& after : {std::string(), std::string("abcdefghij")}) {
        const std::string bytes = std::string(offset, 'a') + sequence + after;
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(isValidUtf8(bytes), icuValid(bytes));
        EXPECT_EQ(PropertyListRules::isValidText(bytes), icuValid(bytes));
        EXPECT_FALSE(PropertyListRules::isValidText(bytes + '\0' + "z"));
      }
    }
  }
}

}  // namespace
}  // namespace platform
