#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/BinaryPropertyListWriter.hpp"
#include "Platform/Foundation/PropertyValue.hpp"

namespace platform {

// A defaults suite: a dictionary of property values persisted as one binary
// property list at <home>/Library/Preferences/<suite>.plist. The file is read
// once, when the suite is first opened in the process; every successful
// write rewrites it atomically (temporary file, then rename). Opening a
// suite removes the temporary files of its writes that their process left
// when it ended.
//
// A suite name must be one safe file-name component: not empty, no "/",
// "\", "%" or NUL, no leading ".". Other names are refused: the suite reads
// as empty and every write fails.
//
// A file that exists but cannot be read or decoded as a dictionary leaves the
// suite empty with a status that says so (and one line on stderr). Before
// the first write replaces it, the file is kept aside as
// <suite>.plist.corrupt (or .corrupt.1, .corrupt.2, ...); when that fails,
// writes fail rather than overwrite it.
//
// Typed readers are strict: integer() answers only for integers, never for
// doubles or texts. A write that cannot be persisted is undone and reported
// as false (and on stderr, unless it came after the process began to exit:
// from then on writes are dropped whole, see ExitGate::fileWrites()).
//
// Threading: every member may be called from any thread; one mutex per suite
// guards its values and its file.
class UserDefaults {
 public:
  enum class Status { ok, refusedName, unreadable, corrupt };

  // The standard suite, named standardSuiteName(). Both are opened once per
  // name and process and live until the process ends.
  static std::shared_ptr<UserDefaults> standard();
  static std::shared_ptr<UserDefaults> suite(std::string_view name);

  // The main bundle identifier, "com.orvu.host" unless set. Takes effect for
  // the first call of standard() after it.
  static std::string standardSuiteName();
  static void setStandardSuiteName(std::string name);

  static bool isValidSuiteName(std::string_view name);

  const std::string& suiteName() const { return name_; }
  const std::filesystem::path& filePath() const { return path_; }
  // How the suite was opened; statusMessage() is empty when ok.
  Status status() const { return status_; }
  const std::string& statusMessage() const { return statusMessage_; }

  std::optional<PropertyValue> object(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> doubleValue(std::string_view key) const;
  std::optional<bool> boolValue(std::string_view key) const;
  std::optional<PropertyValue::Data> data(std::string_view key) const;
  std::optional<Date> date(std::string_view key) const;
  std::optional<PropertyValue::Array> array(std::string_view key) const;
  std::optional<PropertyValue::Dictionary> dictionary(std::string_view key) const;
  PropertyValue::Dictionary dictionaryRepresentation() const;

  // True once the value is in the file.
  bool set(std::string_view key, PropertyValue value);
  // Sets, inside the dictionary under `key`, each entry of `changes` and
  // keeps the others (a key holding no dictionary first gets an empty one);
  // true once that is in the file. For a large dictionary of which little
  // changes: a write then costs encoding the suite, not a copy of the
  // dictionary as well.
  bool setEntries(std::string_view key, PropertyValue::Dictionary changes);
  // True once the key is absent from the file (also when it was never there).
  bool removeObject(std::string_view key);

  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

 private:
  // One instance per name, so that two objects never write one file.
  explicit UserDefaults(std::string name);
  void load();
  PropertyValue::Dictionary& entries() { return *values_.dictionary(); }
  const PropertyValue::Dictionary& entries() const { return *values_.dictionary(); }
  bool persist();  // with mutex_ held
  bool setAsideUnreadableFile();

  const std::string name_;
  std::filesystem::path path_;
  Status status_ = Status::ok;
  std::string statusMessage_;

  mutable std::mutex mutex_;
  // A dictionary, kept as one value so that it is encoded without a copy.
  PropertyValue values_{PropertyValue::Dictionary{}};
  // Keeps its working memory between writes: rewriting the file costs
  // encoding it, not fresh memory.
  BinaryPropertyListWriter writer_;
  bool fileNeedsSetAside_ = false;
};

}  // namespace platform
