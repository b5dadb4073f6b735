#pragma once

// The public surface of the library.
#include "OrvuFramework/Core/LibraryInfo.hpp"
