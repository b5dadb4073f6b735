/*
 * Keeps bundles' information entries and resources in memory, and finds bundles by identifier or
 * by a class's module. Lookups try the explicit choice first: the main bundle's own identifier and
 * then the registered ones, or the module's bundle and then the main one. Two kinds of lock are
 * used, one for the shared registry and one inside each bundle. Identifiers are read before the
 * registry is locked, so the two are not held together.
 */
#include "Platform/Foundation/Bundle.hpp"

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ClassName.hpp"

namespace platform {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Bundle>> bundles;
  std::map<std::string, std::shared_ptr<Bundle>> modules;
};

Registry& registry() {
  // The holder is allocated once and never deleted, so no static destructor removes it at exit.
  static auto* instance = new PerLaunch<Registry>;
  return instance->get();
}

}  // namespace

std::shared_ptr<Bundle> Bundle::main() {
  static auto* bundle = new PerLaunch<std::shared_ptr<Bundle>>([] {
    return std::make_shared<Bundle>(
        std::map<std::string, std::string>{{kIdentifierKey, kDefaultIdentifier},
                                           {kShortVersionKey, kDefaultShortVersion},
                                           {kVersionKey, kDefaultVersion},
                                           {kNameKey, kDefaultName}});
  });
  return bundle->get();
}

std::shared_ptr<Bundle> Bundle::forIdentifier(const std::string& identifier) {
  auto mainBundle = main();
  // The main bundle wins over a registered one with the same identifier. If its identifier entry
  // was removed, the comparison with none is false and the search goes on to the registry.
  if (mainBundle->bundleIdentifier() == identifier) return mainBundle;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.bundles.find(identifier);
  return found == r.bundles.end() ? nullptr : found->second;
}

void Bundle::registerBundle(std::shared_ptr<Bundle> bundle) {
  if (!bundle) return;
  auto identifier = bundle->bundleIdentifier();
  if (!identifier || identifier->empty()) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // A bundle already registered under this identifier is replaced. The key does not follow later
  // changes to the bundle's identifier entry.
  r.bundles[*identifier] = std::move(bundle);
}

void Bundle::unregisterBundle(const std::string& identifier) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.bundles.erase(identifier);
}

std::shared_ptr<Bundle> Bundle::forClass(const std::type_info& type) {
  const std::string module = moduleOfClass(type);
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto found = r.modules.find(module); found != r.modules.end()) return found->second;
  }
  // Reached with the registry lock released, so creating the main bundle on first use does not
  // happen under it.
  return main();
}

void Bundle::setBundleForModule(const std::string& module, std::shared_ptr<Bundle> bundle) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (bundle) {
    r.modules[module] = std::move(bundle);
  } else {
    r.modules.erase(module);
  }
}

Bundle::Bundle(std::map<std::string, std::string> info) {
  // `info` is the constructor's own copy, so its texts can be moved out; map keys are const and
  // are copied.
  for (auto& [key, text] : info) info_.emplace(key, PropertyValue(std::move(text)));
}

std::optional<PropertyValue> Bundle::value(const std::string& infoDictionaryKey) const {
  std::lock_guard lock(mutex_);
  auto found = info_.find(infoDictionaryKey);
  if (found == info_.end()) return std::nullopt;
  return found->second;
}

void Bundle::setValue(const std::string& infoDictionaryKey, std::optional<PropertyValue> value) {
  std::lock_guard lock(mutex_);
  if (value) {
    // Replaces an existing entry, where emplace would leave the old one in place.
    info_.insert_or_assign(infoDictionaryKey, std::move(*value));
  } else {
    info_.erase(infoDictionaryKey);
  }
}

std::optional<std::string> Bundle::object(const std::string& infoDictionaryKey) const {
  std::lock_guard lock(mutex_);
  auto found = info_.find(infoDictionaryKey);
  if (found == info_.end()) return std::nullopt;
  return found->second.string();
}

void Bundle::setObject(const std::string& infoDictionaryKey, std::optional<std::string> value) {
  if (value) {
    // setValue takes the lock. Locking here as well would lock the non-recursive mutex twice.
    setValue(infoDictionaryKey, PropertyValue(std::move(*value)));
  } else {
    setValue(infoDictionaryKey, std::nullopt);
  }
}

PropertyValue::Dictionary Bundle::infoDictionary() const {
  std::lock_guard lock(mutex_);
  // A copy made under the lock; later changes to the bundle do not show in it.
  return info_;
}

std::optional<std::vector<std::uint8_t>> Bundle::resource(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto found = resources_.find(name);
  if (found == resources_.end()) return std::nullopt;
  return found->second;
}

void Bundle::setResource(const std::string& name, std::optional<std::vector<std::uint8_t>> data) {
  std::lock_guard lock(mutex_);
  if (data) {
    resources_[name] = std::move(*data);
  } else {
    resources_.erase(name);
  }
}

}  // namespace platform
