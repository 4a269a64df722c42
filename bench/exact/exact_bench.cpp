// exact_bench: the exact phase as the window will run it (read the cells' texts exactly, solve
// in the helper process, round each component to its double, write every fraction) against
// FLINT's bare fmpq_mat_solve_dixon of the same system; and singular consistent systems,
// their ranks and general solutions.
//
//   exact_bench            the full table (orders 10 … 800; a few minutes)
//   exact_bench --quick    orders 10 and 50 only, one run each (a smoke test)
//   exact_bench --singular the singular systems only
//   exact_bench --up-to N  orders up to N only (400: about two minutes)
//   exact_bench --cancel   how soon a cancel and the memory budget end an order-800 solve

#include "exact/numbers.h"
#include "exact/system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// ---- Cell texts as a user types them ------------------------------------------------------

enum class Kind { Decimals, Fractions };

// 3–6 significant digits with the mark anywhere ("-12,345", "0,0456", "7031"), or a fraction
// of a 1–3-digit numerator and a 1–2-digit denominator ("-123/47").
std::string cellText(std::mt19937_64& rng, Kind kind) {
    std::string s = (rng() & 1) ? "-" : "";
    if (kind == Kind::Fractions) {
        s += std::to_string(1 + rng() % 999);
        s += '/';
        s += std::to_string(1 + rng() % 99);
        return s;
    }
    const int digits = 3 + static_cast<int>(rng() % 4);
    std::string d(1, static_cast<char>('1' + rng() % 9));
    for (int i = 1; i < digits; ++i)
        d += static_cast<char>('0' + rng() % 10);
    const int point = static_cast<int>(rng() % (digits + 2)) - 1; // digits before the mark
    if (point <= 0) {
        s += "0,";
        s += std::string(static_cast<std::size_t>(-point), '0');
        s += d;
    } else if (point >= digits) {
        s += d;
    } else {
        s += d.substr(0, static_cast<std::size_t>(point)) + ',' +
             d.substr(static_cast<std::size_t>(point));
    }
    return s;
}

// The parts of "-12,345" or "-123/47", as the program's reader hands them over (the reader's
// digits are held in `store`, which must outlive the parts).
struct Parts {
    exact::DecimalParts p, q;
    bool fraction = false;
};

exact::DecimalParts decimalParts(std::string_view s, std::string& store) {
    exact::DecimalParts d;
    if (!s.empty() && s[0] == '-') {
        d.negative = true;
        s.remove_prefix(1);
    }
    store.clear();
    std::int64_t fraction = -1;
    for (char c : s) {
        if (c == ',') {
            fraction = 0;
        } else {
            store += c;
            if (fraction >= 0) ++fraction;
        }
    }
    d.digits = store;
    d.exponent = fraction > 0 ? -fraction : 0;
    return d;
}

void readCell(std::string_view text, fmpq* out) {
    std::string ps, qs;
    exact::Rational r;
    const std::size_t slash = text.find('/');
    exact::ReadStatus status;
    if (slash == std::string_view::npos) {
        status = exact::ReadDecimal(decimalParts(text, ps), r);
    } else {
        const exact::DecimalParts p = decimalParts(text.substr(0, slash), ps);
        const exact::DecimalParts q = decimalParts(text.substr(slash + 1), qs);
        status = exact::ReadFraction(p, q, r);
    }
    if (status == exact::ReadStatus::Number)
        fmpq_set(out, r.get());
    else
        fmpq_zero(out);
}

struct Texts {
    std::size_t n;
    std::vector<std::string> a, b; // row by row
};

Texts randomTexts(std::size_t n, Kind kind, unsigned stream) {
    std::mt19937_64 rng(stream);
    Texts t{n, {}, {}};
    t.a.reserve(n * n);
    for (std::size_t i = 0; i < n * n; ++i)
        t.a.push_back(cellText(rng, kind));
    for (std::size_t i = 0; i < n; ++i)
        t.b.push_back(cellText(rng, kind));
    return t;
}

exact::System readSystem(const Texts& t) {
    exact::System s(t.n, 1);
    for (std::size_t i = 0; i < t.n; ++i) {
        for (std::size_t j = 0; j < t.n; ++j)
            readCell(t.a[i * t.n + j], s.a.at(i, j));
        readCell(t.b[i], s.b.at(i, 0));
    }
    return s;
}

// ---- The runs ------------------------------------------------------------------------------

struct Phase {
    double read = 0, solve = 0, round = 0, format = 0;
    double total() const { return read + solve + round + format; }
};

// One exact phase end to end; `digits` gets the answer's size.
Phase exactPhase(const Texts& t, bool determinant, std::size_t& digits, double& workMb) {
    Phase ph;
    const auto t0 = Clock::now();
    const exact::System s = readSystem(t);
    const auto t1 = Clock::now();
    exact::Options o;
    o.determinant = determinant;
    o.memoryBudget = std::size_t{4} << 30;
    const exact::Answer ans = exact::Solve(s, o);
    const auto t2 = Clock::now();
    if (ans.outcome != exact::Outcome::Unique) {
        std::fprintf(stderr, "unexpected outcome %d: %s\n", static_cast<int>(ans.outcome),
                     ans.failure.c_str());
        std::exit(1);
    }
    double sum = 0;
    std::vector<exact::Rational> x;
    x.reserve(t.n);
    for (std::size_t i = 0; i < t.n; ++i) {
        x.push_back(ans.value(i));
        double d = 0;
        exact::ToDouble(x.back(), d);
        sum += d;
    }
    const auto t3 = Clock::now();
    digits = 0;
    for (const exact::Rational& v : x)
        digits = std::max(digits, exact::FractionText(v).size());
    workMb = static_cast<double>(ans.workBytes) / (1 << 20);
    const auto t4 = Clock::now();
    if (sum == 12345.678) std::puts(""); // keeps the rounding from being optimised away
    ph.read = seconds(t0, t1);
    ph.solve = seconds(t1, t2);
    ph.round = seconds(t2, t3);
    ph.format = seconds(t3, t4);
    return ph;
}

double bareSolve(const Texts& t) {
    const exact::System s = readSystem(t);
    exact::RationalMatrix x(t.n, 1);
    const auto t0 = Clock::now();
    if (!fmpq_mat_solve_dixon(x.get(), s.a.get(), s.b.get())) {
        std::fprintf(stderr, "singular\n");
        std::exit(1);
    }
    return seconds(t0, Clock::now());
}

void uniqueTable(const std::vector<std::size_t>& orders, bool quick) {
    std::printf("Non-singular systems, one column B; times in seconds, medians of the runs\n");
    std::printf("%-9s %5s %4s | %8s %8s %8s %8s %8s | %8s %8s | %6s %6s | %8s %8s\n", "entries",
                "n", "runs", "read", "solve", "round", "format", "phase", "+det", "bare", "ratio",
                "r.+det", "work MB", "digits");
    for (Kind kind : {Kind::Decimals, Kind::Fractions}) {
        for (std::size_t n : orders) {
            const int runs = quick ? 1 : n <= 200 ? 5 : n <= 400 ? 3 : 1;
            std::vector<double> read, solve, round, format, total, withDet, bare;
            std::size_t digits = 0;
            std::vector<double> work;
            for (int r = 0; r < runs; ++r) {
                const Texts t = randomTexts(n, kind, 1000 + static_cast<unsigned>(n) + r);
                double mb = 0;
                const Phase ph = exactPhase(t, false, digits, mb);
                work.push_back(mb);
                read.push_back(ph.read);
                solve.push_back(ph.solve);
                round.push_back(ph.round);
                format.push_back(ph.format);
                total.push_back(ph.total());
                std::size_t d2;
                double mb2;
                withDet.push_back(exactPhase(t, true, d2, mb2).total());
                bare.push_back(bareSolve(t));
            }
            const double b = median(bare);
            std::printf(
                "%-9s %5zu %4d | %8.4f %8.4f %8.4f %8.4f %8.4f | %8.4f %8.4f | %6.2f %6.2f | "
                "%8.1f %8zu\n",
                kind == Kind::Decimals ? "decimals" : "fractions", n, runs, median(read),
                median(solve), median(round), median(format), median(total), median(withDet), b,
                median(total) / b, median(withDet) / b, median(work), digits);
            std::fflush(stdout);
        }
    }
}

// A consistent system of rank n − 3: the last three rows are sums of earlier ones with small
// coefficients, B = A·x0.
exact::System singularSystem(std::size_t n, unsigned stream) {
    std::mt19937_64 rng(stream);
    Texts t = randomTexts(n, Kind::Decimals, stream);
    exact::System s = readSystem(t);
    exact::Rational c, v;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t row = n - 1 - k;
        for (std::size_t j = 0; j < n; ++j)
            fmpq_zero(s.a.at(row, j));
        for (int term = 0; term < 3; ++term) {
            const std::size_t from = rng() % (n - 3);
            fmpq_set_si(c.get(), static_cast<slong>(rng() % 7) - 3, 1 + rng() % 4);
            for (std::size_t j = 0; j < n; ++j)
                fmpq_addmul(s.a.at(row, j), s.a.at(from, j), c.get());
        }
    }
    exact::RationalMatrix x0(n, 1);
    for (std::size_t i = 0; i < n; ++i)
        fmpq_set_si(x0.at(i, 0), static_cast<slong>(rng() % 2001) - 1000, 1 + rng() % 10);
    fmpq_mat_mul(s.b.get(), s.a.get(), x0.get());
    return s;
}

void singularTable(const std::vector<std::size_t>& orders, bool quick) {
    std::printf("\nSingular consistent systems of rank n - 3 (decimal entries)\n");
    std::printf("%5s %4s | %8s %8s | %6s %6s %6s | %8s %8s\n", "n", "runs", "solve", "bare rref",
                "rank", "free", "deps", "work MB", "digits");
    for (std::size_t n : orders) {
        const int runs = quick ? 1 : 3;
        std::vector<double> solve, bare;
        std::size_t rank = 0, free = 0, deps = 0, digits = 0;
        std::vector<double> work;
        for (int r = 0; r < runs; ++r) {
            const exact::System s = singularSystem(n, 77 + static_cast<unsigned>(r));
            exact::Options o;
            o.memoryBudget = std::size_t{4} << 30;
            const auto t0 = Clock::now();
            const exact::Answer ans = exact::Solve(s, o);
            solve.push_back(seconds(t0, Clock::now()));
            if (ans.outcome != exact::Outcome::Infinite) {
                std::fprintf(stderr, "unexpected outcome %d: %s\n", static_cast<int>(ans.outcome),
                             ans.failure.c_str());
                std::exit(1);
            }
            work.push_back(static_cast<double>(ans.workBytes) / (1 << 20));
            rank = ans.rankA;
            free = ans.general.free.size();
            deps = ans.dependences.size();
            digits = 0;
            for (std::size_t u = 0; u < n; ++u)
                digits = std::max(digits,
                                  exact::FractionText(ans.general.particular.value(u, 0)).size());
            // Bare: FLINT's reduced row echelon form of the same [A|B] over the rationals.
            exact::RationalMatrix ab(n, n + 1), rref(n, n + 1);
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t j = 0; j < n; ++j)
                    fmpq_set(ab.at(i, j), s.a.at(i, j));
                fmpq_set(ab.at(i, n), s.b.at(i, 0));
            }
            const auto t1 = Clock::now();
            fmpq_mat_rref(rref.get(), ab.get());
            bare.push_back(seconds(t1, Clock::now()));
        }
        std::printf("%5zu %4d | %8.4f %8.4f | %6zu %6zu %6zu | %8.1f %8zu\n", n, runs,
                    median(solve), median(bare), rank, free, deps, median(work), digits);
        std::fflush(stdout);
    }
}

// How soon Solve returns after a cancel, and after the budget runs out, on an order-800 solve.
void cancelTable() {
    const exact::System s = readSystem(randomTexts(800, Kind::Decimals, 4242));
    std::printf("\nCancel and budget on an order-800 solve (decimals)\n");
    for (int k = 0; k < 3; ++k) {
        exact::Options o;
        const auto start = Clock::now();
        Clock::time_point asked{};
        o.cancelled = [&] {
            if (asked == Clock::time_point{} && seconds(start, Clock::now()) > 0.3)
                asked = Clock::now();
            return asked != Clock::time_point{};
        };
        const exact::Answer ans = exact::Solve(s, o);
        std::printf("cancel asked after %.3f s: returned %.1f ms later (%s)\n",
                    seconds(start, asked), 1000 * seconds(asked, Clock::now()),
                    ans.outcome == exact::Outcome::Cancelled ? "cancelled" : "not cancelled");
    }
    exact::Options o;
    o.memoryBudget = std::size_t{8} << 20;
    const auto start = Clock::now();
    const exact::Answer ans = exact::Solve(s, o);
    std::printf("budget of 8 MB: %s after %.3f s\n",
                ans.outcome == exact::Outcome::OutOfMemory ? "out of memory" : "no limit hit",
                seconds(start, Clock::now()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const bool singularOnly = argc > 1 && std::strcmp(argv[1], "--singular") == 0;
    if (argc > 1 && std::strcmp(argv[1], "--cancel") == 0) {
        cancelTable();
        return 0;
    }
    const std::size_t upTo =
        argc > 2 && std::strcmp(argv[1], "--up-to") == 0 ? std::strtoul(argv[2], nullptr, 10) : 800;
    std::vector<std::size_t> orders;
    for (std::size_t n : {10, 50, 100, 200, 400, 800})
        if (n <= (quick ? 50 : upTo)) orders.push_back(n);
    std::printf("phase = read (every cell's text, exactly) + solve (in the helper process)\n"
                "+ round (each X(i) in lowest terms and its nearest double) + format (every\n"
                "fraction as text);\n"
                "+det = the same phase with the exact determinant; bare = fmpq_mat_solve_dixon;\n"
                "ratio = phase / bare; work MB = the most FLINT and GMP held at once in the\n"
                "helper (what the memory budget counts; 0: solved in the calling thread, as short\n"
                "decimals are up to order 100); digits = the longest fraction of X\n\n");
    if (!singularOnly) uniqueTable(orders, quick);
    singularTable(quick ? std::vector<std::size_t>{20} : std::vector<std::size_t>{50, 200}, quick);
    if (!quick && !singularOnly) cancelTable();
    return 0;
}
