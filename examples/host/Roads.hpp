#pragma once

#include <functional>
#include <string>
#include <vector>

#include "examples/host/Host.hpp"

namespace host {

// One road through the library: a name and the steps that walk it; true when
// it ended as expected.
struct Road {
  std::string id;  // short, for tests: "online-fps"
  std::string name;
  std::function<bool(Host&, testsupport::VideoService&)> walk;
};

// In the order the host walks them.
std::vector<Road> roads();
// The road with `id`; throws std::out_of_range for an unknown one.
const Road& road(const std::string& id);

}  // namespace host
