#pragma once
// Eigen's PartialPivLU, the benchmark's second peer, behind a plain interface: only
// eigen_peer.cpp includes Eigen, so that Eigen's own warnings and instruction-set options stay
// in that one file.

#include <cstddef>
#include <functional>

namespace eigen_peer {

// Eigen's threads (OpenMP's, when it is built with it).
void set_threads(unsigned threads);

// Solves a·x = b with a column-major (n×n) and returns the seconds of the factorisation and
// solve alone, the copy of a outside them; `before` runs just before the clock starts.
double solve(std::size_t n, const double* a_column_major, const double* b, double* x,
             const std::function<void()>& before);

} // namespace eigen_peer
