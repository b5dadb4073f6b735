#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "Platform/Foundation/PropertyValue.hpp"

namespace platform {

// A bundle's information dictionary of typed values (texts, numbers,
// dictionaries, ...). The main bundle describes the host application and
// starts with the text defaults below; tests and hosts set or remove entries. Other bundles (a
// plug-in's, the library's own) are made by the host and found by identifier once registered.
// Threading: every member may be called from any thread.
class Bundle {
 public:
  static constexpr const char* kIdentifierKey = "CFBundleIdentifier";
  static constexpr const char* kShortVersionKey = "CFBundleShortVersionString";
  static constexpr const char* kVersionKey = "CFBundleVersion";
  static constexpr const char* kNameKey = "CFBundleName";

  static constexpr const char* kDefaultIdentifier = "com.orvu.host";
  static constexpr const char* kDefaultShortVersion = "1.0";
  static constexpr const char* kDefaultVersion = "1";
  static constexpr const char* kDefaultName = "OrvuHost";

  // Created on first use, never destroyed.
  static std::shared_ptr<Bundle> main();
  // The main bundle or a registered one with that identifier; none otherwise.
  static std::shared_ptr<Bundle> forIdentifier(const std::string& identifier);
  // Makes `bundle` findable by its identifier (at the time of the call).
  static void registerBundle(std::shared_ptr<Bundle> bundle);
  static void unregisterBundle(const std::string& identifier);
  // The bundle that contains a class: the one set for the class's module
  // (platform::moduleOfClass), else the main bundle.
  static std::shared_ptr<Bundle> forClass(const std::type_info& type);
  // none gives the module's classes back to the main bundle.
  static void setBundleForModule(const std::string& module, std::shared_ptr<Bundle> bundle);

  explicit Bundle(std::map<std::string, std::string> info = {});

  // The entry as it is stored, of any kind.
  std::optional<PropertyValue> value(const std::string& infoDictionaryKey) const;
  // none removes the entry.
  void setValue(const std::string& infoDictionaryKey, std::optional<PropertyValue> value);
  // The entry when it is a text; none when absent or of another kind.
  std::optional<std::string> object(const std::string& infoDictionaryKey) const;
  // none removes the entry.
  void setObject(const std::string& infoDictionaryKey, std::optional<std::string> value);
  PropertyValue::Dictionary infoDictionary() const;

  std::optional<std::string> bundleIdentifier() const { return object(kIdentifierKey); }
  std::optional<std::string> shortVersion() const { return object(kShortVersionKey); }
  std::optional<std::string> buildVersion() const { return object(kVersionKey); }
  std::optional<std::string> displayName() const { return object(kNameKey); }

  // The bundle's resource files by name (images are looked up here); none
  // removes the resource.
  std::optional<std::vector<std::uint8_t>> resource(const std::string& name) const;
  void setResource(const std::string& name, std::optional<std::vector<std::uint8_t>> data);

 private:
  mutable std::mutex mutex_;
  PropertyValue::Dictionary info_;
  std::map<std::string, std::vector<std::uint8_t>> resources_;
};

}  // namespace platform
