#include "solver/linear_system.h"

#include "solver/core/kernels.h"
#include "solver/core/lu.h"
#include "solver/core/screen.h"
#include "solver/core/thread_pool.h"

namespace solver {

Outcome solve(std::size_t n, double* a, double* b, double* x, unsigned threads) {
    if (n == 0) return Outcome::Solved;
    if (threads == 0) {
        // Left to us: small systems finish before more threads pay for their wake-ups. Any
        // count gives the same bits, so this is only about time.
        const std::size_t useful = n < 640 ? 1 : n / 120;
        threads = detail::hardware_threads();
        if (threads > useful) threads = static_cast<unsigned>(useful);
    }
    const detail::Kernels& kern = detail::active_kernels();
    if (detail::rows_linearly_dependent(kern, threads, n, a)) return Outcome::LinearDependence;
    if (threads == 1) return detail::eliminate_and_solve(kern, threads, n, a, b, x);
    const detail::KeepWorkersAwake awake;
    return detail::eliminate_and_solve(kern, threads, n, a, b, x);
}

} // namespace solver
