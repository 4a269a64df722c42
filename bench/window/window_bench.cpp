// Times the window's large operations offscreen: a paste of a 2000 × 2000 block into A, and
// SolveSystem at n = 2000 split into the numerical core's time and the rest. Prints the
// figures; judging them is left to the reader.
#include "Dialogs.h"
#include "Forms.h"
#include "SolveSystem.h"
#include "SysUtils.h"
#include "Unit1.h"
#include "linear_system.h"
#include "recorded_boxes.h"
#include "window_driver.h"

#include <QApplication>
#include <QClipboard>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Texts like "-0,123456789": what a user pastes from a spreadsheet.
QString randomText(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> digit(0, 9), sign(0, 1);
    QString t = sign(rng) ? QStringLiteral("-0,") : QStringLiteral("0,");
    for (int i = 0; i < 9; ++i)
        t += QChar('0' + digit(rng));
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int n = 2000;
    if (argc > 1) n = std::atoi(argv[1]);
    platform::SetArguments(1, argv);
    Application->Initialize();
    testsupport::RecordedBoxes boxes;
    platform::SetProgressHandler([](const platform::ProgressState&) { return true; });
    Application->CreateForm(&Form1);
    Form1->show();
    testsupport::SetOrder(n);

    std::mt19937_64 rng(2024);
    QString secondOfFirstRow;
    {
        // n rows of n + 1 values: A and, through the spill, B.
        QString block;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c <= n; ++c) {
                if (c) block += '\t';
                const QString text = randomText(rng);
                if (r == 0 && c == 1) secondOfFirstRow = text;
                block += text;
            }
            block += '\n';
        }
        QGuiApplication::clipboard()->setText(block);
    }
    TStringGrid* a = Form1->StringGrid1;
    a->setFocus();
    a->setCurrentIndex(a->model()->index(0, 0));
    const std::size_t heapBefore = mallinfo2().uordblks;
    auto start = Clock::now();
    QTest::keyClick(a, Qt::Key_V, Qt::ControlModifier);
    const double paste = secondsSince(start);
    const std::size_t heapAfter = mallinfo2().uordblks;
    if (Form1->StringGrid3->Cells(0, n - 1).isEmpty() || a->Cells(1, 0) != secondOfFirstRow) {
        std::fprintf(stderr, "the paste did not fill A and B\n");
        return 1;
    }
    // The paste's heap is the grid's texts plus the step kept for undo; the grid alone is
    // measured on a copy of the texts into a fresh model.
    std::size_t gridBytes = 0;
    {
        const std::size_t before = mallinfo2().uordblks;
        auto copy = std::make_unique<platform::CellModel>();
        copy->SetRows(n);
        copy->SetCols(n);
        for (int c = 0; c < n; ++c) {
            std::vector<QString> column(static_cast<std::size_t>(n));
            for (int r = 0; r < n; ++r)
                column[static_cast<std::size_t>(r)] = a->Cells(c, r);
            copy->SetColumn(c, column);
        }
        gridBytes = mallinfo2().uordblks - before;
    }
    std::printf("paste %d x %d block into A and B: %.3f s (heap +%.1f MB with the undo step)\n", n,
                n + 1, paste, double(heapAfter - heapBefore) / (1 << 20));
    std::printf("filled A grid: %.1f bytes per cell\n", double(gridBytes) / n / n);

    Dimension = n;
    start = Clock::now();
    SolveSystem();
    const double total = secondsSince(start);
    if (!boxes.Empty()) {
        std::fprintf(stderr, "the solve refused: %s\n", qPrintable(boxes.Texts().join('\n')));
        return 1;
    }

    const auto un = static_cast<std::size_t>(n);
    std::vector<double> am(un * un), bm(un), x(un);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            am[static_cast<std::size_t>(r) * un + static_cast<std::size_t>(c)] =
                StrToFloatDef(a->CellUtf8(c, r), 0);
        bm[static_cast<std::size_t>(r)] = StrToFloatDef(Form1->StringGrid3->CellUtf8(0, r), 0);
    }
    start = Clock::now();
    const solver::Outcome outcome = solver::solve(un, am.data(), bm.data(), x.data());
    const double core = secondsSince(start);
    if (outcome != solver::Outcome::Solved || FloatToStr(x[0]) != Form1->StringGrid2->Cells(0, 0)) {
        std::fprintf(stderr, "the core alone gave another answer\n");
        return 1;
    }
    std::printf("SolveSystem at n = %d: %.3f s total, %.3f s in solver::solve, %.3f s outside\n", n,
                total, core, total - core);

    platform::SetProgressHandler({});
    Application->Finalize();
    return 0;
}
