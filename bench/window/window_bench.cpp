// Times the window's large operations offscreen at order n (5000 unless given): a paste of an
// n × (n + 1) block of one-digit values into A (the last column into B), its undo and redo by
// the keys, Ctrl+A in A and the click that ends that selection, the order halved and brought
// back with "Размерность", SolveSystem split into the numerical core's time (the solve and
// the condition estimate, timed alone on the same system) and the rest, and after a solve by
// the button an edit of one cell (X stale) and its undo (X fresh again); with the
// resident memory after each and its peak during each. Then what a grid full of n × n short
// numbers takes a cell. Prints the figures; judging them is left to the reader.
//
//     build/bench/window/window_bench [n]
//
// With QT_LINUX_ACCESSIBILITY_ALWAYS_ON set it waits for Qt's accessibility bridge to come on
// (it needs a display and an accessibility bus: bench/window/accessible_bench.sh runs the
// bench both ways under Xvfb) and fails when it does not.
#include "SolveSystem.h"
#include "Unit1.h"
#include "linear_system.h"
#include "recorded_boxes.h"
#include "text/SysUtils.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"
#include "widgets/GridCommands.h"
#include "window_driver.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in MiB: VmRSS (resident now) or VmHWM (its peak).
double statusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ':', 0) == 0)
            return std::atof(line.c_str() + field.size() + 1) / 1024;
    return -1;
}

// Starts the peak of resident memory afresh from what is resident now.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs what, and prints its time, the resident memory after it and the peak while it ran.
// When done is given, the command has run once done() holds: with a screen reader listening,
// Qt's accessibility bridge hands each key to the reader first and delivers it once the reader
// has let it through, from the event loop.
double measure(const char* name, const std::function<void()>& what,
               const std::function<bool()>& done = {}) {
    resetPeak();
    const auto start = Clock::now();
    what();
    // What the command left for the event loop, the accessibility bridge's messages among it.
    QCoreApplication::processEvents();
    while (done && !done() && Clock::now() - start < std::chrono::seconds(30))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-34s %7.3f s   resident after %6.0f MiB, peak %6.0f MiB\n", name, seconds,
                statusMiB("VmRSS"), statusMiB("VmHWM"));
    return seconds;
}

// What n × n cells of the text take in a fresh model: from the allocator's count and from the
// model's own.
void cellCost(const char* name, int n, const std::function<QString(std::mt19937_64&)>& text) {
    std::mt19937_64 rng(11);
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    auto model = std::make_unique<platform::CellModel>();
    model->SetRows(n);
    model->SetCols(n);
    std::vector<QString> column(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
        for (QString& t : column)
            t = text(rng);
        model->SetColumn(c, column);
    }
    column.clear();
    column.shrink_to_fit();
    const std::size_t heap = mallinfo2().uordblks + mallinfo2().hblkhd - before;
    const double cells = double(n) * n;
    std::printf("%-34s %6.2f bytes a cell (heap), %6.2f (blocks and tables)\n", name,
                double(heap) / cells, double(model->Memory()) / cells);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int n = 5000;
    if (argc > 1) n = std::atoi(argv[1]);
    platform::SetArguments(1, argv);
    Application->Initialize();
    testsupport::RecordedBoxes boxes;
    platform::SetProgressHandler([](const platform::ProgressState&) { return true; });
    Application->CreateForm(&Form1);
    Form1->show();
    if (!qEnvironmentVariableIsEmpty("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
        // The bridge comes on once it has reached the accessibility bus, from the event loop.
        for (int i = 0; i < 100 && !QAccessible::isActive(); ++i)
            QTest::qWait(100);
        if (!QAccessible::isActive()) {
            std::fprintf(stderr, "the accessibility bridge did not come on\n");
            return 1;
        }
    }
    std::printf("accessibility bridge %s\n", QAccessible::isActive() ? "on" : "off");
    testsupport::SetOrder(n);
    TStringGrid* a = Form1->StringGrid1;
    TStringGrid* b = Form1->StringGrid3;

    const auto un = static_cast<std::size_t>(n);
    std::vector<char> digits(un * (un + 1));
    {
        // n rows of n + 1 values, tab-separated as a spreadsheet copies them: A and, through
        // the spill, B.
        std::mt19937_64 rng(2024);
        std::uniform_int_distribution<int> digit(1, 9);
        QString block;
        block.reserve(static_cast<qsizetype>(digits.size() * 2));
        for (std::size_t i = 0; i < digits.size(); ++i) {
            digits[i] = static_cast<char>('0' + digit(rng));
            block += QChar(digits[i]);
            block += (i + 1) % (un + 1) ? '\t' : '\n';
        }
        QGuiApplication::clipboard()->setText(block);
    }
    const auto filled = [&] {
        for (std::size_t r = 0; r < un; r += 97)
            for (std::size_t c = 0; c <= un; c += 89) {
                const std::string_view text =
                    c < un ? a->CellUtf8(int(c), int(r)) : b->CellUtf8(0, int(r));
                if (text.size() != 1 || text[0] != digits[r * (un + 1) + c]) return false;
            }
        return b->CellUtf8(0, n - 1).size() == 1;
    };
    std::printf("order %d, a block of %d x %d one-digit values (%.0f MB of text)\n", n, n, n + 1,
                double(digits.size()) * 2 / 1e6);

    a->setFocus();
    a->setCurrentIndex(a->model()->index(0, 0));
    measure(
        "paste into A and B (Ctrl+V)", [&] { QTest::keyClick(a, Qt::Key_V, Qt::ControlModifier); },
        filled);
    if (!filled()) {
        std::fprintf(stderr, "the paste did not fill A and B\n");
        return 1;
    }
    std::printf("%-34s %7.1f MiB held by the history\n", "",
                double(platform::HistoryOf(a).Bytes()) / (1 << 20));
    const auto undone = [&] {
        return a->CellUtf8(n - 1, n - 1).empty() && b->CellUtf8(0, 0).empty();
    };
    measure(
        "undo (Ctrl+Z)", [&] { QTest::keyClick(a, Qt::Key_Z, Qt::ControlModifier); }, undone);
    if (!undone()) {
        std::fprintf(stderr, "the undo left texts\n");
        return 1;
    }
    measure(
        "redo (Ctrl+Y)", [&] { QTest::keyClick(a, Qt::Key_Y, Qt::ControlModifier); }, filled);
    if (!filled()) {
        std::fprintf(stderr, "the redo did not fill A and B\n");
        return 1;
    }

    // The whole of A selected and the selection ended by a click, as a user does both, from a
    // grid where one cell is selected (the redo left the whole block selected).
    const QPoint firstCell = a->visualRect(a->model()->index(0, 0)).center();
    QTest::mouseClick(a->viewport(), Qt::LeftButton, {}, firstCell);
    QCoreApplication::processEvents();
    // The selection is read by its ranges: listing 25 million indexes would cost more than the
    // command.
    const auto selected = [&](int rows, int cols) {
        const QItemSelection s = a->selectionModel()->selection();
        return s.size() == 1 &&
               s.front() == QItemSelectionRange(a->model()->index(0, 0),
                                                a->model()->index(rows - 1, cols - 1));
    };
    measure(
        "select all in A (Ctrl+A)", [&] { QTest::keyClick(a, Qt::Key_A, Qt::ControlModifier); },
        [&] { return selected(n, n); });
    if (!selected(n, n)) {
        std::fprintf(stderr, "Ctrl+A did not select the whole of A\n");
        return 1;
    }
    measure(
        "a click that ends the selection",
        [&] { QTest::mouseClick(a->viewport(), Qt::LeftButton, {}, firstCell); },
        [&] { return selected(1, 1); });
    if (!selected(1, 1)) {
        std::fprintf(stderr, "the click did not end the selection\n");
        return 1;
    }
    // The order halved and brought back: the hidden texts come back with it.
    const std::string halve = "order " + std::to_string(n) + " to " + std::to_string(n / 2);
    const std::string restore = "order " + std::to_string(n / 2) + " to " + std::to_string(n);
    measure(halve.c_str(), [&] { testsupport::SetOrder(n / 2); });
    if (a->RowCount() != n / 2 || b->RowCount() != n / 2) {
        std::fprintf(stderr, "the order did not change\n");
        return 1;
    }
    measure(restore.c_str(), [&] { testsupport::SetOrder(n); });
    if (!filled() || !boxes.Empty()) {
        std::fprintf(stderr, "the order change lost texts or said something\n");
        return 1;
    }

    // The median of three runs of each, as the machine's other work moves a threaded solve.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Dimension = n;
    std::vector<double> totals;
    for (int run = 0; run < 3; ++run)
        totals.push_back(measure("SolveSystem", [] { SolveSystem(); }));
    if (!boxes.Empty()) {
        std::fprintf(stderr, "the solve refused: %s\n", qPrintable(boxes.Texts().join('\n')));
        return 1;
    }
    std::vector<double> cores;
    {
        std::vector<double> am(un * un), bm(un), x(un);
        for (int run = 0; run < 3; ++run) {
            for (std::size_t r = 0; r < un; ++r) {
                for (std::size_t c = 0; c < un; ++c)
                    am[r * un + c] = digits[r * (un + 1) + c] - '0';
                bm[r] = digits[r * (un + 1) + un] - '0';
            }
            // What SolveSystem asks of the core: the solve and the condition estimate.
            const auto start = Clock::now();
            solver::Report report;
            const solver::Outcome outcome =
                solver::solve(un, am.data(), bm.data(), x.data(), 0, report);
            const double rcond = solver::reciprocal_condition(un, am.data(), report);
            cores.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (!(rcond > 0)) {
                std::fprintf(stderr, "the condition estimate gave %g\n", rcond);
                return 1;
            }
            if (outcome != solver::Outcome::Solved ||
                FloatToStr(x[0]) != Form1->StringGrid2->Cells(0, 0)) {
                std::fprintf(stderr, "the core alone gave another answer\n");
                return 1;
            }
        }
    }
    const double total = median(totals), core = median(cores);
    std::printf("%-34s %7.3f s a solve, %.3f s of it in the core, %.3f s outside it "
                "(medians of 3)\n",
                "", total, core, total - core);

    // After a solve by the button, an edit of one cell makes X stale and its undo fresh again:
    // each costs the blocks it changes, the fingerprints of A and B are kept, not worked out.
    measure("solve by the button (Cчитать)", [] { Form1->Button2Click(); });
    TStringGrid* x = Form1->StringGrid2;
    if (!boxes.Empty() || x->Stale()) {
        std::fprintf(stderr, "the solve by the button left X stale or said something\n");
        return 1;
    }
    const QString before = a->Cells(n / 2, n / 2);
    measure("an edit of one cell of A",
            [&] { platform::RecordEdit(*a, n / 2, n / 2, before == "1" ? "2" : "1"); });
    if (!x->Stale()) {
        std::fprintf(stderr, "the edit left X fresh\n");
        return 1;
    }
    const auto fresh = [&] { return !x->Stale() && a->Cells(n / 2, n / 2) == before; };
    measure(
        "its undo (Ctrl+Z): X fresh again",
        [&] { QTest::keyClick(a, Qt::Key_Z, Qt::ControlModifier); }, fresh);
    if (!fresh()) {
        std::fprintf(stderr, "the undo left X stale\n");
        return 1;
    }

    platform::SetProgressHandler({});
    Application->Finalize();

    // The cost of a cell, away from the window and its clipboard.
    cellCost("cells of \"−0,123456789\"", n,
             [](std::mt19937_64&) { return QStringLiteral("−0,123456789"); });
    cellCost("cells of one digit", n, [](std::mt19937_64& rng) {
        return QString(QChar('1' + static_cast<int>(rng() % 9)));
    });
    return 0;
}
