/*
 * Splits a playlist's URL once into the prefixes its relative URIs need, then resolves each URI by
 * putting one prefix in front of it. The constructor does all the parsing and escaping; append
 * only picks a prefix, and resolve wraps append for a caller that wants a new string.
 */
#include "OrvuFramework/Streaming/PlaylistUriBase.hpp"

#include <cstddef>

#include "OrvuFramework/Streaming/PlaylistRewriteInput.hpp"

namespace orvu {

PlaylistUriBase::PlaylistUriBase(std::string_view playlistUrl) {
  const std::string_view trimmed = playlistUrl.substr(0, playlistUrl.find_first_of("?#"));
  // The path starts after "scheme://authority"; without an authority the
  // whole text is path.
  std::size_t pathStart = 0;
  if (const std::size_t separator = trimmed.find("://"); separator != std::string_view::npos) {
    pathStart = trimmed.find('/', separator + 3);
    if (pathStart == std::string_view::npos) pathStart = trimmed.size();
    appendQuotableUrl(scheme_, trimmed.substr(0, separator + 1));
    appendQuotableUrl(origin_, trimmed.substr(0, pathStart));
  }
  const std::size_t slash = trimmed.rfind('/');
  if (slash != std::string_view::npos && slash >= pathStart) {
    appendQuotableUrl(directory_, trimmed.substr(0, slash + 1));
  } else if (pathStart > 0) {
    appendQuotableUrl(directory_, trimmed);
    directory_.push_back('/');
  }
}

void PlaylistUriBase::append(std::string& out, std::string_view uri) const {
  if (!origin_.empty() && uri.starts_with('/')) {
    out.append(uri.starts_with("//") ? scheme_ : origin_);
  } else {
    out.append(directory_);
  }
  out.append(uri);
}

std::string PlaylistUriBase::resolve(std::string_view uri) const {
  std::string out;
  out.reserve(directory_.size() + uri.size());
  append(out, uri);
  return out;
}

}  // namespace orvu
