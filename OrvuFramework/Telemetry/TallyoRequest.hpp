#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/URLRequest.hpp"

// The one recipe of every analytics upload: the analytics base address and
// a path, "Content-Type" and "Accept" both "application/json", a 60 s
// request and 30 s resource time-out, a pretty-printed JSON body, a new
// session per request, the status read and ignored, no retry.
// Threading: stateless; any thread. Build the body where the data is
// guarded, send after letting go of the guard.
namespace orvu::TallyoRequest {

// The document as the body: pretty-printed, text that is not UTF-8 written
// with replacement characters. None when it cannot be written (a number that
// is not finite): the error line naming `signature` is logged then.
std::optional<std::string> body(const nlohmann::json& document, std::string_view signature);

// The request, or none when the base address and `path` form no URL (then
// nothing is sent and the caller carries on as after a send).
std::optional<platform::URLRequest> make(std::string_view method, std::string_view path,
                                         std::optional<std::string> body);

// Starts the request on a session of its own; the answer is read and dropped.
void send(platform::URLRequest request);

}  // namespace orvu::TallyoRequest
