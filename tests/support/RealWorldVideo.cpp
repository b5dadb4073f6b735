/*
 * Builds the request paths and the HLS and WebVTT texts of one test video from the shared
 * constants. The master playlist names the media, I-frame and subtitle playlists by relative URIs,
 * and these name their segments the same way. A change to a URI in a text therefore needs the same
 * change in the matching path function, or the client requests a path the service does not expect.
 */
#include "tests/support/RealWorldVideo.hpp"

namespace testsupport {

namespace {

const std::string kBase = std::string("/v/") + RealWorldVideo::kId + "/";

// Relative to the playlists under video/: ("360p", 2) gives "360p/seg2.ts", which resolves to the
// same place as segmentPath("360p", 2).
std::string segmentUri(const std::string& variant, int index) {
  return variant + "/seg" + std::to_string(index) + ".ts";
}

// I-frame-only playlists and byte ranges need at least version 4. The target duration must not be
// below any segment's rounded duration.
std::string playlistHead(int targetDuration) {
  return "#EXTM3U\n#EXT-X-VERSION:4\n#EXT-X-TARGETDURATION:" + std::to_string(targetDuration) +
         "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
}

}  // namespace

std::string RealWorldVideo::masterPath() {
  return kBase + "master.m3u8";
}

std::string RealWorldVideo::mediaPath(const std::string& variant) {
  return kBase + "video/" + variant + ".m3u8";
}

std::string RealWorldVideo::segmentPath(const std::string& variant, int index) {
  return kBase + "video/" + segmentUri(variant, index);
}

std::string RealWorldVideo::iFramePath() {
  return kBase + "video/iframes.m3u8";
}

std::string RealWorldVideo::subtitlePath() {
  return kBase + "subtitles/en.m3u8";
}

std::string RealWorldVideo::webVttPath() {
  return kBase + "subtitles/en.vtt";
}

std::string RealWorldVideo::master() {
  // Carries the newline that ends the variant's tag, so what follows it starts on a line of its
  // own.
  const std::string groups = ",AUDIO=\"aud\",SUBTITLES=\"subs\",CLOSED-CAPTIONS=\"cc\"\n";
  return "#EXTM3U\n#EXT-X-VERSION:6\n#EXT-X-INDEPENDENT-SEGMENTS\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\","
         "DEFAULT=YES,AUTOSELECT=YES,CHANNELS=\"2\"\n"
         "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\",LANGUAGE=\"en\","
         "DEFAULT=NO,AUTOSELECT=YES,FORCED=NO,URI=\"subtitles/en.m3u8\"\n"
         "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",NAME=\"English (CC)\","
         "LANGUAGE=\"en\",INSTREAM-ID=\"CC1\",DEFAULT=YES,AUTOSELECT=YES\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,FRAME-RATE=25.000,"
         "CODECS=\"avc1.4d401e,mp4a.40.2\"" +
         groups + "# 360p, as the packager notes it\n\n  video/360p.m3u8\n" +
         "#EXT-X-STREAM-INF:BANDWIDTH=2400000,RESOLUTION=1280x720,FRAME-RATE=25.000,"
         "CODECS=\"avc1.4d401f,mp4a.40.2\"" +
         groups + "video/720p.m3u8\n" +
         "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=120000,RESOLUTION=640x360,CODECS=\"avc1.4d401e\","
         "URI=\"video/iframes.m3u8\"\n";
}

// The key line goes in verbatim ahead of the first segment, so it covers all six; pass it without
// a trailing newline.
std::string RealWorldVideo::media(const std::string& variant, const std::string& keyLine) {
  std::string playlist = playlistHead(kSegmentSeconds) + keyLine + "\n";
  for (int i = 0; i < kSegments; ++i)
    playlist +=
        "#EXTINF:" + std::to_string(kSegmentSeconds) + ".0,\n" + segmentUri(variant, i) + "\n";
  return playlist + "#EXT-X-ENDLIST\n";
}

std::string RealWorldVideo::iFrames(const std::string& keyLine) {
  // The first 752 bytes (four transport packets, whole cipher blocks) of
  // each segment of the first variant.
  std::string playlist = playlistHead(kSegmentSeconds) + "#EXT-X-I-FRAMES-ONLY\n" + keyLine + "\n";
  // 752 is 4 x 188 and also 47 x 16. iframes.m3u8 lies in video/ like the media playlists, so the
  // same segment URIs resolve from here.
  for (int i = 0; i < kSegments; ++i)
    playlist += "#EXTINF:" + std::to_string(kSegmentSeconds) + ".0,\n#EXT-X-BYTERANGE:752@0\n" +
                segmentUri(kVariants[0], i) + "\n";
  return playlist + "#EXT-X-ENDLIST\n";
}

// One segment spans the whole video, 6 x 4 = 24 seconds, so 24 is the target duration too. No key
// line: the subtitles are served unencrypted.
std::string RealWorldVideo::subtitles() {
  return playlistHead(kDurationSeconds) + "#EXTINF:" + std::to_string(kDurationSeconds) +
         ".0,\nen.vtt\n#EXT-X-ENDLIST\n";
}

std::string RealWorldVideo::webVtt() {
  return "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\nSubtitles of the service's own group.\n";
}

}  // namespace testsupport
