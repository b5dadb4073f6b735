/*
 * Pins the exact header text, so a version change must be made here too.
 */
#include "OrvuFramework/Core/LibraryInfo.hpp"

#include <gtest/gtest.h>

TEST(LibraryInfo, SdkHeaderCarriesTheVersion) {
  EXPECT_EQ(orvu::LibraryInfo::sdkHeader(), "OrvuFramework/2.9.4");
  EXPECT_FALSE(orvu::LibraryInfo::missingOnThisPlatform().empty());
}
