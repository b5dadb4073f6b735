#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AVFoundation/AVAggregateAssetDownloadTask.hpp"
#include "Platform/AVFoundation/AVAssetDownloadURLSession.hpp"
#include "Platform/AVFoundation/HLSPlaylist.hpp"
#include "Platform/AVFoundation/MediaResourceLoading.hpp"
#include "Platform/CoreMedia/CMTime.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace platform::avinternal {

// The work of one download task: the master playlist and the first variant's
// media playlist, the package folder, then for each media selection the media
// playlists it adds (the variant, its audio and legible renditions), one after
// another. The pieces of a playlist (its map, then its segments) are loaded
// with at most the session's maximumRequestsInFlight() on their way, each
// written to its own file as it arrives; progress is reported segment by
// segment in playlist order, so a segment that arrives early is reported once
// those before it are written. Every step runs on a serial queue of the work;
// loads go through the shared loading path.
//
// Threading: start(), proceed() and stop() may be called from any thread;
// everything else runs on the work's queue.
class AssetDownloadWork : public std::enable_shared_from_this<AssetDownloadWork> {
 public:
  explicit AssetDownloadWork(const std::shared_ptr<AVAggregateAssetDownloadTask>& task);

  void start();
  // Continues after the task was parked by a suspension.
  void proceed();
  // Once the task has ended (cancelled): waits for the step in progress,
  // which may be writing into the package, then stops the loads on their way
  // and reports the task's completion with `error`.
  void stop(const Error& error);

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
    // Pieces: the map when there is one, then the segments in order.
    std::vector<bool> written;    // per piece: its file is whole
    std::size_t nextPiece = 0;    // the next piece to ask for
    std::size_t nextSegment = 0;  // segments reported
    double loadedSeconds = 0;     // of the segments reported
    bool done = false;

    std::size_t firstSegmentPiece() const { return mapURL ? 1 : 0; }
  };
  struct InFlight {
    std::size_t piece;
    LoadCancel cancel;
  };
  using Then = void (AssetDownloadWork::*)(std::size_t, std::optional<Data>, std::optional<Error>);

  // Takes the next step: each load ends in an on...() that stores its result
  // and comes back here.
  void next();
  void onContent(std::optional<AVURLAsset::Content> content, std::optional<Error> error);
  void onVariant(std::size_t, std::optional<Data> data, std::optional<Error> error);
  // Plans the selections' playlists and picks the package's folder, `package`
  // (made with its announcement, in next()).
  std::optional<Error> preparePackage(std::filesystem::path& package);
  void onPlaylist(std::size_t index, std::optional<Data> data, std::optional<Error> error);
  // Asks for the pieces of the current playlist up to the bound; true once
  // every piece is written and reported.
  bool loadPieces(Playlist& playlist);
  void onPiece(std::size_t piece, std::optional<Data> data, std::optional<Error> error);
  // Reports the written segments that follow those reported; false once the
  // task has ended.
  bool reportWritten(Playlist& playlist);
  bool reportSegment(Playlist& playlist);
  Playlist& current();

  std::optional<Error> parse(Playlist& playlist);
  // The package's folders and files pass the file-writes gate, one at a
  // time (never across a load): once exit began none is made, as an exit
  // handler may have removed the home they would bring back, and the
  // download ends with an error. The session set the gate up when it was made.
  std::optional<Error> createFolder(const std::filesystem::path& folder);
  std::optional<Error> write(const std::filesystem::path& relative, const Data& bytes,
                             bool atomically = false);
  std::optional<Error> writeMaster();
  LoadCancel load(const URL& url, std::optional<hls::ByteRange> range, Then then,
                  std::size_t index);
  void cancelInFlight();

  bool hasEnded() const;
  // False once the task has ended; parks the work when it is suspended.
  bool mayContinue();
  // Reports `call` after everything reported before; false when the work
  // must stop here (ended, or parked by a suspension). `first`, when given,
  // runs in the same step with respect to the task's end, before the report;
  // when it answers false nothing is reported.
  bool report(AVAssetDownloadURLSession::Call call, const std::function<bool()>& first = {});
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
  bool waiting_ = false;            // the content or a playlist is on its way
  std::vector<InFlight> inFlight_;  // pieces of the current playlist on their way
};

}  // namespace platform::avinternal
