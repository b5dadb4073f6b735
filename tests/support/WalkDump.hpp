#pragma once

#include <string>

#include "Platform/Protobuf/Message.hpp"

namespace testsupport {

// Renders the field walk of a message as text, one visited field a line, nested messages
// indented. Golden files and test expectations compare against it.
std::string walkDump(const platform::protobuf::Message& message);

}  // namespace testsupport
