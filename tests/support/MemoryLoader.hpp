#pragma once

// Clear-text HLS served from memory through a resource loader: items of the
// media stand-in without a network.

#include <memory>
#include <string>

#include "Platform/AVFoundation/AVAssetResourceLoader.hpp"
#include "Platform/AVFoundation/AVAssetResourceLoadingRequest.hpp"

namespace testsupport {

inline const char* const kMasterURL = "lumenoMain://host/v/master.m3u8";
inline const char* const kMaster =
    "#EXTM3U\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=800000\n"
    "video/360p.m3u8\n";
inline const char* const kMedia =
    "#EXTM3U\n#EXT-X-TARGETDURATION:6\n"
    "#EXTINF:6.0,\nseg0.ts\n#EXTINF:4.0,\nseg1.ts\n#EXT-X-ENDLIST\n";

// Clear-text HLS from memory; the media playlist can be held back so that
// the item stays unknown until a test fails it.
class MemoryLoader : public platform::AVAssetResourceLoaderDelegate {
 public:
  explicit MemoryLoader(bool holdMedia = false, const char* master = kMaster,
                        const char* media = kMedia)
      : holdMedia_(holdMedia), master_(master), media_(media) {}

  bool shouldWaitForLoadingOfRequestedResource(
      platform::AVAssetResourceLoader&,
      std::shared_ptr<platform::AVAssetResourceLoadingRequest> request) override {
    std::string url = request->request().url.absoluteString();
    if (url == kMasterURL) return answer(request, master_);
    if (url.find("360p.m3u8") != std::string::npos) {
      if (holdMedia_) return true;  // never answered
      return answer(request, media_);
    }
    if (url.ends_with(".ts")) return answer(request, "segment");  // clear text: any bytes
    return false;
  }

 private:
  static bool answer(const std::shared_ptr<platform::AVAssetResourceLoadingRequest>& request,
                     const char* text) {
    request->dataRequest()->respond(platform::dataFromString(text));
    request->finishLoading();
    return true;
  }
  const bool holdMedia_;
  const char* master_;
  const char* media_;
};

}  // namespace testsupport
