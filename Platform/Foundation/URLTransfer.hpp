#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/HTTPURLResponse.hpp"
#include "Platform/Foundation/URLFaultInjector.hpp"
#include "Platform/Foundation/URLRequest.hpp"

// The transport under URLSession: one process-wide worker thread drives every
// transfer with libcurl's multi interface, checks time-outs, cancellation and
// injected faults, and hands each result to a callback on that thread. The
// worker starts with the first transfer; a new transfer or a cancellation
// wakes it at once. When the process exits, the worker is stopped and joined
// before curl and OpenSSL are torn down: transfers still running then end
// without a callback, and none starts afterwards.
namespace platform::detail {

struct TransferSpec {
  explicit TransferSpec(URLRequest request) : request(std::move(request)) {}

  URLRequest request;
  std::optional<std::string> caFile;
  double idleTimeout = 60;
  double resourceTimeout = 7 * 24 * 3600;
  bool waitsForConnectivity = false;
  std::shared_ptr<URLFaultInjector> faultInjector;
  // When set, the body goes to this file instead of memory.
  std::optional<std::string> downloadPath;
};

struct TransferResult {
  // Set for a completed HTTP exchange, whatever its status.
  std::optional<HTTPURLResponse> response;
  Data body;
  // A URL error code when the exchange did not complete.
  std::optional<long> errorCode;
};

struct TransferHandle;

// `done` runs exactly once on the worker thread (never once the process is
// exiting); it must not block.
std::shared_ptr<TransferHandle> startTransfer(TransferSpec spec,
                                              std::function<void(TransferResult)> done);
// Ends the transfer with -999 unless it has already finished.
void cancelTransfer(const std::shared_ptr<TransferHandle>& handle);

// The URL error code for a libcurl result code.
long urlErrorCodeForCurlCode(int curlCode);

}  // namespace platform::detail
