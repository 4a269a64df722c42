// The record of a solve carries its steps up to the order the page shows: the run the window
// made (with the row check, or without it when the user asked), from the cells as typed.
#include "SolveGrids.h"
#include "exact/numbers.h"
#include "recorded_boxes.h"
#include "steps/Trace.h"
#include "text/SysUtils.h"
#include "widgets/Grids.h"

#include <QtTest>

#include <bit>

class StepsRecordTests : public QObject {
    Q_OBJECT

    TStringGrid a_, b_, x_;

    void fill(int n, const QStringList& cells, const QStringList& rhs) {
        for (TStringGrid* g : {&a_, &b_, &x_})
            g->SetRowCount(n);
        a_.SetColCount(n);
        b_.SetColCount(1);
        x_.SetColCount(1);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                a_.SetCells(c, r, cells.value(r * n + c));
            b_.SetCells(0, r, rhs.value(r));
        }
    }

private slots:
    void init() { FormatSettings.DecimalSeparator = ','; }

    void solvedRunCarriesItsStepsInBothTracks() {
        fill(2, {"1/3", "1", "0,5", "2"}, {"1", "1"});
        testsupport::RecordedBoxes boxes;
        const solver::SolveResult result = solver::SolveGrids(2, a_, b_, x_);
        QVERIFY(boxes.Empty());
        QVERIFY(result.answer && result.answer->steps);
        const steps::Trace& t = *result.answer->steps;
        QCOMPARE(int(t.outcome), int(solver::Outcome::Solved));
        QVERIFY(t.screened);
        QVERIFY(t.HasExact());
        // The fraction as typed, exactly, beside its double.
        QCOMPARE(exact::FractionText((*t.exactStart)[0][0]), std::string("1/3"));
        QCOMPARE(t.start[0][0], 1.0 / 3.0);
        // X's cells are the traced answer's texts.
        for (int r = 0; r < 2; ++r)
            QCOMPARE(x_.Cells(0, r), FloatToStr(t.x[std::size_t(r)]));
        QCOMPARE(exact::FractionText(t.exactX[0]), std::string("6"));
        QCOMPARE(exact::FractionText(t.exactX[1]), std::string("-1"));
    }

    void refusalAndTheRunWithoutTheCheck() {
        fill(3, {}, {});
        {
            testsupport::RecordedBoxes boxes;
            const solver::SolveResult refused = solver::SolveGrids(3, a_, b_, x_);
            QVERIFY(refused.answer && refused.answer->steps);
            QCOMPARE(int(refused.answer->steps->outcome), int(solver::Outcome::LinearDependence));
            QCOMPARE(refused.answer->steps->pairs.size(), std::size_t(1));
        }
        testsupport::RecordedBoxes boxes;
        boxes.chooseAction = true;
        const solver::SolveResult anyway = solver::SolveGrids(3, a_, b_, x_);
        QVERIFY(anyway.answer && anyway.answer->steps);
        const steps::Trace& t = *anyway.answer->steps;
        QVERIFY(!t.screened);
        // The pair that the check refused is still shown, though it stopped nothing.
        QCOMPARE(t.pairs.size(), std::size_t(1));
        QVERIFY(!t.pairs[0].passed);
        QCOMPARE(int(t.outcome), int(solver::Outcome::ZeroPivot));
        QCOMPARE(t.steps.size(), std::size_t(1));
    }

    void noStepsAboveTheOrderShown() {
        const int n = int(steps::kMaxOrder) + 1;
        QStringList cells;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                cells << (r == c ? QStringLiteral("10") : QString::number((r * 7 + c * 3) % 5));
        fill(n, cells, cells.mid(0, n));
        testsupport::RecordedBoxes boxes;
        const solver::SolveResult result = solver::SolveGrids(n, a_, b_, x_);
        QVERIFY(result.answer);
        QVERIFY(!result.answer->steps);
        fill(n - 1, cells, cells.mid(0, n - 1));
        QVERIFY(solver::SolveGrids(n - 1, a_, b_, x_).answer->steps);
    }
};

QTEST_MAIN(StepsRecordTests)
#include "steps_record_tests.moc"
