#pragma once

#include <memory>

#include "examples/host/Host.hpp"

namespace host {

// The host builds a second asset object for the fps video, whose key an
// earlier download kept, and starts its download (segments held by the
// service). A start through `older`, the object it had before, is refused at
// once with 3513 ("AssetDownloadFailedNotification", and nothing else), and
// its offline play fails with 3512 and announces nothing; the newer object's
// download goes on to "downloaded", in one package, asking
// the service for each of its files once and for no licence. The newer
// object then deletes the copy.
bool olderObjectRefused(Host& host, testsupport::VideoService& service,
                        const std::shared_ptr<orvu::OrvuAsset>& older);

}  // namespace host
