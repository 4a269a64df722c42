// SolveGrids through real grids held by a small test form.
#include "Dialogs.h"
#include "Grids.h"
#include "SolveGrids.h"
#include "SysUtils.h"
#include "Texts.h"
#include "linear_system.h"
#include "recorded_boxes.h"
#include "reference_solver.h"
#include "test_support.h"

#include <QtTest>

#include <random>
#include <string>
#include <vector>

namespace {
struct TestForm {
    TStringGrid a, b, x;
    TestForm() { shape(3); }
    void shape(int n) {
        a.SetRowCount(n);
        a.SetColCount(n);
        b.SetRowCount(n);
        b.SetColCount(1);
        x.SetRowCount(n);
        x.SetColCount(1);
    }
    void fill(const std::vector<std::vector<QString>>& rows, const std::vector<QString>& rhs) {
        shape(static_cast<int>(rows.size()));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            for (int c = 0; c < static_cast<int>(rows[r].size()); ++c)
                a.SetCells(c, r, rows[r][c]);
            b.SetCells(0, r, rhs[r]);
        }
    }
    QStringList column(const TStringGrid& g) const {
        QStringList out;
        for (int r = 0; r < g.RowCount(); ++r)
            out << g.Cells(0, r);
        return out;
    }
    QStringList allA() const {
        QStringList out;
        for (int r = 0; r < a.RowCount(); ++r)
            for (int c = 0; c < a.ColCount(); ++c)
                out << a.Cells(c, r);
        return out;
    }
};
TestForm* form = nullptr;

} // namespace

// The order the next solve reads, as the window's order command would have set it.
int order = 3;

void solveForm() {
    solver::SolveGrids(order, form->a, form->b, form->x);
}

using Rows = std::vector<std::vector<QString>>;
using Column = std::vector<QString>;
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Column)

class BridgeTests : public QObject {
    Q_OBJECT

    // Fills a random n×n system that passes the row check; returns the core's answer to it.
    std::vector<double> fillRandom(int n, unsigned stream) {
        form->shape(n);
        std::mt19937_64 rng(stream);
        std::uniform_real_distribution<double> u(-1000, 1000);
        std::vector<double> a(n * n), b(n), x(n);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                a[r * n + c] = u(rng);
                form->a.SetCells(c, r, FloatToStrExact(a[r * n + c]));
            }
            b[r] = u(rng);
            form->b.SetCells(0, r, FloatToStrExact(b[r]));
        }
        if (solver::solve(n, a.data(), b.data(), x.data(), 1) != solver::Outcome::Solved)
            qFatal("the random system does not solve");
        return x;
    }

private slots:
    void init() {
        form = new TestForm;
        FormatSettings.DecimalSeparator = '.';
    }
    void cleanup() {
        delete form;
        form = nullptr;
    }

    void solvesOrRefuses_data() {
        QTest::addColumn<Rows>("a");
        QTest::addColumn<Column>("b");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("x");
        QTest::newRow("empty window")
            << Rows{{"", "", ""}, {"", "", ""}, {"", "", ""}} << Column{"", "", ""}
            << texts::kLinearDependence << QStringList{};
        QTest::newRow("differences truncate to 1")
            << Rows{{"1", "2", "3"}, {"2", "3", "4"}, {"5", "-7", "11"}} << Column{"1", "2", "3"}
            << texts::kLinearDependence << QStringList{};
        QTest::newRow("toward zero, not down")
            << Rows{{"1", "2"}, {"0.5", "2.25"}} << Column{"1", "1"} << texts::kLinearDependence
            << QStringList{};
        QTest::newRow("swap rows") << Rows{{"0", "1"}, {"1", "0"}} << Column{"2", "3"} << QString()
                                   << QStringList{"3", "2"};
        QTest::newRow("comma marks and blanks")
            << Rows{{" 2,5 ", "0"}, {"0", "4"}} << Column{"5", "1,0"} << QString()
            << QStringList{"2", "0.25"};
        QTest::newRow("junk reads as zero") << Rows{{"2", "junk"}, {"1e", "4"}} << Column{"4", "x8"}
                                            << QString() << QStringList{"2", "0"};
        QTest::newRow("zero column") << Rows{{"0", "1"}, {"0", "2"}} << Column{"1", "1"}
                                     << texts::kZeroPivot << QStringList{};
        QTest::newRow("zero pivot at step 1")
            << Rows{{"1", "1", "1"}, {"2", "2", "5"}, {"4", "4", "3"}} << Column{"1", "2", "3"}
            << texts::kZeroPivot << QStringList{};
        QTest::newRow("order 1") << Rows{{"4"}} << Column{"-2"} << QString() << QStringList{"-0.5"};
    }
    void solvesOrRefuses() {
        QFETCH(Rows, a);
        QFETCH(Column, b);
        QFETCH(QString, message);
        QFETCH(QStringList, x);
        form->fill(a, b);
        order = static_cast<int>(a.size());
        const QStringList previous(order, QStringLiteral("old"));
        for (int r = 0; r < order; ++r)
            form->x.SetCells(0, r, previous[r]);
        const QStringList aBefore = form->allA(), bBefore = form->column(form->b);

        testsupport::RecordedBoxes boxes;
        solveForm();

        QCOMPARE(boxes.Texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(form->column(form->x), message.isEmpty() ? x : previous);
        QCOMPARE(form->allA(), aBefore);
        QCOMPARE(form->column(form->b), bBefore);
    }

    // The order comes from the order argument, not from the shape of the grids.
    void readsDimensionNotTheGridShape() {
        form->fill({{"2", "0", "9"}, {"0", "4", "9"}, {"9", "9", "9"}}, {"2", "8", "9"});
        order = 2;
        testsupport::RecordedBoxes boxes;
        solveForm();
        QVERIFY(boxes.Empty());
        QCOMPARE(form->column(form->x), (QStringList{"1", "2", ""}));

        order = 0;
        form->x.SetCells(0, 0, "kept");
        solveForm();
        QVERIFY(boxes.Empty());
        QCOMPARE(form->x.Cells(0, 0), QStringLiteral("kept"));
    }

    void nonFiniteAnswersAreReportedNotWritten_data() {
        QTest::addColumn<Rows>("a");
        QTest::addColumn<Column>("b");
        QTest::addColumn<bool>("zeroDivide");
        QTest::newRow("proportional rows leave a zero pivot")
            << Rows{{"1", "2"}, {"2", "4"}} << Column{"1", "1"} << true;
        QTest::newRow("order 1, zero coefficient") << Rows{{"0"}} << Column{"1"} << true;
        QTest::newRow("quotient overflows") << Rows{{"1e-300"}} << Column{"1e300"} << false;
    }
    void nonFiniteAnswersAreReportedNotWritten() {
        QFETCH(Rows, a);
        QFETCH(Column, b);
        QFETCH(bool, zeroDivide);
        form->fill(a, b);
        order = static_cast<int>(a.size());
        form->x.SetCells(0, 0, "old");
        testsupport::RecordedBoxes boxes;
        bool zero = false, overflow = false;
        try {
            solveForm();
        } catch (const EZeroDivide& e) {
            zero = !e.Message().isEmpty();
        } catch (const EOverflow& e) {
            overflow = !e.Message().isEmpty();
        }
        QCOMPARE(zero, zeroDivide);
        QCOMPARE(overflow, !zeroDivide);
        QVERIFY(boxes.Empty());
        QCOMPARE(form->x.Cells(0, 0), QStringLiteral("old"));
    }

    // A large system read on several threads gives the same bits as the core on the same numbers.
    void largeSystemMatchesTheCore() {
        const int n = 300;
        FormatSettings.DecimalSeparator = ',';
        const std::vector<double> x = fillRandom(n, 7);
        order = n;
        testsupport::RecordedBoxes boxes;
        solveForm();
        QVERIFY(boxes.Empty());
        for (int r = 0; r < n; ++r)
            QCOMPARE(form->x.Cells(0, r), FloatToStr(x[r]));
        // A well-conditioned random system: the relative check is near the rounding unit.
        const QString check = form->x.toolTip();
        QCOMPARE(form->x.accessibleDescription(), check);
        const double relative = StrToFloatDef(check.section(' ', -1), -1);
        QVERIFY2(relative >= 0 && relative < 1e-12, qPrintable(check));
    }

    // The check speaks of the answer shown: an exact answer has no residual.
    void checkOfTheAnswer() {
        form->fill({{"2", "0"}, {"0", "4"}}, {"2", "8"});
        order = 2;
        testsupport::RecordedBoxes boxes;
        solveForm();
        QCOMPARE(form->x.toolTip(), texts::kResidualCheck.arg("0", "0"));
    }

    // A large system runs beside the event loop: the progress it reports only goes forward,
    // and the answer is the same with the real progress window and with the seam.
    void largeSolveReportsProgress() {
        const int n = 600;
        const std::vector<double> x = fillRandom(n, 11);
        QStringList phases;
        int last = -1;
        bool backwards = false;
        platform::SetProgressHandler([&](const platform::ProgressState& state) {
            if (phases.isEmpty() || phases.back() != state.phase) phases << state.phase;
            backwards = backwards || state.percent < last;
            last = state.percent;
            return true;
        });
        order = n;
        testsupport::RecordedBoxes boxes;
        solveForm();
        platform::SetProgressHandler({});
        QVERIFY(boxes.Empty());
        QVERIFY(!phases.isEmpty());
        QVERIFY(!backwards);
        const QStringList known = {texts::kPhaseReading, texts::kPhaseChecking,
                                   texts::kPhaseEliminating, texts::kPhaseWriting};
        for (const QString& phase : phases)
            QVERIFY2(known.contains(phase), qPrintable(phase));
        for (int r = 0; r < n; ++r)
            QCOMPARE(form->x.Cells(0, r), FloatToStr(x[r]));

        for (int r = 0; r < n; ++r)
            form->x.SetCells(0, r, "");
        solveForm(); // the real window path, offscreen
        QVERIFY(boxes.Empty());
        for (int r = 0; r < n; ++r)
            QCOMPARE(form->x.Cells(0, r), FloatToStr(x[r]));
    }

    // Cancel leaves every grid as it was and shows nothing.
    void cancelledSolveChangesNothing() {
        const int n = 600;
        fillRandom(n, 12);
        for (int r = 0; r < n; ++r)
            form->x.SetCells(0, r, "old");
        const QStringList aBefore = form->allA(), bBefore = form->column(form->b);
        int polls = 0;
        platform::SetProgressHandler([&](const platform::ProgressState&) {
            ++polls;
            return false;
        });
        order = n;
        testsupport::RecordedBoxes boxes;
        solveForm();
        platform::SetProgressHandler({});
        QCOMPARE(polls, 1);
        QVERIFY(boxes.Empty());
        QCOMPARE(form->column(form->x), QStringList(n, "old"));
        QCOMPARE(form->allA(), aBefore);
        QCOMPARE(form->column(form->b), bBefore);
    }

    // Many small solves in one process: each answer is the literal elimination's, and the
    // resident memory does not grow once the first thousand have run.
    void manySmallSolvesMatchTheReference() {
        std::mt19937_64 rng(99);
        std::uniform_int_distribution<int> orders(1, 8), small(-9, 9);
        std::uniform_real_distribution<double> wide(-100, 100);
        long baseline = 0;
        for (int run = 0; run < 10000; ++run) {
            if (run == 1000) baseline = testsupport::ResidentKb();
            const int n = orders(rng);
            const bool ties = run % 3 == 0;
            std::vector<double> a(n * n), b(n);
            form->shape(n);
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) {
                    a[r * n + c] = ties ? small(rng) : wide(rng);
                    form->a.SetCells(c, r, FloatToStrExact(a[r * n + c]));
                }
                b[r] = wide(rng);
                form->b.SetCells(0, r, FloatToStrExact(b[r]));
                form->x.SetCells(0, r, "old");
            }
            const reference::Result want = reference::solve(n, a, b);
            order = n;
            testsupport::RecordedBoxes boxes;
            bool nonFinite = false;
            try {
                solveForm();
            } catch (const EMathError&) {
                nonFinite = true;
            }
            const bool solved = want.outcome == solver::Outcome::Solved;
            QCOMPARE(boxes.Texts().size(), solved ? 0 : 1);
            if (!solved)
                QCOMPARE(boxes.Texts().front(), want.outcome == solver::Outcome::ZeroPivot
                                                    ? texts::kZeroPivot
                                                    : texts::kLinearDependence);
            const bool finite = solved && std::all_of(want.x.begin(), want.x.end(),
                                                      [](double v) { return std::isfinite(v); });
            QCOMPARE(nonFinite, solved && !finite);
            for (int r = 0; r < n; ++r)
                QCOMPARE(form->x.Cells(0, r),
                         finite ? FloatToStr(want.x[r]) : QStringLiteral("old"));
        }
        // Under AddressSanitizer the freed memory sits in quarantine, and LeakSanitizer checks
        // instead.
        if (!testsupport::kAddressSanitized) {
            const long grown = testsupport::ResidentKb() - baseline;
            QVERIFY2(grown < 8 * 1024, qPrintable(QString("grew by %1 kB").arg(grown)));
        }
    }

    void hugeOrderIsOutOfMemoryAndChangesNothing() {
        form->fill({{"1"}}, {"1"});
        form->x.SetCells(0, 0, "old");
        order = 2147483647;
        testsupport::RecordedBoxes boxes;
        QVERIFY_THROWS_EXCEPTION(EOutOfMemory, solveForm());
        QCOMPARE(form->x.Cells(0, 0), QStringLiteral("old"));
        QCOMPARE(form->a.Cells(0, 0), QStringLiteral("1"));
    }
};

QTEST_MAIN(BridgeTests)
#include "bridge_tests.moc"
