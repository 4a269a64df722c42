#include "eigen_peer.h"

#include <Eigen/Dense>

#include <chrono>

namespace eigen_peer {

void set_threads(unsigned threads) {
    Eigen::setNbThreads(static_cast<int>(threads));
}

double solve(std::size_t n, const double* a_column_major, const double* b, double* x,
             const std::function<void()>& before) {
    const auto en = static_cast<Eigen::Index>(n);
    Eigen::MatrixXd m = Eigen::Map<const Eigen::MatrixXd>(a_column_major, en, en);
    const Eigen::Map<const Eigen::VectorXd> bv(b, en);
    before();
    const auto t0 = std::chrono::steady_clock::now();
    Eigen::PartialPivLU<Eigen::Ref<Eigen::MatrixXd>> lu(m);
    const Eigen::VectorXd xe = lu.solve(bv);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    Eigen::VectorXd::Map(x, en) = xe;
    return seconds;
}

} // namespace eigen_peer
