#pragma once

#include <functional>
#include <string>
#include <vector>

#include "examples/host/Host.hpp"

namespace host {

// One road through the library: a name and the steps that walk it; true when
// it ended as expected.
struct Road {
  std::string name;
  std::function<bool(Host&, testsupport::VideoService&)> walk;
};

std::vector<Road> roads();

}  // namespace host
