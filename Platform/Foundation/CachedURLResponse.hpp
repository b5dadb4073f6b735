#pragma once

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/HTTPURLResponse.hpp"

namespace platform {

// A response and its body as kept by a URL cache.
struct CachedURLResponse {
  HTTPURLResponse response;
  Data data;
  // Wall-clock seconds (Clock::wallNow) when stored; set by the cache.
  double storedAt = 0;
};

}  // namespace platform
