#pragma once

#include <memory>

#include "Platform/Foundation/Bundle.hpp"

namespace orvu {

// The library's own bundle: its nibs and images. Made on first use in a
// launch, registered under kLibraryBundleIdentifier and set as the bundle of
// the library's classes, so that a class's nib and images are found there.
// Threading: any thread.
inline constexpr const char* kLibraryBundleIdentifier = "com.orvu.OrvuFramework.resources";
std::shared_ptr<platform::Bundle> libraryBundle();

}  // namespace orvu
