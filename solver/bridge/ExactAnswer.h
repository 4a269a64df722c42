#pragma once
// The exact answer of the grids' system: every number a cell holds is a fraction, so the
// system as typed has an exact answer, which the exact arithmetic finds for the orders people
// type and well beyond. Here it is read from the grids, solved and told in the answer's record.

#include "Answer.h"
#include "exact/system.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class TStringGrid;

namespace solver {

// Up to this order the exact answer is computed after every solve, as a phase of its own: it
// takes at most about a quarter of a second here (bench/README.md). Above it, on request.
inline constexpr int kExactOrder = 200;
// Up to this order the exact answer is worked out in the window's own thread: a few
// milliseconds for a system typed by hand, too short for the window's controls to stop.
inline constexpr std::size_t kExactInlineOrder = 24;
// How long a solve waits for the exact answer by itself before it gives the answer without it
// (a quarter of a second: decimals of order 200 take about a tenth, fractions with many
// denominators ten times as long), and what the exact work may take beyond what the program
// holds (order 800 takes 33 MB of decimals, 101 MB of fractions).
inline constexpr int kExactTimeLimitMs = 250;
inline constexpr std::size_t kExactBudget = std::size_t{1} << 30;

// The exact system of the grids: A's cells (c, r) as A[r][c], B's column 0. tooLong: a cell's
// value is too close to zero to hold exactly, and the system has no exact answer to offer.
struct ExactSystem {
    exact::System system;
    bool tooLong = false;
};
ExactSystem ReadExactSystem(std::size_t n, const TStringGrid& gridA, const TStringGrid& gridB);

// Solves it within the budget; `cancelled` is polled while the work runs. timeLimit: 0 for none.
exact::Answer SolveExactSystem(const ExactSystem& s, const std::function<bool()>& cancelled,
                               int timeLimitMs);

// Fills the record's exact fields from the answer: each unknown's fraction and its correctly
// rounded value, the ranks, the determinant, the classification, the general solution and the
// row dependences; or, when the exact work did not end with an answer, why (exactStatusLine).
// The record keeps texts only, so the exact values can go with the thread that made them.
void DescribeExact(const exact::Answer& answer, Answer& record);
// The grids' system read exactly, solved (`cancelled` polled meanwhile; timeLimitMs 0 for no
// limit) and described in the record's exact fields.
void WorkOutExact(std::size_t n, const TStringGrid& gridA, const TStringGrid& gridB,
                  const std::function<bool()>& cancelled, int timeLimitMs, Answer& record);
// How many of each elimination's digits are right, for the unknowns with both values.
void CountCorrectDigits(Answer& record);
// The exact fields of `exact` (a record DescribeExact filled) put into `record`, with the
// correct digits counted again.
void MergeExact(const Answer& exact, Answer& record);

// The exact answer on request, for a system beyond the order solved by itself: beside the event
// loop with the progress window and its Cancel, within the budget, without a time limit. The
// grids must still hold the system `current` answers. The record that comes back is `current`
// with the exact fields; X's notes follow when x is given.
std::shared_ptr<const Answer> AddExactAnswer(const Answer& current, const TStringGrid& gridA,
                                             const TStringGrid& gridB, TStringGrid* gridX);

// For an answer without an exact value: a lower bound on the correct digits of each unknown
// from the condition estimate and the backward error.
void DescribeBounds(const std::vector<double>& x, double rcond, double backwardError,
                    Answer& record);

// What hovering X's cell i shows of the record: the exact value (whole when short, else its
// length), its rounding where it differs from the cell, and the correct digits.
QString UnknownNote(const AnswerUnknown& unknown);

// The refusal's details, told from the exact answer: whether A is really singular, its rank,
// the true dependences, the classification and the general solution. Empty when nothing is
// known. rowCheck: the refusal is the row check's, which the user may have solved anyway.
QString ExactRefusalDetails(const Answer& record, bool rowCheck);

} // namespace solver
