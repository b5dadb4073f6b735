#pragma once

#include <string>

#include "Platform/Foundation/NotificationCenter.hpp"

namespace orvu {

// The library's notifications to the host, on the default notification
// centre. Posting runs the host's observers, which may wait for a thread of
// the host that calls the library: so no lock of the library may be held
// then. A post made while the thread holds a `Hold` (taken with such a lock,
// outside it) waits until the thread's last hold ends, after the lock was
// let go, and goes out then, on that thread, in the order posted; one made
// without a hold goes out at once.
//
// Threading: any thread; each thread's held posts are its own.
class HostDelivery {
 public:
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };

  static void post(std::string name, platform::UserInfo userInfo);
};

}  // namespace orvu
