#include "StepsTrace.h"

#include "ExactAnswer.h"
#include "steps/Trace.h"

namespace solver {

std::shared_ptr<const steps::Trace> TraceSteps(std::size_t n, const TStringGrid& gridA,
                                               const TStringGrid& gridB, const double* a,
                                               const double* b, bool screen) {
    if (n == 0 || n > steps::kMaxOrder) return nullptr;
    const ExactSystem exact = ReadExactSystem(n, gridA, gridB);
    // A cell too close to zero to hold exactly leaves the steps in decimals alone.
    if (exact.tooLong) return std::make_shared<steps::Trace>(steps::TraceSolve(n, a, b, screen));
    return std::make_shared<steps::Trace>(
        steps::TraceSolve(n, a, b, screen, &exact.system.a, &exact.system.b));
}

} // namespace solver
