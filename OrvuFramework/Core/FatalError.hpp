#pragma once

#include <functional>
#include <string>

namespace orvu {

// Stops the program on a packaging or programming error that no caller can
// recover from (a broken nib, a cell type never registered): prints
// "Fatal error: <message>: file <file>, line <line>" to standard error and
// aborts. A handler set for tests runs instead; when it returns, the
// program still aborts, so a test handler throws.
// Threading: any thread.
[[noreturn]] void fatalError(const std::string& message, const char* file, int line);

using FatalErrorHandler =
    std::function<void(const std::string& message, const std::string& file, int line)>;
// None: the default above.
void setFatalErrorHandler(FatalErrorHandler handler);

}  // namespace orvu
