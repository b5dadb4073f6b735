#pragma once

#include <concepts>

#include "Platform/SwiftUI/UIViewControllerRepresentable.hpp"

namespace platform {

// A piece of declarative UI: a value that either describes its content as
// another view (`body()`), or stands for a view controller.
template <class V>
concept View = std::copyable<V> &&(requires(const V& view) { view.body(); } ||
                                   std::derived_from<V, UIViewControllerRepresentable>);

}  // namespace platform
