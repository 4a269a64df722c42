// A solve whose reading of a cell needs memory that cannot be had: on whichever thread the
// cell is read, the program says it is out of memory and every grid stays as it was. This
// program replaces the global operator new (failing_allocation.h); it is left out of the
// thread sanitizer's build, whose runtime defines operator new itself.
#include "SolveGrids.h"
#include "application_tests.h"
#include "failing_allocation.h"
#include "recorded_boxes.h"
#include "text/Texts.h"
#include "widgets/Grids.h"

#include <QtTest>

#include <vector>

class HelperThreadFailure : public QObject {
    Q_OBJECT

private slots:
    // From order 300 the cells are read on all cores beside the calling thread: an allocation
    // that fails on one of those threads comes back to the caller as the failure it is.
    void aFailedReadOnAHelperThreadIsOutOfMemory() {
        const int n = 300;
        TStringGrid a, b, x;
        a.SetColCount(n);
        for (TStringGrid* g : {&a, &b, &x})
            g->SetRowCount(n);
        // Texts long enough that reading each needs memory of its own (the short ones are
        // read in place), on every row, so that every thread meets some.
        const QString zeros(200, QChar('0'));
        for (int c = 0; c < n; ++c) {
            std::vector<QString> column(n, QStringLiteral("0,") + zeros);
            column[c] = QStringLiteral("2,") + zeros;
            a.SetColumnTexts(c, column);
        }
        b.SetColumnTexts(0, std::vector<QString>(n, QStringLiteral("4")));
        x.SetColumnTexts(0, std::vector<QString>(n, QStringLiteral("old")));
        const QString corner = a.Cells(n - 1, n - 1);

        testsupport::RecordedBoxes boxes;
        bool finished = false;
        {
            FailingAllocation failing(1, FailingAllocation::HelperThreads);
            finished = platform::Guarded([&] { solver::SolveGrids(n, a, b, x); });
            QVERIFY2(calls.load() >= 1, "no cell was read on a helper thread");
        }
        QVERIFY(!finished);
        QCOMPARE(boxes.Errors(), QStringList{texts::kOutOfMemory});
        for (int r = 0; r < n; ++r)
            QCOMPARE(x.Cells(0, r), QStringLiteral("old"));
        QCOMPARE(a.Cells(n - 1, n - 1), corner);
        QCOMPARE(b.Cells(0, n - 1), QStringLiteral("4"));

        // With the memory there, the same solve goes through: 2·x = 4.
        boxes.Clear();
        QVERIFY(platform::Guarded([&] { solver::SolveGrids(n, a, b, x); }));
        QVERIFY(boxes.Empty());
        for (int r = 0; r < n; ++r)
            QCOMPARE(x.Cells(0, r), QStringLiteral("2"));
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<HelperThreadFailure>(argc, argv);
}

#include "bridge_alloc_tests.moc"
