// Every change of the grids is all or nothing: an allocation that fails anywhere in a typed
// edit, a paste that spills into the next grid, a clear, an undo or a redo leaves every grid
// and the history exactly as they were. This program replaces the global operator new with one
// that can be told to fail at its k-th call, and tries k = 1, 2, … until the change goes
// through. Failures go to allocations that the program's own code asks for (see fromOwnCode).
// It also cancels long changes at their progress window. Built without the allocation hook
// (LORVIK_NO_ALLOCATION_HOOK, for the thread sanitizer), it only cancels.
#include "answered_progress.h"
#include "application_tests.h"
#include "grid_window.h"
#include "recorded_boxes.h"
#include "text/Texts.h"
#include "widgets/GridCommands.h"
#include "widgets/Grids.h"

#include <QClipboard>
#include <QtTest>

#include <functional>
#include <new>
#include <optional>

#ifndef LORVIK_NO_ALLOCATION_HOOK
#include "failing_allocation.h"

namespace {

// A window with A (4 columns, 70 rows: two blocks of rows) whose spill grid is B, as the main
// window has them, and a history with steps both to undo and to redo.
struct Window : testsupport::GridWindow {
    Window() : GridWindow(4, 70) {
        for (int r = 0; r < 70; r += 3)
            a->SetCells(r % 4, r, QStringLiteral("%1").arg(r));
        type(2, 63, QStringLiteral("−0,5"));
        paste(0, 62, "1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n");
        type(3, 0, QStringLiteral("x"));
        a->Undo();
    }
    void type(int col, int row, const QString& text) {
        QVERIFY(a->Model().setData(a->Model().index(row, col), text));
    }
    void paste(int col, int row, const QString& text) { Paste(a, col, row, text); }
    platform::EditHistory& history() { return platform::HistoryOf(a); }
};

// What a change may alter: every cell of both grids, and the history.
struct State {
    QStringList a, b;
    std::size_t undo = 0, redo = 0, bytes = 0;

    static State Of(Window& w) {
        State s;
        for (int r = 0; r < w.a->RowCount(); ++r)
            for (int c = 0; c < w.a->ColCount(); ++c)
                s.a << w.a->Cells(c, r);
        for (int r = 0; r < w.b->RowCount(); ++r)
            s.b << w.b->Cells(0, r);
        s.undo = w.history().UndoCount();
        s.redo = w.history().RedoCount();
        s.bytes = w.history().Bytes();
        return s;
    }
    bool operator==(const State&) const = default;
};

// What differs between two states, for a failure message: the first cells, then the history.
QString differences(const State& got, const State& want) {
    QStringList out;
    const auto cells = [&out](const char* grid, const QStringList& g, const QStringList& w,
                              int cols) {
        for (qsizetype i = 0; i < std::min(g.size(), w.size()) && out.size() < 4; ++i)
            if (g[i] != w[i])
                out << QStringLiteral("%1[%2, %3] is «%4», not «%5»")
                           .arg(grid)
                           .arg(i % cols)
                           .arg(i / cols)
                           .arg(g[i], w[i]);
    };
    cells("A", got.a, want.a, 4);
    cells("B", got.b, want.b, 1);
    if (got.undo != want.undo || got.redo != want.redo || got.bytes != want.bytes)
        out << QStringLiteral("history: %1 to undo, %2 to redo, %3 bytes; not %4, %5, %6")
                   .arg(got.undo)
                   .arg(got.redo)
                   .arg(got.bytes)
                   .arg(want.undo)
                   .arg(want.redo)
                   .arg(want.bytes);
    return out.join("; ");
}

using Change = std::function<void(Window&)>;

} // namespace

Q_DECLARE_METATYPE(Change)

class AllOrNothing : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    void changesFullyOrNotAtAll_data() {
        QTest::addColumn<Change>("setup"); // before the change, not counted
        QTest::addColumn<Change>("change");
        const Change none = [](Window&) {};
        QTest::newRow("typing into a cell")
            << none << Change([](Window& w) { w.type(1, 65, "typed"); });
        QTest::newRow("paste across blocks, spilling into B") << none << Change([](Window& w) {
            w.paste(0, 60, "a b c d e\nf g h i j\nk l m n o\np q r s t\nu v w x y\n");
        });
        QTest::newRow("paste of a ragged block")
            << none << Change([](Window& w) { w.paste(1, 1, QStringLiteral("п\t€\n\t\t−1\n")); });
        // Long enough to be read in pieces on several threads beside the progress window,
        // with cells long enough for every kind of block.
        QTest::newRow("long paste on all cores") << none << Change([](Window& w) {
            QString text;
            for (int r = 0; r < 70; ++r) {
                for (int c = 0; c < 5; ++c)
                    text += QString(r % 3 == 0 ? 1500 : 700, QChar('a' + c)) + '\t';
                text += '\n';
            }
            w.paste(0, 2, text);
        });
        QTest::newRow("clear") << none << Change([](Window& w) {
            w.a->setCurrentIndex(w.a->Model().index(0, 0));
            w.a->selectionModel()->select(
                QItemSelection(w.a->Model().index(0, 0), w.a->Model().index(66, 2)),
                QItemSelectionModel::ClearAndSelect);
            w.a->DeleteSelected();
        });
        QTest::newRow("undo of a spilled paste") << none << Change([](Window& w) { w.a->Undo(); });
        QTest::newRow("undo after a write the history did not see")
            << Change([](Window& w) { w.a->SetCells(3, 61, "beside"); })
            << Change([](Window& w) { w.a->Undo(); });
        QTest::newRow("redo") << none << Change([](Window& w) { w.a->Redo(); });
        QTest::newRow("redo after an undo")
            << Change([](Window& w) { w.a->Undo(); }) << Change([](Window& w) { w.a->Redo(); });
    }
    void changesFullyOrNotAtAll() {
        QFETCH(Change, setup);
        QFETCH(Change, change);
        testsupport::RecordedBoxes boxes;
        // What the change gives when nothing fails, and how many allocations it makes.
        long allocations = 0;
        State want;
        {
            Window reference;
            setup(reference);
            {
                FailingAllocation never(std::numeric_limits<long>::max());
                change(reference);
                allocations = calls.load();
            }
            want = State::Of(reference);
        }
        QVERIFY(boxes.Empty());
        QVERIFY2(allocations >= 3, qPrintable(QString::number(allocations)));

        Window w;
        setup(w);
        const State before = State::Of(w);
        QVERIFY(before != want);
        long failures = 0;
        for (long k = 1;; ++k) {
            QVERIFY2(k <= allocations + 1, "the change never went through");
            bool failed = false;
            {
                FailingAllocation failing(k);
                try {
                    change(w);
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            }
            // A typed edit comes from deep in Qt's frames, where the program shows the box.
            if (!boxes.Empty()) {
                QCOMPARE(boxes.Errors(), QStringList{texts::kOutOfMemory});
                boxes.Clear();
                failed = true;
            }
            if (!failed) break;
            ++failures;
            const State now = State::Of(w);
            QVERIFY2(now == before, qPrintable(QStringLiteral("allocation %1 failed: %2")
                                                   .arg(k)
                                                   .arg(differences(now, before))));
        }
        const State done = State::Of(w);
        QVERIFY2(done == want, qPrintable(differences(done, want)));
        // Most allocations were tried; the rest are the views' own, after the cells changed.
        QVERIFY2(failures * 2 >= allocations,
                 qPrintable(QStringLiteral("%1 of %2").arg(failures).arg(allocations)));
    }
};

#endif

namespace {

// Grids large enough that a paste, its undo and its redo run beside the event loop, with the
// progress window's seam answering.
struct LargeWindow : testsupport::GridWindow {
    // 260 columns of 64 blocks: more blocks than an undo does at once.
    static constexpr int kCols = 260, kRows = 64 * platform::kBlockRows;
    QString block;

    LargeWindow() : GridWindow(kCols, kRows) {
        a->SetCells(5, 7, "typed before");
        // One column more than A has: the last goes into B.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c <= kCols; ++c) {
                block += QChar('0' + (r + c) % 10);
                block += c < kCols ? '\t' : '\n';
            }
    }
    void paste() { Paste(a, 0, 0, block); }
    // Every text of both grids and the history, in a few numbers.
    QString state() {
        std::size_t hash = 14695981039346656037u;
        for (TStringGrid* g : {a, b})
            for (int c = 0; c < g->ColCount(); ++c)
                for (int r = 0; r < g->RowCount(); ++r) {
                    for (char ch : g->CellUtf8(c, r))
                        hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211u;
                    hash = (hash ^ 0xff) * 1099511628211u;
                }
        const auto& h = platform::HistoryOf(a);
        return QStringLiteral("texts %1, undo %2, redo %3, %4 bytes")
            .arg(hash, 0, 16)
            .arg(h.UndoCount())
            .arg(h.RedoCount())
            .arg(h.Bytes());
    }
};

} // namespace

class Cancelling : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    // Whenever the user cancels, every grid and the history stay as they were; a change that
    // ended before the cancel came is whole.
    void aCancelledLongChangeLeavesAllAsItWas_data() {
        QTest::addColumn<int>("before"); // 0: paste, 1: undo of it, 2: redo of it
        QTest::addColumn<int>("polls");  // answered before the cancel
        for (int op = 0; op < 3; ++op)
            for (int polls : {0, 1, 3})
                QTest::addRow("%s, cancelled after %d polls",
                              op == 0   ? "paste"
                              : op == 1 ? "undo"
                                        : "redo",
                              polls)
                    << op << polls;
    }
    void aCancelledLongChangeLeavesAllAsItWas() {
        QFETCH(int, before);
        QFETCH(int, polls);
        testsupport::RecordedBoxes boxes;
        int reports = 0;
        std::optional<testsupport::AnsweredProgress> counting(
            std::in_place, [&reports](const platform::ProgressState& s) {
                reports += s.phase.isEmpty() ? 0 : 1;
                return true;
            });
        // The change under test is the step after `before` of these, here made whole.
        const std::function<void(LargeWindow&)> steps[] = {[](LargeWindow& w) { w.paste(); },
                                                           [](LargeWindow& w) { w.a->Undo(); },
                                                           [](LargeWindow& w) { w.a->Redo(); }};
        QString whole;
        {
            LargeWindow reference;
            for (int i = 0; i <= before; ++i)
                steps[i](reference);
            whole = reference.state();
        }
        QVERIFY2(reports > 0, "the change did not report its progress");
        LargeWindow w;
        for (int i = 0; i < before; ++i)
            steps[i](w);
        const QString start = w.state();
        QVERIFY(start != whole);

        int answered = 0;
        bool cancelled = false;
        counting.reset();
        testsupport::AnsweredProgress cancelling([&](const platform::ProgressState&) {
            cancelled = cancelled || answered >= polls;
            ++answered;
            return !cancelled;
        });
        steps[before](w);
        QVERIFY2(answered > 0, "the change ran without the progress window");
        QCOMPARE(w.state(), cancelled ? start : whole);
        QVERIFY(boxes.Empty());
    }
};

int main(int argc, char** argv) {
#ifdef LORVIK_NO_ALLOCATION_HOOK
    return testsupport::RunInApplication<Cancelling>(argc, argv);
#else
    return testsupport::RunInApplication<AllOrNothing, Cancelling>(argc, argv);
#endif
}

#include "alloc_failure_tests.moc"
