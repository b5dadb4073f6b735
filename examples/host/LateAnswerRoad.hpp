#pragma once

#include "examples/host/Host.hpp"

namespace host {

// Answers that come after the attempt they answer is over. The fps video's
// download starts while the service holds its licence answer, a refusal; the
// host cancels it from a thread of its own (from the main queue's next turn
// every reading says "not downloaded", and nothing of the cancel is
// announced) and starts again, whose licence comes at once. The refusal,
// released while the new start fetches, is only written as the library's
// debug line "Later failure of a download": the new start ends "downloaded"
// and the host hears no failure. Then a play whose licence answer, a refusal,
// is held is replaced by a play of the same asset: ready is heard, and the
// first's refusal, released, only as "Later failure of a playback". The
// library's debug lines are on while each refusal is released.
bool lateAnswers(Host& host, testsupport::VideoService& service);

}  // namespace host
