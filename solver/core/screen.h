#pragma once
// The row-difference screen: is there a pair of rows whose truncated differences are all equal?

#include "kernels.h"
#include "linear_system.h"

#include <cstddef>

namespace solver::detail {

// With a progress, reports how far it has got and stops early once it is cancelled (the
// answer is then meaningless). With `first`, a true answer also says which pair: the first in
// the order the screen visits them (rows k = 0 … n−2, then r = k+1 … n−1), whatever the thread
// count.
bool rows_linearly_dependent(const Kernels& kern, unsigned threads, std::size_t n, const double* a,
                             Progress* progress = nullptr, Report::DependentPair* first = nullptr);

} // namespace solver::detail
