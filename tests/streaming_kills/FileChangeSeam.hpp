#pragma once

// A seam in the system's file calls, for this test executable only: the
// calls that take a name out of a folder or move it (unlink, unlinkat, rmdir,
// remove, rename, renameat, renameat2) pass through it, from every thread and
// every library of the process. Disarmed, each goes straight to the system.
// Armed, it counts the calls that touch a path under one of the watched
// folders and, at the chosen one, ends the process with SIGKILL before the
// call is made (as a kill would land between two steps) or fails that one
// call with an errno.
//
// Threading: arm and disarm from any thread; counting is atomic.

#include <filesystem>
#include <vector>

namespace killseam {

enum class At {
  kill,  // SIGKILL to this process before the call is made
  fail,  // the call is not made and answers -1 with the given errno
};

// From the next counted call on: the `n`-th one (1 = the next) meets `what`.
void arm(int n, At what, std::vector<std::filesystem::path> watched, int error = 0);
void disarm();
// The calls counted since the last arm().
int counted();

}  // namespace killseam
