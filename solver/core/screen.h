#pragma once
// The row-difference screen: is there a pair of rows whose truncated differences are all equal?

#include "solver/core/kernels.h"

#include <cstddef>

namespace solver::detail {

bool rows_linearly_dependent(const Kernels& kern, unsigned threads, std::size_t n, const double* a);

} // namespace solver::detail
