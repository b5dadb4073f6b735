#include "OrvuFramework/Streaming/ContentKeyManager.hpp"

#include <utility>

#include "Platform/Dispatch/PerLaunch.hpp"

namespace orvu {

using platform::AVContentKeySession;
using platform::AVContentKeySystem;
using platform::DispatchQueue;

// The pieces in their order of creation: both queues, the playback session,
// the delegate, the download session.
struct ContentKeyManager::Parts {
  std::shared_ptr<DispatchQueue> queue = DispatchQueue::make("orvu.contentKeyDelegateQueue");
  std::shared_ptr<DispatchQueue> downloadQueue =
      DispatchQueue::make("orvu.downloadContentKeyDelegateQueue");
  std::shared_ptr<AVContentKeySession> session =
      AVContentKeySession::make(AVContentKeySystem::fairPlayStreaming);
  std::shared_ptr<ContentKeyDelegate> delegate = std::make_shared<ContentKeyDelegate>();
  std::shared_ptr<AVContentKeySession> downloadSession =
      AVContentKeySession::make(AVContentKeySystem::fairPlayStreaming);
};

ContentKeyManager::ContentKeyManager() : ContentKeyManager(Parts{}) {}

ContentKeyManager::ContentKeyManager(Parts parts)
    : contentKeySession(std::move(parts.session)),
      downloadContentKeySession(std::move(parts.downloadSession)),
      contentKeyDelegate(std::move(parts.delegate)),
      contentKeyDelegateQueue(std::move(parts.queue)),
      downloadContentKeyDelegateQueue(std::move(parts.downloadQueue)) {
  contentKeySession->setDelegate(contentKeyDelegate, contentKeyDelegateQueue);
  downloadContentKeySession->setDelegate(contentKeyDelegate, downloadContentKeyDelegateQueue);
}

std::shared_ptr<ContentKeyManager> ContentKeyManager::shared() {
  // A function-local static: one instance even when first used from several
  // threads at once; leaked so it outlives queues still running at exit.
  static auto* instance = new platform::PerLaunch<std::shared_ptr<ContentKeyManager>>(
      [] { return std::make_shared<ContentKeyManager>(); });
  return instance->get();
}

}  // namespace orvu
