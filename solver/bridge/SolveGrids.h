#pragma once
// The bridge between the window's grids and the numerical core.

#include "Answer.h"

#include <memory>

class TStringGrid;

namespace solver {

// What a solve left in X, for the window to draw X by.
struct SolveResult {
    // X holds the answer to the system now in A and B. False after a refusal or Cancel (and
    // when an error was thrown instead of a return): X keeps the texts of an earlier system.
    bool written = false;
    // The answer written is not to be trusted (the matrix is nearly singular, or the
    // elimination lost its accuracy): the first line of X's tooltip says so, and the window
    // tints X's cells until the next solve.
    bool warn = false;
    // Of the answer written: the reciprocal condition estimate in the 1-norm, and the normwise
    // backward error that the tooltip calls the relative residual.
    double rcond = 0;
    double backwardError = 0;
    // What the solve found, for the answer window: after an answer and after a refusal; none
    // after Cancel.
    std::shared_ptr<const Answer> answer;
};

// Reads the system of order n from a (n×n, cell (c, r) holds A[r][c]) and b (column 0), and
// writes the solution into column 0 of x with its check as x's tooltip and accessible
// description, or shows why it will not solve. a and b are never changed; x only when the
// result says written. An answer that would not be finite, or an elimination that overflowed,
// throws EZeroDivide or EOverflow and leaves x as it was.
// found, when given, receives the record also when the solve throws (an answer that is not
// finite: the record has its steps and what the exact answer says, for the answer window).
SolveResult SolveGrids(int n, const TStringGrid& a, const TStringGrid& b, TStringGrid& x,
                       std::shared_ptr<const Answer>* found = nullptr);

} // namespace solver
