#pragma once

// Installed with the public headers: in this build the public asset
// factories only print the simulator notice, so a host makes its assets here,
// from stored metadata (MetadataStorageManager).

#include <memory>
#include <string>
#include <vector>

#include "OrvuFramework/Core/OrvuAsset.hpp"
#include "OrvuFramework/Models/Meta.hpp"

namespace orvu {

// Makes assets: the one way an OrvuAsset comes to exist in this build.
//
// From the metadata: title, description, duration, aspect ratio, posters
// (their urls), captions, chapters, the player configuration (its options,
// and its id as text); the tech is fps when the table offers it, else cbcsi
// when it offers that, else none, and the chosen scheme's message gives the
// manifest url (fps: `manifest`, cbcsi: `urlI`, bytes taken as text), the
// licence server, the fallback servers (none when the list is empty), the key
// ids and, for fps, the certificate url. The renditions come from the master
// playlist, not the metadata, so the caller passes them. The download state
// is what the download manager reports for the video (percentDownload 1 when
// downloaded, else 0).
//
// The asset is registered in AssetListManager, which is created first so
// that no download notification about the asset can be missed.
//
// A video id that is not one safe file-name component (empty, a leading ".",
// or "/", "\", "%" or NUL in it) is refused: an error line, and null.
//
// Threading: any thread.
class OrvuAssetBuilder {
 public:
  static std::shared_ptr<OrvuAsset> build(
      const std::string& videoId, const Meta_MetadataTable& metadata,
      std::vector<std::shared_ptr<OrvuAsset::VideoQuality>> videoQualities = {});

  static bool isAcceptableVideoId(const std::string& videoId);
};

}  // namespace orvu
