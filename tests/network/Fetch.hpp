/*
 * Runs a session's data task and blocks the calling thread until the completion has delivered or
 * the bound has passed. The completion hands its three values over through a promise, and a missed
 * bound shows as arrived being false.
 */
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "Platform/Foundation/URLSession.hpp"

namespace networktest {

using namespace platform;

// What a completion received, and whether it came at all within the bound.
struct Fetched {
  bool arrived = false;
  std::optional<Data> body;
  std::optional<HTTPURLResponse> response;
  std::optional<Error> error;

  long code() const { return error ? error->code : 0; }
  int status() const { return response ? response->statusCode : 0; }
  std::string text() const { return body ? stringFromData(*body) : std::string(); }
};

// Starts a data task and waits (bounded) for its completion.
inline Fetched fetch(const std::shared_ptr<URLSession>& session, URLRequest request,
                     std::chrono::seconds bound = std::chrono::seconds(20)) {
  // Shared with the completion, which may still run after the wait below has given up: its own
  // reference keeps the promise alive for a late set_value.
  auto promise = std::make_shared<std::promise<Fetched>>();
  auto future = promise->get_future();
  auto task =
      session->dataTask(std::move(request), [promise](auto body, auto response, auto error) {
        promise->set_value(Fetched{true, std::move(body), std::move(response), std::move(error)});
      });
  task->resume();
  if (future.wait_for(bound) != std::future_status::ready) return Fetched{};
  return future.get();
}

inline Fetched fetch(const std::shared_ptr<URLSession>& session, const URL& url) {
  return fetch(session, URLRequest(url));
}

}  // namespace networktest
