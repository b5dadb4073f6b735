/*
 * Keeps a process-wide table of builder functions, keyed by bundle identifier and nib name, and
 * runs the matching one on request. The lookup happens in instantiate, not when the UINib is made,
 * so a builder may be registered in between. One mutex guards the table and is held for table
 * access only.
 */
#include "Platform/UIKit/UINib.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "Platform/Foundation/Bundle.hpp"

namespace platform {
namespace {

struct Registry {
  std::mutex mutex;
  // By bundle identifier, then name.
  std::map<std::pair<std::string, std::string>, UINib::Builder> builders;
};

Registry& registry() {
  static auto* instance = new Registry;
  return *instance;
}

std::pair<std::string, std::string> keyOf(const std::string& name,
                                          const std::shared_ptr<Bundle>& bundle) {
  auto holder = bundle ? bundle : Bundle::main();
  return {holder->bundleIdentifier().value_or(""), name};
}

}  // namespace

void UINib::registerNib(const std::string& name, const std::shared_ptr<Bundle>& bundle,
                        Builder builder) {
  auto key = keyOf(name, bundle);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (builder) {
    r.builders[key] = std::move(builder);
  } else {
    r.builders.erase(key);
  }
}

bool UINib::exists(const std::string& name, const std::shared_ptr<Bundle>& bundle) {
  auto key = keyOf(name, bundle);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.builders.count(key) > 0;
}

UINib::UINib(std::string name, std::shared_ptr<Bundle> bundle)
    : name_(std::move(name)), bundle_(std::move(bundle)) {}

std::vector<std::shared_ptr<NSObject>> UINib::instantiate(NSObject* owner) const {
  Builder builder;
  {
    auto key = keyOf(name_, bundle_);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.builders.find(key);
    if (found == r.builders.end()) return {};
    // Copied out so that the lock is released before the builder runs: a builder may itself
    // register or instantiate nibs, and the mutex is not recursive.
    builder = found->second;
  }
  auto objects = builder(owner);
  // Waking waits until the builder has returned, so the outlets it connects are in place.
  for (const auto& object : objects) {
    if (object) object->awakeFromNib();
  }
  return objects;
}

}  // namespace platform
