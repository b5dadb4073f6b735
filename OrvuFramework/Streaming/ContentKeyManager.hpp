#pragma once

#include <memory>

#include "OrvuFramework/Streaming/ContentKeyDelegate.hpp"

namespace platform {
class AVContentKeySession;
}

namespace orvu {

// Owns the two key sessions and their one delegate. In this stand-in the
// sessions stay empty until the media stand-in provides them.
class ContentKeyManager {
 public:
  // Created on first use, never destroyed.
  static std::shared_ptr<ContentKeyManager> shared();

  std::shared_ptr<platform::AVContentKeySession> contentKeySession;
  std::shared_ptr<platform::AVContentKeySession> downloadContentKeySession;
  const std::shared_ptr<ContentKeyDelegate> contentKeyDelegate =
      std::make_shared<ContentKeyDelegate>();
};

}  // namespace orvu
