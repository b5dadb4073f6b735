#pragma once

#include <memory>
#include <string>

#include "Platform/Foundation/UserInfo.hpp"

namespace platform {

// One posted notification. `object` is the sender, compared by identity
// (its address) when an observer filters on it; it may be empty.
struct Notification {
  std::string name;
  std::shared_ptr<void> object;
  UserInfo userInfo;
};

}  // namespace platform
