#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVAggregateAssetDownloadTask.hpp"
#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"
#include "Platform/AVFoundation/HLSPlaylist.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace platform::avinternal {

// The work of one download task: the master playlist and the first variant's
// media playlist, the package folder, then for each media selection the media
// playlists it adds (the variant, its audio and legible renditions), each
// with its map and segments, one at a time. Every step runs on a serial queue
// of the work; loads go through the shared loading path.
//
// Threading: start() and proceed() may be called from any thread; everything
// else runs on the work's queue.
class AssetDownloadWork : public std::enable_shared_from_this<AssetDownloadWork> {
 public:
  explicit AssetDownloadWork(const std::shared_ptr<AVAggregateAssetDownloadTask>& task);

  void start();
  // Continues after the task was parked by a suspension.
  void proceed();

 private:
  struct Playlist {
    explicit Playlist(URL u) : url(std::move(u)) {}
    URL url;
    std::optional<std::string> writtenURI;  // a rendition's URI as the master writes it
    std::string folder;
    std::optional<std::string> text;
    bool parsed = false;
    hls::MediaPlaylist media;
    std::vector<URL> segmentURLs;
    std::vector<std::string> segmentNames;
    std::optional<URL> mapURL;
    std::optional<std::string> mapName;
    bool mapDone = false;
    std::size_t nextSegment = 0;
    double loadedSeconds = 0;
    bool done = false;
  };

  // Takes the next step: each load ends in an on...() that stores its result
  // and comes back here.
  void next();
  void onContent(std::optional<AVURLAsset::Content> content, std::optional<Error> error);
  void onVariant(std::size_t, std::optional<Data> data, std::optional<Error> error);
  std::optional<Error> preparePackage();
  void onPlaylist(std::size_t index, std::optional<Data> data, std::optional<Error> error);
  void onMap(std::size_t index, std::optional<Data> data, std::optional<Error> error);
  void onSegment(std::size_t index, std::optional<Data> data, std::optional<Error> error);

  std::optional<Error> parse(Playlist& playlist);
  std::optional<Error> write(const std::filesystem::path& relative, const Data& bytes,
                             bool atomically = false);
  std::optional<Error> writeMaster();
  void load(const URL& url, std::optional<hls::ByteRange> range,
            void (AssetDownloadWork::*then)(std::size_t, std::optional<Data>, std::optional<Error>),
            std::size_t index);

  bool hasEnded() const;
  // False once the task has ended; parks the work when it is suspended.
  bool mayContinue();
  // Reports `call` after everything reported before; false when the work
  // must stop here (ended, or parked by a suspension).
  bool report(AVAssetDownloadURLSession::Call call);
  void finish(const std::optional<Error>& error);

  const std::weak_ptr<AVAggregateAssetDownloadTask> task_;
  const std::shared_ptr<AVURLAsset> asset_;
  const std::vector<AVMediaSelection> selections_;
  const std::string title_;
  const std::shared_ptr<DispatchQueue> queue_;

  std::optional<AVURLAsset::Content> content_;
  std::optional<std::string> variantText_;
  CMTime duration_ = CMTime::zero();
  std::filesystem::path package_;
  std::vector<Playlist> playlists_;
  std::vector<std::vector<std::size_t>> jobs_;  // playlists each selection adds
  std::size_t selection_ = 0;                   // cursor: selection
  std::size_t step_ = 0;                        // cursor: playlist within it
  CMTime selectionLoaded_ = CMTime::zero();
};

}  // namespace platform::avinternal
