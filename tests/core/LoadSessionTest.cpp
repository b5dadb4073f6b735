#include "OrvuFramework/Core/LoadSession.hpp"

#include <gtest/gtest.h>

// Playlists and posters load through a session with a bound on the whole
// load: a server that trickles an answer cannot hold the load for ever, while
// trust, cache and idle time-out stay those of the shared session.
TEST(LoadSession, BoundsTheWholeLoadAndKeepsTheSharedSettings) {
  const auto& shared = platform::URLSession::shared()->configuration();
  const auto& bounded = orvu::LoadSession::shared()->configuration();
  EXPECT_EQ(bounded.timeoutIntervalForResource, orvu::LoadSession::totalSeconds);
  EXPECT_LT(bounded.timeoutIntervalForResource, shared.timeoutIntervalForResource);
  EXPECT_EQ(bounded.timeoutIntervalForRequest, shared.timeoutIntervalForRequest);
  EXPECT_EQ(bounded.caFile, shared.caFile);
  EXPECT_EQ(bounded.urlCache, shared.urlCache);
  EXPECT_EQ(bounded.waitsForConnectivity, shared.waitsForConnectivity);
  EXPECT_EQ(bounded.requestCachePolicy, shared.requestCachePolicy);
  EXPECT_EQ(orvu::LoadSession::shared(), orvu::LoadSession::shared());
}
