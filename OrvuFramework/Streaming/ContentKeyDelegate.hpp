#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "OrvuFramework/Core/CallRecord.hpp"
#include "OrvuFramework/Core/Credentials.hpp"
#include "Platform/Foundation/Data.hpp"

namespace orvu {

class OrvuAsset;

// Posted on the library's private centre, with {"name": video id}, when no
// persistable key of a video is pending any more.
inline constexpr const char* ContentKeyDelegateDidSaveAllPersistableContentKey =
    "ContentKeyDelegateDidSaveAllPersistableContentKey";

// The one delegate of both key sessions. This stand-in keeps the online-key
// switch and records the requests; key delivery comes with the streaming
// subsystem.
// Threading: every member may be called from any thread.
class ContentKeyDelegate {
 public:
  // True: every streaming key request is answered online.
  std::atomic<bool> shouldAlwaysProvideOnlineKey{true};

  void requestPersistableContentKeys(const std::shared_ptr<OrvuAsset>& forAsset);
  // The licence for `spcData`; throws an OrvuError.
  platform::Data requestContentKeyFromKeySecurityModule(const platform::Data& spcData,
                                                        const std::string& keyId,
                                                        const std::shared_ptr<OrvuAsset>& asset,
                                                        const Credentials& credentials);

  const CallRecord& calls() const { return calls_; }

 private:
  CallRecord calls_;
};

}  // namespace orvu
