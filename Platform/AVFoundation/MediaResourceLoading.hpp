#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Platform/AVFoundation/AVError.hpp"
#include "Platform/AVFoundation/HLSPlaylist.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/URL.hpp"

namespace platform {
class AVURLAsset;
}

// The one loading path of the media stand-in, shared by the player and the
// download session: custom schemes go to the asset's resource loader, http(s)
// to the URL session, file URLs to the disk.
namespace platform::avinternal {

using LoadCompletion = std::function<void(std::optional<Data>, std::optional<Error>)>;
// Stops a load still on its way (its completion then reports -999); empty
// where a load cannot be stopped (files, resource loaders). Safe from any
// thread, and after the load has finished.
using LoadCancel = std::function<void()>;

// The completion runs once, on a thread of the stand-in; never when a loading
// request is never finished. A byte range slices the loaded bytes (HTTP asks
// the server for the range).
LoadCancel loadResource(const std::shared_ptr<AVURLAsset>& asset, const URL& url,
                        std::optional<hls::ByteRange> range, LoadCompletion completion);

// The single place where http(s) loads are made: a session of the media
// stack made from the default configuration, without a URL cache. Transport
// failures come as the session reports them; a status outside 2xx fails with
// AVErrorUnknown.
LoadCancel loadHTTP(const URL& url, std::optional<hls::ByteRange> range, LoadCompletion completion);

// The bytes of `range` in `data`; none when the range lies outside.
std::optional<Data> slice(const Data& data, const hls::ByteRange& range);

}  // namespace platform::avinternal
