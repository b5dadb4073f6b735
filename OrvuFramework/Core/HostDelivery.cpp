#include "OrvuFramework/Core/HostDelivery.hpp"

#include <utility>
#include <vector>

namespace orvu {
namespace {

struct HeldPosts {
  int holds = 0;
  std::vector<platform::Notification> posts;
};

HeldPosts& heldPosts() {
  thread_local HeldPosts held;
  return held;
}

void deliver(const platform::Notification& notification) {
  platform::NotificationCenter::defaultCenter()->post(notification);
}

}  // namespace

HostDelivery::Hold::Hold() {
  ++heldPosts().holds;
}

HostDelivery::Hold::~Hold() {
  auto& held = heldPosts();
  if (--held.holds > 0) return;
  // An observer may call the library, which holds and posts again: those
  // posts go out when its call ends, before the rest of these.
  auto posts = std::move(held.posts);
  held.posts.clear();
  for (const auto& notification : posts) deliver(notification);
}

void HostDelivery::post(std::string name, platform::UserInfo userInfo) {
  platform::Notification notification{std::move(name), nullptr, std::move(userInfo)};
  auto& held = heldPosts();
  if (held.holds > 0) {
    held.posts.push_back(std::move(notification));
    return;
  }
  deliver(notification);
}

}  // namespace orvu
