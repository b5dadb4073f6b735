#pragma once

#include <memory>

#include "OrvuFramework/Streaming/ContentKeyDelegate.hpp"
#include "Platform/AVFoundation/AVContentKeySession.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace orvu {

// Owns the two key sessions (playback and downloads), the serial queue each
// calls its delegate on, and the one delegate that answers both. Everything is
// made together on first use and never replaced.
//
// Threading: shared() may be called from any thread; the first use creates
// exactly one manager. The fields are set once and only read afterwards.
// Callbacks of contentKeySession run on contentKeyDelegateQueue, those of
// downloadContentKeySession on downloadContentKeyDelegateQueue; a callback
// that blocks holds up its own session only.
class ContentKeyManager {
 public:
  // Created on first use, never destroyed.
  static std::shared_ptr<ContentKeyManager> shared();

  ContentKeyManager();

  // Recipients: the URL asset of each online fps playback and the local asset
  // of each offline playback.
  const std::shared_ptr<platform::AVContentKeySession> contentKeySession;
  // No recipients: download keys are requested on it by identifier.
  const std::shared_ptr<platform::AVContentKeySession> downloadContentKeySession;
  const std::shared_ptr<ContentKeyDelegate> contentKeyDelegate;
  const std::shared_ptr<platform::DispatchQueue> contentKeyDelegateQueue;
  const std::shared_ptr<platform::DispatchQueue> downloadContentKeyDelegateQueue;

 private:
  struct Parts;
  explicit ContentKeyManager(Parts parts);
};

}  // namespace orvu
