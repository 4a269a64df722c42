#pragma once
// The exact answer of A·X = B over the rationals: the unique X as fractions over one common
// denominator, or for a singular A its exact ranks, whether the system has no solution or
// infinitely many, the general solution, and the rows of A that are combinations of others.
//
// Use from the window's worker:
//   exact::System s(n, 1);            // fill s.a and s.b, e.g. with ReadDecimal/ReadFraction
//   exact::Options o;
//   o.memoryBudget = std::size_t{2} << 30; // bytes the exact work may take beyond the program
//   o.cancelled = [&] { return progress.cancelRequested(); };
//   exact::Answer x = exact::Solve(s, o);
//   switch (x.outcome) { … }          // Unique, NoSolution, Infinite, Cancelled, OutOfMemory, …
// For the hovered component i of a Unique answer (exact/numbers.h):
//   exact::Rational v = x.value(i);                  // lowest terms
//   DigitCount(v) <= limit ? FractionText(v) : …     // "20/7", or its length in digits
//   double d; ToDouble(v, d);                        // the correctly rounded exact value
//   CorrectDigits(cellText, v);                      // how many of the cell's 15 digits hold
// For a refusal or a singular A: x.rankA, x.rankAB, DependenceText(x.dependences[k], "строка"),
// and for Infinite SolutionText(x.general, u, 0, "x", "t") for each unknown u.
// The automatic phase after every solve: Options::timeLimit of about a quarter second (and an
// order limit; bench/README.md has the figures); on request: no time limit, Отмена through
// `cancelled`.
//
// Solve runs the work in a helper program of its own (lorvik-exact-helper, installed beside the
// program), because FLINT's routines can be neither interrupted nor kept within a memory budget
// from inside: the helper's allocations are counted against the budget and its address space is
// limited to its size with the system read plus the budget; on cancel (or past a time limit) it
// is killed and reaped, which gives its memory back at once; running out of the budget ends it
// with Outcome::OutOfMemory, nothing lost. The helper is a fresh program, not a fork of the
// caller: whatever the caller's other threads hold at that moment (an allocator's lock among
// them) cannot hang it. The system goes to it over a socket and the answer comes back the same
// way. `cancelled` is polled every `pollPeriod` while the helper works; it runs on the calling
// thread.
// A system of order n ≤ kInProcessOrder with one column B whose rows, each multiplied by the
// least common denominator of its entries, hold whole numbers of at most
// kInProcessBits·(kInProcessOrder/n)^1.5 bits (short decimals up to order 100, fractions with
// 1–2-digit denominators up to order 60 or so) takes at most about 20 ms and well under a
// megabyte: Solve does its work in the calling thread, which saves starting the helper (a few
// milliseconds, as long as the work itself there); `cancelled` is asked once before, and the
// time limit and the budget do not apply.
//
// FLINT reports no progress from inside its solvers: the progress window can name the phase
// but has no percentage to show for it.
//
// SolveHere does the work in the calling process: no cancel, no budget. For tests and the
// benchmark, and for the helper itself.

#include "exact/flint.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace exact {

struct System {
    System() = default;
    System(std::size_t n, std::size_t m) : a(n, n), b(n, m) {}
    RationalMatrix a; // n × n
    RationalMatrix b; // n × m, m ≥ 1
};

enum class Outcome {
    Unique,      // A is non-singular: x holds X
    NoSolution,  // rank A < rank [A|B]
    Infinite,    // rank A = rank [A|B] < n: general holds every solution
    Cancelled,   // `cancelled` said so; nothing else is set
    OutOfMemory, // the work needed more than the budget; nothing else is set
    OutOfTime,   // the work took longer than Options::timeLimit; nothing else is set
    Failed,      // the helper could not be started or ended unexpectedly: `failure` says how
};

// Row `row` of A equals Σ coefficient·(row `terms[k].row`) over the terms, each term's row
// before `row` (the rows of A that no earlier rows give are the basis). No terms: a zero row.
// Rows are counted from 0.
struct Dependence {
    struct Term {
        std::size_t row;
        Rational coefficient;
    };
    std::size_t row = 0;
    std::vector<Term> terms;
    // Whether the same combination of B's rows gives B's row too. False proves that the
    // system has no solution.
    bool holdsInB = true;
};

// Every solution: x = particular + directions · t for any values of the parameters t, one per
// free unknown. Unknowns are counted from 0; `basic` and `free` are ascending and together
// 0…n-1. For a basic unknown u, x_u = particular(u, c) + Σ_k directions(u, k)·t_k; a free
// unknown free[k] is t_k itself (particular 0, directions 1 in column k, 0 elsewhere).
struct GeneralSolution {
    std::vector<std::size_t> basic;
    std::vector<std::size_t> free;
    RationalMatrix particular; // n × m
    RationalMatrix directions; // n × free.size()
};

struct Answer {
    Outcome outcome = Outcome::Failed;
    std::size_t rankA = 0;  // set for Unique, NoSolution, Infinite
    std::size_t rankAB = 0; // rank of [A|B]
    // Unique: X, each entry in lowest terms, and the least common denominator of them all
    // (> 0), so that X = numerator(i, c) / denominator over one denominator.
    RationalMatrix x;
    Integer denominator;
    // Infinite only.
    GeneralSolution general;
    // Singular A (NoSolution, Infinite): up to Options::maxDependences of A's dependent rows,
    // in ascending order of `row`; the count of all of them is n − rankA.
    std::vector<Dependence> dependences;
    // det A: Unique when Options::determinant, and always 0 for a singular A.
    bool determinantKnown = false;
    Rational determinant;
    std::string failure; // Failed only, in English, for a log
    // Solve only: the most memory FLINT and GMP held at once in the helper (what the budget
    // counts), for a log and for choosing the budget.
    std::size_t workBytes = 0;

    // Unique: X(i, c) in lowest terms, and its numerator over the common denominator.
    Rational value(std::size_t i, std::size_t c = 0) const { return x.value(i, c); }
    Integer numerator(std::size_t i, std::size_t c = 0) const;
};

struct Options {
    // Bytes the helper may allocate for the work; 0: no limit. FLINT's and GMP's allocations
    // are counted against it exactly. In builds without AddressSanitizer or ThreadSanitizer the
    // helper's address space is also limited to its size with the system read plus the
    // budget, which holds everything else (the sanitizers' shadow memory leaves no room for
    // such a limit).
    std::size_t memoryBudget = 0;
    // Polled while the helper works; true ends the work (Outcome::Cancelled).
    std::function<bool()> cancelled;
    std::chrono::milliseconds pollPeriod{20};
    // 0: none. Beyond it the helper is ended as on cancel (Outcome::OutOfTime): for trying the
    // exact answer after every solve without ever making the user wait for it long.
    std::chrono::milliseconds timeLimit{0};
    // The exact determinant of a non-singular A costs up to a fifth more than the answer (see
    // bench/README.md), so it is computed only when asked for.
    bool determinant = false;
    std::size_t maxDependences = 64;
    // Small systems are solved in the calling thread (see above); false sends them to the
    // helper as well.
    bool smallInProcess = true;
    // The helper program to run; empty: HelperProgram().
    std::string helperProgram;
};

// The prime of the quick rank test; below 2^21 FLINT's elimination modulo it is quickest. When
// it divides det A or hides A's rank (about one system in a million, or one built for it), the
// exact reduced row echelon form answers instead, slower.
inline constexpr unsigned long kRankTestPrime = 1048583; // the first prime after 2^20

inline constexpr std::size_t kInProcessOrder = 100;
inline constexpr std::size_t kInProcessBits = 64;
bool SmallEnoughToSolveHere(const System& system);

// The helper program: beside the running program, or in the folder it is installed in with it
// (libexec/lorvik from bin), or for a program run from the build tree the build's own; empty
// when there is none.
const std::string& HelperProgram();

// In a helper process: cancellable, within the budget (small systems: see above).
Answer Solve(const System& system, const Options& options = {});
// In this process; options.cancelled, pollPeriod, timeLimit and memoryBudget are not used.
Answer SolveHere(const System& system, const Options& options = {});

// Texts for the details and the answer window, with the caller's words, unknowns and rows
// counted from 1, the program's minus "-", a coefficient 1 left out and "·" before a name:
//   DependenceText(d, "строка")  →  "строка 3 = строка 1 + строка 2", "строка 2 = 0",
//                                   "строка 4 = 2·строка 1 - 1/3·строка 2"
//   SolutionText(g, 0, 0, "x", "t")  →  "x1 = 1/3 + t1 - 2·t2"; a free unknown: "x3 = t1"
std::string DependenceText(const Dependence& d, std::string_view row);
std::string SolutionText(const GeneralSolution& g, std::size_t unknown, std::size_t column,
                         std::string_view name, std::string_view parameter);

// True when this build limits the helper's address space as well (no sanitizer in the way).
bool AddressSpaceLimited();

} // namespace exact
