/*
 * Keeps named sets of preferences in memory, each backed by one property list file in the
 * preferences directory. A process-wide registry creates a suite on first request and hands out
 * the same object afterwards, and creation loads the file. Reads are answered from memory under
 * the suite's mutex. A change is made in memory first, then the whole suite is written out, and
 * the change is undone if that write fails. A file that could not be read is moved aside before
 * the first write replaces it.
 */
#include "Platform/Foundation/UserDefaults.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Platform/Dispatch/PerLaunch.hpp"
#include "Platform/Foundation/ExitGate.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"
#include "Platform/Foundation/PropertyListSerialization.hpp"

namespace platform {

namespace {

// The mutex guards both the standard name and the map. The transparent comparator lets suites be
// looked up by string_view without building a string.
struct Registry {
  std::mutex mutex;
  std::string standardName = "com.orvu.host";
  std::map<std::string, std::shared_ptr<UserDefaults>, std::less<>> suites;
};

// Never destroyed: suites may be used by threads still running at exit.
Registry& registry() {
  static auto* instance = new PerLaunch<Registry>;
  return instance->get();
}

// Passes on what the reader returns, so an absent key and a reader that yields nothing look the
// same to the caller.
template <typename T>
std::optional<T> typed(const std::optional<PropertyValue>& value,
                       std::optional<T> (PropertyValue::*reader)() const) {
  if (!value) return std::nullopt;
  return ((*value).*reader)();
}

// For readers that return a pointer into the value. The result is copied out because callers pass
// a temporary from object(), which is gone once the call ends.
template <typename T>
std::optional<T> pointed(const std::optional<PropertyValue>& value,
                         const T* (PropertyValue::*reader)() const) {
  if (!value) return std::nullopt;
  if (auto p = ((*value).*reader)()) return *p;
  return std::nullopt;
}

}  // namespace

// The name is copied and the registry lock released before suite() takes it again; std::mutex
// cannot be locked twice by one thread.
std::shared_ptr<UserDefaults> UserDefaults::standard() {
  return suite(standardSuiteName());
}

// The lock is held while the suite is constructed, and so while its file is loaded. Two threads
// asking for the same new name therefore get one object, not two that overwrite each other's file.
std::shared_ptr<UserDefaults> UserDefaults::suite(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.suites.find(name);
  if (it != r.suites.end()) return it->second;
  std::shared_ptr<UserDefaults> created(new UserDefaults(std::string(name)));
  r.suites.emplace(std::string(name), created);
  return created;
}

std::string UserDefaults::standardSuiteName() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.standardName;
}

// Affects later standard() calls only; a suite already handed out keeps its own name and file.
void UserDefaults::setStandardSuiteName(std::string name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.standardName = std::move(name);
}

// The name becomes a file name, so separators and a leading dot are refused: "a/b" and ".." both
// fail. The explicit length 4 is needed to include the NUL character in the search set.
bool UserDefaults::isValidSuiteName(std::string_view name) {
  return !name.empty() && name.front() != '.' &&
         name.find_first_of(std::string_view("/\\%\0", 4)) == std::string_view::npos;
}

// A failed load still leaves a usable object with no values; the status records why.
UserDefaults::UserDefaults(std::string name) : name_(std::move(name)) {
  load();
  if (status_ != Status::ok) {
    std::fprintf(stderr, "UserDefaults: suite is empty: %s\n", statusMessage_.c_str());
  }
}

// Sets the status and message when it stops early, and leaves the values untouched unless the file
// decodes to a dictionary.
void UserDefaults::load() {
  if (!isValidSuiteName(name_)) {
    status_ = Status::refusedName;
    // Going through c_str() cuts the name at an embedded NUL, so the message stays printable as a
    // C string.
    statusMessage_ = "refused suite name \"" + std::string(name_.c_str()) + "\"";
    return;
  }
  auto preferences = Home::preferences();
  if (preferences.empty()) {
    status_ = Status::unreadable;
    statusMessage_ = "no home directory for suite " + name_;
    return;
  }
  path_ = preferences / (name_ + ".plist");
  // Writes end as the process exits; set up before the first can run.
  ExitGate::fileWrites();
  // What writes cut short by the end of their process left behind.
  FileManager::defaultManager().removeInterruptedWrites(preferences, path_.filename().string());
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    if (errno == ENOENT) return;  // a suite never written: empty and fine
    status_ = Status::unreadable;
    statusMessage_ = "cannot reach " + path_.string() + ": " + std::strerror(errno);
    // ENOTDIR means a parent in the path is not a directory, so there is no file to keep aside.
    fileNeedsSetAside_ = errno != ENOTDIR;
    return;
  }
  // Assumed until decoding succeeds, so each early return below leaves the existing file protected
  // from being overwritten.
  fileNeedsSetAside_ = true;
  FileError readError;
  auto bytes = FileManager::defaultManager().contents(path_, &readError);
  if (!bytes) {
    status_ = Status::unreadable;
    statusMessage_ = readError.message;
    return;
  }
  std::string decodeError;
  auto root = PropertyListSerialization::propertyList(*bytes, &decodeError);
  if (!root || !root->dictionary()) {
    status_ = Status::corrupt;
    statusMessage_ = path_.string() + ": " + (root ? "not a dictionary" : decodeError);
    return;
  }
  values_ = std::move(*root);
  fileNeedsSetAside_ = false;
}

// Tries the suffixes ".corrupt", ".corrupt.1" and so on up to ".corrupt.99". Returns true only
// when the original name is free for a new file.
bool UserDefaults::setAsideUnreadableFile() {
  // link() refuses an existing name, so an earlier kept-aside file is never
  // replaced; a directory cannot be linked and stays where it is.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string aside = path_.string() + ".corrupt";
    if (attempt > 0) {
      aside += '.';
      aside += std::to_string(attempt);
    }
    if (::link(path_.c_str(), aside.c_str()) == 0) {
      // The data now has two names; removing the old one completes the move without copying.
      if (::unlink(path_.c_str()) != 0) return false;
      std::fprintf(stderr, "UserDefaults: kept unreadable %s as %s\n", path_.c_str(),
                   aside.c_str());
      return true;
    }
    // Only a taken name is worth another attempt; other errors would not change with the suffix.
    if (errno != EEXIST) break;
  }
  std::fprintf(stderr, "UserDefaults: cannot keep %s aside (%s); not overwriting it\n",
               path_.c_str(), std::strerror(errno));
  return false;
}

// Writes the whole suite, not just the changed key. The callers hold the mutex and undo their
// change when this returns false.
bool UserDefaults::persist() {
  if (status_ == Status::refusedName || path_.empty()) return false;
  // Once exit began the write is dropped whole, and quietly: an exit
  // handler may have removed the home it would bring back.
  ExitGate::Pass write(ExitGate::fileWrites());
  // The pass stays in scope until the function returns, so it covers the directory creation, the
  // move aside and the write.
  if (!write) return false;
  auto& files = FileManager::defaultManager();
  FileError error;
  if (!files.createDirectory(path_.parent_path(), true, &error)) {
    std::fprintf(stderr, "UserDefaults: %s\n", error.message.c_str());
    return false;
  }
  if (fileNeedsSetAside_) {
    if (!setAsideUnreadableFile()) return false;
    // Cleared as soon as the move succeeds, so a later failure in this call does not make the next
    // one look for the old file again.
    fileNeedsSetAside_ = false;
  }
  std::string encodeError;
  auto bytes = writer_.write(values_, &encodeError);
  if (!bytes) {
    std::fprintf(stderr, "UserDefaults: suite %s: %s\n", name_.c_str(), encodeError.c_str());
    return false;
  }
  if (!files.writeAtomically(path_, *bytes, &error)) {
    std::fprintf(stderr, "UserDefaults: %s\n", error.message.c_str());
    return false;
  }
  return true;
}

// Returns true when the value is stored in the file, including when it was there already; on
// false, memory is as before.
bool UserDefaults::set(std::string_view key, PropertyValue value) {
  std::lock_guard lock(mutex_);
  if (status_ == Status::refusedName) return false;
  auto& values = entries();
  auto it = values.find(key);
  if (it == values.end()) {
    it = values.emplace(std::string(key), std::move(value)).first;
    if (persist()) return true;
    // The key was absent before, so undoing means removing it rather than restoring a value.
    values.erase(it);
    return false;
  }
  // The file already holds this value: rewriting it would only cost a flush.
  if (it->second == value && status_ == Status::ok && !fileNeedsSetAside_) return true;
  // The previous value is moved aside, not copied, and back if the write fails.
  std::swap(it->second, value);
  if (persist()) return true;
  std::swap(it->second, value);
  return false;
}

// Merges the changes into the dictionary under the key with a single write: {a:1, b:2} changed by
// {b:3} becomes {a:1, b:3}. If the write fails, none of the changes remain.
bool UserDefaults::setEntries(std::string_view key, PropertyValue::Dictionary changes) {
  std::lock_guard lock(mutex_);
  if (status_ == Status::refusedName) return false;
  auto& values = entries();
  auto it = values.find(key);
  const bool added = it == values.end();
  if (added) it = values.emplace(std::string(key), PropertyValue::Dictionary{}).first;
  std::optional<PropertyValue> replaced;
  if (!it->second.dictionary()) {
    // A value of another kind is replaced by an empty dictionary, but kept for the undo.
    replaced = std::move(it->second);
    it->second = PropertyValue::Dictionary{};
  }
  auto& dictionary = *it->second.dictionary();
  // What each changed entry held before, moved aside: none when it was absent.
  std::vector<std::pair<std::string, std::optional<PropertyValue>>> previous;
  previous.reserve(changes.size());
  for (auto& [name, value] : changes) {
    auto entry = dictionary.find(name);
    if (entry == dictionary.end()) {
      dictionary.emplace(name, std::move(value));
      previous.emplace_back(name, std::nullopt);
    } else {
      previous.emplace_back(name, std::move(entry->second));
      entry->second = std::move(value);
    }
  }
  if (persist()) return true;
  // Entries are undone before the outer value, because the dictionary reference points into the
  // value that the next step replaces or erases.
  for (auto& [name, before] : previous) {
    auto entry = dictionary.find(name);
    if (before) {
      entry->second = std::move(*before);
    } else {
      dictionary.erase(entry);
    }
  }
  if (replaced) {
    it->second = std::move(*replaced);
  } else if (added) {
    values.erase(it);
  }
  return false;
}

// Removing an absent key succeeds without a write.
bool UserDefaults::removeObject(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (status_ == Status::refusedName) return false;
  auto& values = entries();
  auto it = values.find(key);
  if (it == values.end()) return true;
  // The extracted node keeps key and value alive, so a failed write can put them back without
  // copying.
  auto node = values.extract(it);
  if (persist()) return true;
  values.insert(std::move(node));
  return false;
}

// Returns a copy, so the caller can use it after the lock is released.
std::optional<PropertyValue> UserDefaults::object(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto* value = values_.find(key);
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  return typed(object(key), &PropertyValue::string);
}
std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const {
  return typed(object(key), &PropertyValue::integer);
}
std::optional<double> UserDefaults::doubleValue(std::string_view key) const {
  return typed(object(key), &PropertyValue::real);
}
std::optional<bool> UserDefaults::boolValue(std::string_view key) const {
  return typed(object(key), &PropertyValue::boolean);
}
std::optional<Date> UserDefaults::date(std::string_view key) const {
  return typed(object(key), &PropertyValue::date);
}
std::optional<PropertyValue::Data> UserDefaults::data(std::string_view key) const {
  return pointed<PropertyValue::Data>(object(key), &PropertyValue::data);
}
std::optional<PropertyValue::Array> UserDefaults::array(std::string_view key) const {
  return pointed<PropertyValue::Array>(object(key), &PropertyValue::array);
}
std::optional<PropertyValue::Dictionary> UserDefaults::dictionary(std::string_view key) const {
  return pointed<PropertyValue::Dictionary>(object(key), &PropertyValue::dictionary);
}

// The snapshot is copied under the lock; later changes do not show in it.
PropertyValue::Dictionary UserDefaults::dictionaryRepresentation() const {
  std::lock_guard lock(mutex_);
  return entries();
}

}  // namespace platform
