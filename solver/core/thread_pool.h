#pragma once
// A small persistent pool: the elimination runs a few hundred short parallel phases per solve,
// too many to start threads for each.

#include <cstddef>
#include <functional>

namespace solver::detail {

unsigned hardware_threads();

// Runs body(i) for every i in [0, count) on `threads` threads, the caller being one of them,
// and returns when all are done. Tasks are handed out in increasing order.
void parallel_for(unsigned threads, std::size_t count,
                  const std::function<void(std::size_t)>& body);

} // namespace solver::detail
