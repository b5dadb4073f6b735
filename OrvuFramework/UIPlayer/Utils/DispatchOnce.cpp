/*
 * Runs a block at most once per instance by recording a text token in a registry shared by the
 * whole process.
 */
#include "OrvuFramework/UIPlayer/Utils/DispatchOnce.hpp"

#include <algorithm>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {
namespace {

struct Registry {
  // Recursive because execute() still holds it while the block runs; a nested execute() on the
  // same thread would otherwise deadlock.
  std::recursive_mutex lock;
  std::vector<std::string> tokens;
};

Registry& registry() {
  static auto* instance = new Registry;
  return *instance;
}

}  // namespace

DispatchOnce& DispatchOnce::shared() {
  // One per launch, like the screen that uses it; never freed.
  static auto* instance = new platform::PerLaunch<DispatchOnce>([] { return DispatchOnce(); });
  return instance->get();
}

void DispatchOnce::execute(const std::function<void()>& block) {
  std::ostringstream token;
  token << __FILE__ << ":execute(block:):" << __LINE__ << static_cast<const void*>(this);
  Registry& once = registry();
  std::lock_guard guard(once.lock);
  if (std::find(once.tokens.begin(), once.tokens.end(), token.str()) != once.tokens.end()) return;
  // Recorded before the block runs, so a nested call on the same instance returns at once instead
  // of recursing.
  once.tokens.push_back(token.str());
  if (block) block();
}

}  // namespace orvu
