// Reads arbitrary bytes as the task records a download session left on disk,
// the way a new session object of the same identifier reads them. Traps when
// restored tasks share an identifier, hold a state a record cannot have, or
// when the records the session writes back do not restore to themselves.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.hpp"
#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"
#include "Platform/Foundation/FileManager.hpp"

using platform::AVAssetDownloadURLSession;
using Task = AVAssetDownloadURLSession::Task;

namespace {

constexpr const char* kIdentifier = "com.example.downloads";
std::shared_ptr<platform::OperationQueue> queue;

std::vector<std::shared_ptr<Task>> tasksOf(const std::shared_ptr<AVAssetDownloadURLSession>& s) {
  std::vector<std::shared_ptr<Task>> tasks;
  s->getAllTasks([&tasks](std::vector<std::shared_ptr<Task>> all) { tasks = std::move(all); });
  queue->waitUntilAllOperationsAreFinished();
  return tasks;
}

std::vector<std::uint8_t> recordsOnDisk() {
  return platform::FileManager::defaultManager()
      .contents(AVAssetDownloadURLSession::recordsPath(kIdentifier))
      .value_or(std::vector<std::uint8_t>{});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::useTempHome();
  queue = platform::OperationQueue::make("fuzz delegate");
  queue->setMaxConcurrentOperationCount(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = AVAssetDownloadURLSession::recordsPath(kIdentifier);
  auto& files = platform::FileManager::defaultManager();
  files.createDirectory(path.parent_path(), true);
  require(files.writeAtomically(path, std::span<const std::uint8_t>(data, size)));

  auto session = AVAssetDownloadURLSession::make(kIdentifier, {}, queue);
  const auto tasks = tasksOf(session);
  std::set<std::uint64_t> identifiers;
  for (const auto& task : tasks) {
    require(identifiers.insert(task->taskIdentifier()).second);
    require(task->state() != Task::State::completed);
    require(task->urlAsset() != nullptr);
  }

  // What the session writes reads back as the same tasks, and is written
  // again unchanged.
  session->writeRecords();
  const auto written = recordsOnDisk();
  auto next = AVAssetDownloadURLSession::make(kIdentifier, {}, queue);
  const auto restored = tasksOf(next);
  require(restored.size() == tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    require(restored[i]->taskIdentifier() == tasks[i]->taskIdentifier());
    require(restored[i]->state() == tasks[i]->state());
    require(restored[i]->taskDescription() == tasks[i]->taskDescription());
  }
  next->writeRecords();
  require(recordsOnDisk() == written);
  return 0;
}
