/*
 * Tests parsing, resolving and building URLs. Text that parses keeps its spelling, malformed text
 * gives no URL, and references are merged with a base. File paths are escaped on the way in and
 * unescaped on the way out. The last test turns built URLs into text and parses them again, which
 * must give the same scheme, host and path.
 */
#include "Platform/Foundation/URL.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using platform::URL;

TEST(URL, KeepsSchemeAndHostAsWritten) {
  auto url = URL::string("lumenoMain://Media.Example:8443/v/ab%2Fc/master.m3u8?token=a%20b#t");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "lumenoMain");
  EXPECT_EQ(url->host(), "Media.Example");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->percentEncodedPath(), "/v/ab%2Fc/master.m3u8");
  EXPECT_EQ(url->query(), "token=a%20b");
  EXPECT_EQ(url->fragment(), "t");
  EXPECT_EQ(url->lastPathComponent(), "master.m3u8");
  EXPECT_EQ(url->pathExtension(), "m3u8");
  EXPECT_EQ(url->absoluteString(),
            "lumenoMain://Media.Example:8443/v/ab%2Fc/master.m3u8?token=a%20b#t");
  // The host is never decoded: an escaped slash stays in it.
  EXPECT_EQ(URL::string("skd://k%2F1")->host(), "k%2F1");
}

TEST(URL, RejectsMalformedText) {
  // Among the rejected texts are a port above 65535, a port with a letter in it, an IPv6 host
  // without its closing bracket, and raw spaces or tabs.
  for (const char* text :
       {"", "http://a b/", "http://host:99999/", "http://host:8x/", "http://[::1/", "a\tb"}) {
    EXPECT_FALSE(URL::string(text)) << text;
  }
}

TEST(URL, ResolvesReferencesAgainstABase) {
  auto base = URL::string("https://h.example/v/abc/master.m3u8?token=1");
  ASSERT_TRUE(base);
  // The base's last segment is dropped before a relative path is added, so "../x.m3u8" goes from
  // /v/abc/ to /v/x.m3u8. Surplus ".." steps stop at the root, a lone query keeps the full path,
  // and the base's own query is not carried over.
  struct Case {
    const char* ref;
    const char* expected;
  } cases[] = {
      {"video/720p.m3u8", "https://h.example/v/abc/video/720p.m3u8"},
      {"../x.m3u8?sig=1", "https://h.example/v/x.m3u8?sig=1"},
      {"/root.m3u8", "https://h.example/root.m3u8"},
      {"?q=2", "https://h.example/v/abc/master.m3u8?q=2"},
      {"//other.example/p", "https://other.example/p"},
      {"skd://k1", "skd://k1"},
      {"./a/./b/../c", "https://h.example/v/abc/a/c"},
      {"../../../../up", "https://h.example/up"},
  };
  for (const auto& c : cases) {
    auto resolved = URL::string(c.ref, *base);
    ASSERT_TRUE(resolved) << c.ref;
    EXPECT_EQ(resolved->absoluteString(), c.expected) << c.ref;
  }
}

TEST(URL, FileURLsAndPathComponents) {
  // The second argument marks a folder, which adds the closing slash to the text; path and last
  // component leave it out.
  auto file = URL::fileURLWithPath("/tmp/a dir/clip.movpkg", true);
  EXPECT_EQ(file.absoluteString(), "file:///tmp/a%20dir/clip.movpkg/");
  EXPECT_TRUE(file.isFileURL());
  EXPECT_EQ(file.path(), "/tmp/a dir/clip.movpkg");
  EXPECT_EQ(file.lastPathComponent(), "clip.movpkg");
  EXPECT_EQ(file.pathExtension(), "movpkg");
  auto child = file.appendingPathComponent("master.m3u8");
  EXPECT_EQ(child.path(), "/tmp/a dir/clip.movpkg/master.m3u8");
  EXPECT_EQ(child.deletingLastPathComponent().path(), "/tmp/a dir/clip.movpkg");
  // A name that only starts with a dot has no extension.
  EXPECT_EQ(URL::fileURLWithPath("/x/.hidden").pathExtension(), "");
  // The extension comes from the path, with its case kept, and not from the query.
  EXPECT_EQ(URL::string("https://h/p/file.M3U8?x=1.mp4")->pathExtension(), "M3U8");
}

// A URL made from parts reads back from its text as the same parts, even where
// its path would otherwise read as an authority or a scheme.
TEST(URL, MadeURLsReadBackFromTheirText) {
  struct Case {
    const char* name;
    URL url;
    const char* path;  // percent-encoded
  };
  const auto cwd = std::filesystem::current_path().string();
  const Case cases[] = {
      {"reference climbing to a double slash", *URL::string("..//x", *URL::string("a:/b/c")),
       "/.//x"},
      {"reference whose first segment holds a colon", *URL::string("../x:y", *URL::string("c")),
       "./x:y"},
      {"parent of a host without path", URL::string("https://host")->deletingLastPathComponent(),
       "/../"},
      {"relative file path", URL::fileURLWithPath("..//x"), nullptr},
      {"host holding a colon before an empty port",
       URL::string("https://a:b:/v")->appendingPathComponent("x"), "/v/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto again = URL::string(c.url.absoluteString());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->scheme(), c.url.scheme());
    EXPECT_EQ(again->host(), c.url.host());
    EXPECT_EQ(again->percentEncodedPath(), c.url.percentEncodedPath());
    if (c.path) {
      EXPECT_EQ(c.url.percentEncodedPath(), c.path);
    }
  }
  // A relative file path is taken from the working directory.
  EXPECT_EQ(URL::fileURLWithPath("rel/a b").path(), cwd + "/rel/a b");
}
