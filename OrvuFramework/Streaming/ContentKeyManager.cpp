#include "OrvuFramework/Streaming/ContentKeyManager.hpp"

namespace orvu {

std::shared_ptr<ContentKeyManager> ContentKeyManager::shared() {
  static auto* instance =
      new std::shared_ptr<ContentKeyManager>(std::make_shared<ContentKeyManager>());
  return *instance;
}

}  // namespace orvu
