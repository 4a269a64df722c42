#include "solver/linear_system.h"

#include "solver/core/kernels.h"
#include "solver/core/lu.h"
#include "solver/core/screen.h"
#include "solver/core/thread_pool.h"

namespace solver {

Outcome solve(std::size_t n, double* a, double* b, double* x, unsigned threads) {
    if (n == 0) return Outcome::Solved;
    if (threads == 0) threads = detail::hardware_threads();
    const detail::Kernels& kern = detail::active_kernels();
    if (detail::rows_linearly_dependent(kern, threads, n, a)) return Outcome::LinearDependence;
    return detail::eliminate_and_solve(kern, threads, n, a, b, x);
}

} // namespace solver
