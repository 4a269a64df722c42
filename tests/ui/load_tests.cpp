// A long session through the real window: the order command, a paste of the whole system
// (A and, by its spill, B) and a solve, a hundred times over orders up to 500. Every answer
// is the literal elimination's, and the resident memory stays flat once warmed up.
#include "Unit1.h"
#include "application_tests.h"
#include "recorded_boxes.h"
#include "reference_solver.h"
#include "test_support.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"
#include "window_driver.h"

#include <QClipboard>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// Thousandths as a user types them: a decimal with a comma and three places.
void appendText(std::string& out, int thousandths) {
    if (thousandths < 0) out += '-';
    const int magnitude = std::abs(thousandths);
    out += std::to_string(magnitude / 1000);
    out += ',';
    const int frac = magnitude % 1000;
    out += char('0' + frac / 100);
    out += char('0' + frac / 10 % 10);
    out += char('0' + frac % 10);
}

// The system of a run, in thousandths, n rows of n + 1. Every fourth has a row that is another
// shifted by 2, which the row check refuses; every fourth other a zero first column, a zero
// pivot unless the row check speaks first.
std::vector<std::vector<int>> randomSystem(std::mt19937_64& rng, int n, int run) {
    std::uniform_int_distribution<int> value(-99999, 99999);
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(n),
                                       std::vector<int>(static_cast<std::size_t>(n) + 1));
    for (auto& row : rows)
        for (int& v : row)
            v = value(rng);
    if (n >= 2 && run % 4 == 3)
        for (int c = 0; c < n; ++c)
            rows.back()[static_cast<std::size_t>(c)] =
                rows.front()[static_cast<std::size_t>(c)] + 2000;
    if (n >= 2 && run % 4 == 1)
        for (auto& row : rows)
            row[0] = 0;
    return rows;
}

} // namespace

class LongSession : public QObject {
    Q_OBJECT

private slots:
    void init() { testsupport::OpenMainWindow(); }
    void cleanup() { testsupport::CloseMainWindow(); }

    void reshapesPastesAndSolvesLikeTheReference() {
        std::mt19937_64 rng(7);
        std::uniform_int_distribution<int> anyOrder(1, 500);
        testsupport::RecordedBoxes boxes;
        TStringGrid* a = Form1->StringGrid1;
        TStringGrid* b = Form1->StringGrid3;
        TStringGrid* x = Form1->StringGrid2;
        constexpr int kRuns = 100, kWarmUp = 40;
        [[maybe_unused]] long baseline = 0;
        int refused = 0;
        for (int run = 0; run < kRuns; ++run) {
            if (run == kWarmUp) baseline = testsupport::ResidentKb();
            // The warm-up reaches the largest shape, so later runs only reuse storage.
            const int n = run == 0 ? 500 : anyOrder(rng);
            testsupport::SetOrder(n);
            QCOMPARE(Dimension, n);

            const auto un = static_cast<std::size_t>(n);
            std::vector<double> av(un * un), bv(un);
            std::string block;
            const auto system = randomSystem(rng, n, run);
            for (std::size_t r = 0; r < un; ++r) {
                for (std::size_t c = 0; c <= un; ++c) {
                    // The text's correctly rounded value is the quotient's, rounded the same.
                    (c < un ? av[r * un + c] : bv[r]) = system[r][c] / 1000.0;
                    if (c) block += '\t';
                    appendText(block, system[r][c]);
                }
                block += '\n';
            }
            testsupport::PasteInto(a, QString::fromStdString(block));

            QStringList before;
            for (int r = 0; r < n; ++r)
                before << x->Cells(0, r);
            const reference::Result want = reference::solve(un, av, bv);
            boxes.Clear();
            testsupport::Solve();

            const bool solved = want.outcome == solver::Outcome::Solved;
            const bool finite = solved && std::all_of(want.x.begin(), want.x.end(),
                                                      [](double v) { return std::isfinite(v); });
            if (!solved) {
                ++refused;
                QCOMPARE(boxes.Texts(), QStringList{want.outcome == solver::Outcome::ZeroPivot
                                                        ? texts::kZeroPivot
                                                        : texts::kLinearDependence});
            } else {
                QCOMPARE(boxes.Texts().size(), finite ? 0 : 1);
            }
            for (int r = 0; r < n; ++r)
                QCOMPARE(x->Cells(0, r),
                         finite ? FloatToStr(want.x[static_cast<std::size_t>(r)]) : before[r]);
            // The paste put the last column into B, and nothing was lost on the way.
            QCOMPARE(StrToFloatDef(b->CellUtf8(0, n - 1), 0), bv[un - 1]);
            QCOMPARE(StrToFloatDef(a->CellUtf8(n - 1, n - 1), 0), av[un * un - 1]);
        }
        // Both outcomes were exercised, or the comparison proved less than it claims.
        QVERIFY2(refused > 10 && refused < kRuns / 2, qPrintable(QString::number(refused)));
#if !defined(ADDRESS_SANITIZED) && !defined(THREAD_SANITIZED)
        // The history of edits is bounded by its budget, which the warm-up fills; what remains
        // is the last step beyond the budget and the allocator's slack. (Under a sanitizer the
        // resident size counts its own allocator and shadow memory, not the program's.)
        const long grown = testsupport::ResidentKb() - baseline;
        QVERIFY2(grown < 16 * 1024, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
#endif
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<LongSession>(argc, argv,
                                                      testsupport::ProgressWindows::Answered);
}

#include "load_tests.moc"
