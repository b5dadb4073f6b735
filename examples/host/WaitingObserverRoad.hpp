#pragma once

#include "examples/host/Host.hpp"

namespace host {

// A host whose observer of the download notifications, on the main thread,
// hands its download calls to a thread of its own and waits for them (joins
// it), as a host that keeps its bookkeeping on a queue of its own does. At
// the first progress the thread pauses the download: the pause returns, the
// host hears "paused" and the download reads "paused" until its resume (or,
// when the pause met the first selection's end, "downloaded" overtakes it). At
// the first "downloaded" the thread cancels it: the cancel returns, and from
// the main queue's next turn the state, the list and the disk say "not
// downloaded".
bool waitingObserver(Host& host, testsupport::VideoService& service);

}  // namespace host
