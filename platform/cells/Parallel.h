#pragma once
// Work split into numbered pieces and spread over the machine's cores.

#include <cstddef>
#include <functional>

namespace platform {

// Calls piece(i) once for every i in [0, count), on up to `threads` threads (0: one a core),
// each taking the next piece not yet begun; a piece should write only what is its own, so that
// the result does not depend on which thread ran it. The first exception stops the pieces not
// yet begun and is thrown again here once every thread has ended. When the system gives fewer
// threads than asked, the pieces run on those it gave.
void ForEachPiece(std::size_t count, const std::function<void(std::size_t)>& piece,
                  unsigned threads = 0);

} // namespace platform
