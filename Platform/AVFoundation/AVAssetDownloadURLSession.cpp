/*
 * Owns the tasks of one download session, delivers their events on an operation queue and mirrors
 * unfinished tasks to a JSON file. make() restores the tasks of that file; from then on a new
 * task, a changed one or a finished one causes the whole file to be rewritten by writeRecords().
 * Two locks are in play: mutex_ guards the task list and the next identifier, and recordsMutex_
 * puts the file writes in order. Where both are needed, recordsMutex_ is taken first.
 */
#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "Platform/AVFoundation/DownloadPackage.hpp"
#include "Platform/Foundation/ExitGate.hpp"
#include "Platform/Foundation/FileManager.hpp"
#include "Platform/Foundation/Home.hpp"

namespace platform {
namespace {

using State = AVAggregateAssetDownloadTask::State;

const char* stateName(State state) {
  switch (state) {
    case State::running:
      return "running";
    case State::suspended:
      return "suspended";
    case State::canceling:
      return "canceling";
    case State::completed:
      return "completed";
  }
  // Reached only by a value outside the enum.
  return "suspended";
}

std::optional<State> stateNamed(const std::string& name) {
  // completed is left out on purpose of the lookup: writeRecords() skips such tasks, and decode()
  // drops an entry that carries that name.
  for (State s : {State::running, State::suspended, State::canceling})
    if (name == stateName(s)) return s;
  return std::nullopt;
}

nlohmann::json encode(const AVAggregateAssetDownloadTask::Record& r) {
  nlohmann::json j = {{"identifier", r.identifier},
                      {"state", stateName(r.state)},
                      {"url", r.url},
                      {"title", r.title}};
  // An absent value is written as JSON null, which decode() reads back as none because it is not a
  // string.
  j["description"] = r.description ? nlohmann::json(*r.description) : nlohmann::json();
  j["location"] = r.location ? nlohmann::json(*r.location) : nlohmann::json();
  return j;
}

// A record from the file, or none when it is not one (a damaged file loses
// only the entries it cannot read).
std::optional<AVAggregateAssetDownloadTask::Record> decode(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  // A missing key, a null and a value of another type all give none, without an exception.
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto id = j.find("identifier");
  auto state = text("state");
  auto url = text("url");
  // Identifier, state and url are required, the rest is optional. An identifier of -3, 1.5 or "3"
  // is not an unsigned number and rejects the entry.
  if (id == j.end() || !id->is_number_unsigned() || !state || !url) return std::nullopt;
  AVAggregateAssetDownloadTask::Record r;
  r.identifier = id->get<std::uint64_t>();
  auto s = stateNamed(*state);
  if (!s) return std::nullopt;
  r.state = *s;
  r.url = *url;
  r.title = text("title").value_or("");
  r.description = text("description");
  r.location = text("location");
  return r;
}

}  // namespace

std::shared_ptr<AVAssetDownloadURLSession> AVAssetDownloadURLSession::make(
    std::string configurationIdentifier, std::weak_ptr<AVAssetDownloadDelegate> delegate,
    std::shared_ptr<OperationQueue> delegateQueue) {
  // The default queue runs one operation at a time, which keeps the events in the order they were
  // reported. A queue passed in is used as it is.
  if (!delegateQueue) {
    delegateQueue = OperationQueue::make("AVAssetDownloadURLSession delegate");
    delegateQueue->setMaxConcurrentOperationCount(1);
  }
  auto session = std::shared_ptr<AVAssetDownloadURLSession>(new AVAssetDownloadURLSession(
      std::move(configurationIdentifier), std::move(delegate), std::move(delegateQueue)));
  // The records' writes end as the process exits; set up before the first.
  ExitGate::fileWrites();
  // Must follow construction: the restored tasks get weak_from_this(), which is still empty inside
  // the constructor.
  session->restoreTasks();
  return session;
}

// An empty path means that there is no home directory; restoreTasks() and writeRecords() then
// return without touching the disk.
std::filesystem::path AVAssetDownloadURLSession::recordsPath(const std::string& identifier) {
  auto home = Home::directory();
  if (home.empty()) return {};
  return home / "Library" / "AssetDownloadSessions" /
         (avinternal::safeFileComponent(identifier, "session") + ".json");
}

void AVAssetDownloadURLSession::restoreTasks() {
  auto path = recordsPath(identifier_);
  if (path.empty()) return;
  auto bytes = FileManager::defaultManager().contents(path);
  if (!bytes) return;
  // With exceptions turned off, malformed text gives a discarded value instead of a throw, and the
  // session starts without restored tasks.
  auto list = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  if (list.is_discarded() || !list.is_array()) return;
  std::lock_guard lock(mutex_);
  for (const auto& entry : list) {
    auto record = decode(entry);
    if (!record) continue;
    // Identifiers stay unique within the session: of two entries with the same one, the first is
    // kept.
    bool known = std::any_of(tasks_.begin(), tasks_.end(), [&](const auto& t) {
      return t->taskIdentifier() == record->identifier;
    });
    if (known) continue;
    tasks_.push_back(Task::restore(weak_from_this(), *record));
    // New tasks must not reuse a restored identifier: after records 3 and 7 the next one is at
    // least 8.
    nextIdentifier_ = std::max(nextIdentifier_, record->identifier + 1);
  }
}

void AVAssetDownloadURLSession::getAllTasks(TasksHandler completionHandler) {
  if (!completionHandler) return;
  std::vector<std::shared_ptr<Task>> tasks;
  {
    std::lock_guard lock(mutex_);
    // The handler gets a copy of the list as it is now; tasks added or finished before it runs on
    // the queue do not change it.
    tasks = tasks_;
  }
  queue_->addOperation(
      [tasks = std::move(tasks), completionHandler = std::move(completionHandler)] {
        completionHandler(tasks);
      });
}

std::shared_ptr<AVAggregateAssetDownloadTask> AVAssetDownloadURLSession::aggregateAssetDownloadTask(
    std::shared_ptr<AVURLAsset> urlAsset, std::vector<AVMediaSelection> mediaSelections,
    std::string assetTitle, std::optional<Data> assetArtworkData,
    std::optional<std::map<std::string, std::string>> options) {
  (void)assetArtworkData;
  (void)options;
  // Returns null before an identifier is used up or anything is saved.
  if (!urlAsset || mediaSelections.empty()) return nullptr;
  std::shared_ptr<Task> task;
  {
    std::lock_guard lock(mutex_);
    task = Task::make(weak_from_this(), nextIdentifier_++, std::move(urlAsset),
                      std::move(mediaSelections), std::move(assetTitle));
    tasks_.push_back(task);
  }
  // Called after the lock is released, since writeRecords() locks mutex_ again. The task is thus
  // on file before its first resume().
  writeRecords();
  return task;
}

void AVAssetDownloadURLSession::report(Call call) {
  // A queued event does not keep the session alive. If the session or its delegate is gone when
  // the event's turn comes, the event is dropped.
  std::weak_ptr<AVAssetDownloadURLSession> weak = weak_from_this();
  queue_->addOperation([weak, call = std::move(call)] {
    auto self = weak.lock();
    if (!self) return;
    if (auto delegate = self->delegate()) call(*delegate, *self);
  });
}

void AVAssetDownloadURLSession::reportCompletion(const std::shared_ptr<Task>& task,
                                                 const std::optional<Error>& error) {
  std::weak_ptr<AVAssetDownloadURLSession> weak = weak_from_this();
  // The task is captured strongly and marked before the session is checked, so it reaches
  // completed even if the session is gone. The delegate comes last and finds the task completed
  // and already off the list.
  queue_->addOperation([weak, task, error] {
    task->markCompleted(error);
    auto self = weak.lock();
    if (!self) return;
    self->forget(task);
    if (auto delegate = self->delegate()) delegate->didCompleteWithError(*self, task, error);
  });
}

void AVAssetDownloadURLSession::forget(const std::shared_ptr<Task>& task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
  }
  writeRecords();
}

void AVAssetDownloadURLSession::writeRecords() {
  auto path = recordsPath(identifier_);
  if (path.empty()) return;
  // Taken before the list is copied, so that copies reach the disk in the order they were made.
  // Otherwise one thread could copy {1}, another copy and write {1, 2}, and the first then
  // overwrite it with {1}.
  std::lock_guard records(recordsMutex_);
  std::vector<std::shared_ptr<Task>> tasks;
  {
    std::lock_guard lock(mutex_);
    // Working on a copy frees mutex_ before record() locks each task's own mutex and before the
    // slow disk write.
    tasks = tasks_;
  }
  nlohmann::json list = nlohmann::json::array();
  for (const auto& task : tasks) {
    auto record = task->record();
    // A task can be completed and still listed for the moment between markCompleted() and
    // forget().
    if (record.state != State::completed) list.push_back(encode(record));
  }
  // Titles and descriptions come from the host: invalid UTF-8 is replaced
  // rather than failing the write.
  std::string text = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Once exit began the write is dropped whole: an exit handler may have
  // removed the home it would bring back.
  ExitGate::Pass write(ExitGate::fileWrites());
  if (!write) return;
  auto& files = FileManager::defaultManager();
  FileError error;
  // If the directory cannot be made, the file write is skipped and the message is that of the
  // directory. The tasks stay in memory, and since each write holds the full list, the next
  // successful one makes up for a failed one.
  if (!files.createDirectory(path.parent_path(), true, &error) ||
      !files.writeAtomically(path, dataFromString(text), &error))
    std::fprintf(stderr, "AVAssetDownloadURLSession: %s\n", error.message.c_str());
}

}  // namespace platform
