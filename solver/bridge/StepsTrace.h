#pragma once
// The steps of a solve for the answer window's page of steps, up to the order it shows.

#include <cstddef>
#include <memory>

class TStringGrid;

namespace steps {
struct Trace;
}

namespace solver {

// The traced run of the system as read (a: n×n row-major, b: n entries, before the solve
// overwrites them), with the exact track from the cells' texts; null above steps::kMaxOrder.
// screen false: the run without the row check.
std::shared_ptr<const steps::Trace> TraceSteps(std::size_t n, const TStringGrid& gridA,
                                               const TStringGrid& gridB, const double* a,
                                               const double* b, bool screen);

} // namespace solver
