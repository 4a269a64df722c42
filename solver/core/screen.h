#pragma once
// The row-difference screen: is there a pair of rows whose truncated differences are all equal?

#include "kernels.h"
#include "linear_system.h"

#include <cstddef>

namespace solver::detail {

// With a progress, reports how far it has got and stops early once it is cancelled (the
// answer is then meaningless).
bool rows_linearly_dependent(const Kernels& kern, unsigned threads, std::size_t n, const double* a,
                             Progress* progress = nullptr);

} // namespace solver::detail
