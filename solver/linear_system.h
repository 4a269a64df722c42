#pragma once
// The numerical core: screens, eliminates and back-substitutes a square system A·X = B.

#include <cstddef>

namespace solver {

enum class Outcome { Solved, LinearDependence, ZeroPivot };

// a: n×n, row-major; b: n entries. Both are working storage and are overwritten:
// after a run that reached back substitution, a holds the eliminated matrix (its
// diagonal and upper triangle are the U of the elimination, row order as pivoted).
// x receives the n solution values, and only when the outcome is Solved.
// threads = 0 uses every hardware thread; the result is the same bits for any count.
Outcome solve(std::size_t n, double* a, double* b, double* x, unsigned threads = 0);

} // namespace solver
