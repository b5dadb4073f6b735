#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/HTTPHeaderFields.hpp"
#include "Platform/Foundation/URL.hpp"

namespace platform {

// A request as a value: URL, method, header fields, body, time-out and cache policy.
struct URLRequest {
  enum class CachePolicy {
    useProtocolCachePolicy,
    reloadIgnoringLocalCacheData,
    returnCacheDataElseLoad,
    reloadRevalidatingCacheData,
  };

  explicit URLRequest(URL url, CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy,
                      double timeoutInterval = 60)
      : url(std::move(url)), timeoutInterval(timeoutInterval), cachePolicy(cachePolicy) {}

  URL url;
  std::string httpMethod = "GET";
  HTTPHeaderFields headers;
  std::optional<Data> httpBody;
  // Seconds a transfer may stay idle; the session's own limit and its cap apply as well.
  double timeoutInterval = 60;
  CachePolicy cachePolicy = CachePolicy::useProtocolCachePolicy;
  // Recorded only: the transport speaks HTTP/1.1 and HTTP/2 as the server offers.
  bool assumesHTTP3Capable = false;
  // An answer body longer than this ends the task with -1103 (data length
  // exceeds maximum) as soon as it passes the bound, or at once when its
  // declared length does. A setting of this stand-in; none means no bound.
  std::optional<std::size_t> maximumBodyLength;
  // With a bound, a data task whose answer passes it stops reading there and
  // completes without an error: the status, the header fields and the body
  // up to the bound. For a caller that reads only the status.
  bool truncatesBodyAtMaximum = false;

  void setValue(std::string value, std::string_view forHTTPHeaderField) {
    headers.setValue(std::move(value), forHTTPHeaderField);
  }
  void addValue(std::string_view value, std::string_view forHTTPHeaderField) {
    headers.addValue(value, forHTTPHeaderField);
  }
  std::optional<std::string> value(std::string_view forHTTPHeaderField) const {
    return headers.value(forHTTPHeaderField);
  }
  std::map<std::string, std::string> allHTTPHeaderFields() const { return headers.dictionary(); }
};

}  // namespace platform
