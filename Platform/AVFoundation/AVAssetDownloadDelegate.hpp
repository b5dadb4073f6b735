#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Platform/AVFoundation/AVMediaSelection.hpp"
#include "Platform/CoreMedia/CMTimeRange.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/URL.hpp"

namespace platform {

class AVAssetDownloadURLSession;
class AVAggregateAssetDownloadTask;

// The callbacks of an asset download session. They run on the session's
// delegate queue, in the order the events happened; every one has a default
// that does nothing.
class AVAssetDownloadDelegate {
 public:
  virtual ~AVAssetDownloadDelegate() = default;

  // Once per task, before anything is written into the package folder.
  virtual void willDownloadTo(AVAssetDownloadURLSession& session,
                              std::shared_ptr<AVAggregateAssetDownloadTask> task,
                              const URL& location) {
    (void)session;
    (void)task;
    (void)location;
  }
  // After each segment of `mediaSelection`: the range just loaded, every range
  // loaded so far for that selection, and the asset's whole time range.
  virtual void didLoadTimeRange(AVAssetDownloadURLSession& session,
                                std::shared_ptr<AVAggregateAssetDownloadTask> task,
                                const CMTimeRange& timeRange,
                                const std::vector<CMTimeRange>& totalTimeRangesLoaded,
                                const CMTimeRange& timeRangeExpectedToLoad,
                                const AVMediaSelection& mediaSelection) {
    (void)session;
    (void)task;
    (void)timeRange;
    (void)totalTimeRangesLoaded;
    (void)timeRangeExpectedToLoad;
    (void)mediaSelection;
  }
  virtual void didCompleteForMediaSelection(AVAssetDownloadURLSession& session,
                                            std::shared_ptr<AVAggregateAssetDownloadTask> task,
                                            const AVMediaSelection& mediaSelection) {
    (void)session;
    (void)task;
    (void)mediaSelection;
  }
  // The whole task ended: no error on success, URL error -999 when cancelled,
  // else the error that stopped it. The task's last event: nothing more is
  // written into its package, so the delegate may remove it here.
  virtual void didCompleteWithError(AVAssetDownloadURLSession& session,
                                    std::shared_ptr<AVAggregateAssetDownloadTask> task,
                                    const std::optional<Error>& error) {
    (void)session;
    (void)task;
    (void)error;
  }
};

}  // namespace platform
