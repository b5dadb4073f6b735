#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Pumps the main queue on the calling (main) thread until `condition` holds
// or `bound` of real time passes. Returns whether the condition holds. The
// default bound is generous: a loaded machine runs this build slowly.
bool pumpMainUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds bound = std::chrono::seconds(30));

// Runs what is waiting on the main queue now.
void pumpMain();

}  // namespace testsupport
