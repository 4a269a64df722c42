// SolveGrids through real grids held by a small test form.
#include "SolveGrids.h"
#include "answered_progress.h"
#include "linear_system.h"
#include "recorded_announcements.h"
#include "recorded_boxes.h"
#include "reference_solver.h"
#include "test_support.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Grids.h"

#include <QtTest>

#include <bit>
#include <cmath>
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

solver::SolveResult solveForm() {
    return solver::SolveGrids(order, form->a, form->b, form->x);
}

using Rows = std::vector<std::vector<QString>>;
using Column = std::vector<QString>;
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Column)

class BridgeTests : public QObject {
    Q_OBJECT

    // Fills a random n×n system that passes the row check; returns the literal elimination's
    // answer to it, which the core's matches bit for bit.
    std::vector<double> fillRandom(int n, unsigned stream) {
        form->shape(n);
        std::mt19937_64 rng(stream);
        std::uniform_real_distribution<double> u(-1000, 1000);
        std::vector<double> a(n * n), b(n);
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                a[r * n + c] = u(rng);
                form->a.SetCells(c, r, FloatToStrExact(a[r * n + c]));
            }
            b[r] = u(rng);
            form->b.SetCells(0, r, FloatToStrExact(b[r]));
        }
        reference::Result want = reference::solve(n, a, b);
        if (want.outcome != solver::Outcome::Solved) qFatal("the random system does not solve");
        return std::move(want.x);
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
        QTest::addColumn<QString>("details");
        QTest::addColumn<QStringList>("x");
        const auto dependent = [](int first, int second, int difference) {
            return texts::kLinearDependenceDetails.arg(first).arg(second).arg(difference);
        };
        const auto zero = [](int step, int last) {
            return texts::kZeroPivotDetails.arg(step).arg(step).arg(last);
        };
        QTest::newRow("empty window")
            << Rows{{"", "", ""}, {"", "", ""}, {"", "", ""}} << Column{"", "", ""}
            << texts::kLinearDependence << dependent(1, 2, 0) << QStringList{};
        QTest::newRow("differences truncate to 1")
            << Rows{{"1", "2", "3"}, {"2", "3", "4"}, {"5", "-7", "11"}} << Column{"1", "2", "3"}
            << texts::kLinearDependence << dependent(1, 2, 1) << QStringList{};
        QTest::newRow("toward zero, not down")
            << Rows{{"1", "2"}, {"0.5", "2.25"}} << Column{"1", "1"} << texts::kLinearDependence
            << dependent(1, 2, 0) << QStringList{};
        QTest::newRow("the last two rows")
            << Rows{{"1", "5", "2"}, {"3", "-1", "7"}, {"4", "0", "8"}} << Column{"1", "2", "3"}
            << texts::kLinearDependence << dependent(2, 3, 1) << QStringList{};
        QTest::newRow("first and last of four, downward")
            << Rows{{"9", "8", "7", "6"},
                    {"1", "3", "0", "2"},
                    {"5", "-5", "4", "1"},
                    {"2", "1", "0", "-1"}}
            << Column{"1", "2", "3", "4"} << texts::kLinearDependence << dependent(1, 4, -7)
            << QStringList{};
        QTest::newRow("difference saturates")
            << Rows{{"0", "0"}, {"3e9", "5e9"}} << Column{"1", "1"} << texts::kLinearDependence
            << dependent(1, 2, 2147483647) << QStringList{};
        QTest::newRow("swap rows") << Rows{{"0", "1"}, {"1", "0"}} << Column{"2", "3"} << QString()
                                   << QString() << QStringList{"3", "2"};
        QTest::newRow("comma marks and blanks")
            << Rows{{" 2,5 ", "0"}, {"0", "4"}} << Column{"5", "1,0"} << QString() << QString()
            << QStringList{"2", "0.25"};
        QTest::newRow("junk reads as zero") << Rows{{"2", "junk"}, {"1e", "4"}} << Column{"4", "x8"}
                                            << QString() << QString() << QStringList{"2", "0"};
        QTest::newRow("zero column") << Rows{{"0", "1"}, {"0", "2"}} << Column{"1", "1"}
                                     << texts::kZeroPivot << zero(1, 2) << QStringList{};
        QTest::newRow("zero pivot at step 1")
            << Rows{{"1", "1", "1"}, {"2", "2", "5"}, {"4", "4", "3"}} << Column{"1", "2", "3"}
            << texts::kZeroPivot << zero(2, 3) << QStringList{};
        QTest::newRow("zero pivot at step 2 of 4")
            << Rows{{"4", "8", "1", "3"},
                    {"2", "4", "5", "1"},
                    {"1", "2", "7", "2"},
                    {"-1", "-2", "3", "6"}}
            << Column{"1", "2", "3", "4"} << texts::kZeroPivot << zero(2, 4) << QStringList{};
        QTest::newRow("order 1") << Rows{{"4"}} << Column{"-2"} << QString() << QString()
                                 << QStringList{"-0.5"};
    }
    void solvesOrRefuses() {
        QFETCH(Rows, a);
        QFETCH(Column, b);
        QFETCH(QString, message);
        QFETCH(QString, details);
        QFETCH(QStringList, x);
        form->fill(a, b);
        order = static_cast<int>(a.size());
        const QStringList previous(order, QStringLiteral("old"));
        for (int r = 0; r < order; ++r)
            form->x.SetCells(0, r, previous[r]);
        const QStringList aBefore = form->allA(), bBefore = form->column(form->b);
        // Nothing is announced in a hidden window, nor at once in one that is not active.
        form->x.show();
        QVERIFY(QTest::qWaitForWindowActive(&form->x));

        testsupport::RecordedBoxes boxes;
        testsupport::RecordedAnnouncements heard;
        const solver::SolveResult result = solveForm();

        QCOMPARE(boxes.Texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        // An answer is announced with its check; a refusal's box speaks for itself, and the
        // check of the earlier answer is not told again.
        QCOMPARE(heard.texts, message.isEmpty() ? QStringList{form->x.toolTip()} : QStringList{});
        // The refusal's own details come first; what the exact answer says of it follows.
        QCOMPARE(boxes.details.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) QCOMPARE(boxes.details[0].section('\n', 0, 0), details);
        QCOMPARE(result.written, message.isEmpty());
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
        QTest::addColumn<QString>("message");
        QTest::newRow("proportional rows leave a zero pivot")
            << Rows{{"1", "2"}, {"2", "4"}} << Column{"1", "1"} << true
            << texts::kLastPivotZeroAtStep.arg(2);
        QTest::newRow("zero last pivot of order 3")
            << Rows{{"1", "0", "2"}, {"0", "3", "5"}, {"2", "6", "14"}} << Column{"1", "1", "1"}
            << true << texts::kLastPivotZeroAtStep.arg(3);
        QTest::newRow("order 1, zero coefficient")
            << Rows{{"0"}} << Column{"1"} << true << texts::kLastPivotZeroAtStep.arg(1);
        QTest::newRow("quotient overflows")
            << Rows{{"1e-300"}} << Column{"1e300"} << false << texts::kOverflow;
        // The elimination makes 1e308 + 1e308 = inf, yet X comes out finite: (-1e-308, 0).
        QTest::newRow("elimination overflows, X finite")
            << Rows{{"1e308", "1e308"}, {"-1e308", "1e308"}} << Column{"1", "1"} << false
            << texts::kOverflow;
    }
    void nonFiniteAnswersAreReportedNotWritten() {
        QFETCH(Rows, a);
        QFETCH(Column, b);
        QFETCH(bool, zeroDivide);
        QFETCH(QString, message);
        form->fill(a, b);
        order = static_cast<int>(a.size());
        form->x.SetCells(0, 0, "old");
        form->x.setToolTip("old check");
        testsupport::RecordedBoxes boxes;
        bool zero = false, overflow = false;
        QString said;
        try {
            solveForm();
        } catch (const EZeroDivide& e) {
            zero = !e.Message().isEmpty();
            said = e.Message();
        } catch (const EOverflow& e) {
            overflow = !e.Message().isEmpty();
            said = e.Message();
        }
        QCOMPARE(zero, zeroDivide);
        QCOMPARE(overflow, !zeroDivide);
        // The message comes first; what the exact answer says of the system follows.
        QCOMPARE(said.section('\n', 0, 0), message);
        QVERIFY(boxes.Empty());
        QCOMPARE(form->x.Cells(0, 0), QStringLiteral("old"));
        QCOMPARE(form->x.toolTip(), QStringLiteral("old check"));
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
        const double relative = StrToFloatDef(check.section('\n', 0, 0).section(' ', -1), -1);
        QVERIFY2(relative >= 0 && relative < 1e-12, qPrintable(check));
    }

    // The check speaks of the answer shown: an exact answer has no residual, and the condition
    // number of diag(2, 4) is 4 · 1/2 in the 1-norm, which the estimate finds exactly.
    void checkOfTheAnswer() {
        form->fill({{"2", "0"}, {"0", "4"}}, {"2", "8"});
        order = 2;
        testsupport::RecordedBoxes boxes;
        const solver::SolveResult result = solveForm();
        QCOMPARE(form->x.toolTip(), texts::kResidualCheck.arg("0", "0") + '\n' +
                                        texts::kConditionEstimate.arg(FloatToStrF(2.0, 2)));
        QVERIFY(result.written);
        QVERIFY(!result.warn);
        QCOMPARE(result.rcond, 0.5);
        QCOMPARE(result.backwardError, 0.0);
    }

    // Classic ill-conditioned and singular systems, typed as exact integers or fractions: X is
    // written, and its tooltip warns first, with the estimate that the core gives for the same
    // numbers.
    void warnsWhenTheAnswerCannotBeTrusted_data() {
        QTest::addColumn<Rows>("a");
        QTest::addColumn<bool>("warn");
        const auto hilbert = [](int n) {
            Rows rows(n, std::vector<QString>(n));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    rows[i][j] = QString("1000/%1").arg(i + j + 1);
            return rows;
        };
        const auto integers = [](int n, auto entry) {
            Rows rows(n, std::vector<QString>(n));
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    rows[i][j] = QString::number(entry(n, i, j));
            return rows;
        };
        const auto pascal = [](int, int i, int j) {
            double c = 1; // C(i + j, i), exact at these orders
            for (int t = 1; t <= i; ++t)
                c = c * (j + t) / t;
            return static_cast<long long>(std::llround(c));
        };
        const auto frank = [](int n, int i, int j) { return j + 1 >= i ? n - std::max(i, j) : 0; };
        const auto hadamard = [](int, int i, int j) {
            return std::popcount(static_cast<unsigned>(i & j)) % 2 ? -1000 : 1000;
        };
        const auto dominant = [](int n, int i, int j) {
            return i == j ? 100 * n : (7 * i + 13 * j) % 19 - 9;
        };
        QTest::newRow("Hilbert 12 times 1000") << hilbert(12) << true;
        QTest::newRow("Pascal 16") << integers(16, pascal) << true;
        QTest::newRow("Frank 20") << integers(20, frank) << true;
        QTest::newRow("singular magic square") << Rows{{"16", "2", "3", "13"},
                                                       {"5", "11", "10", "8"},
                                                       {"9", "7", "6", "12"},
                                                       {"4", "14", "15", "1"}}
                                               << true;
        QTest::newRow("Hilbert 5 times 1000") << hilbert(5) << false;
        QTest::newRow("Hadamard 16 times 1000") << integers(16, hadamard) << false;
        QTest::newRow("diagonally dominant 40") << integers(40, dominant) << false;
    }
    void warnsWhenTheAnswerCannotBeTrusted() {
        QFETCH(Rows, a);
        QFETCH(bool, warn);
        const std::size_t n = a.size();
        Column b(n);
        std::vector<double> values(n * n), rhs(n);
        for (std::size_t r = 0; r < n; ++r) {
            b[r] = QString::number(r % 3 + 1);
            rhs[r] = double(r % 3 + 1);
            for (std::size_t c = 0; c < n; ++c)
                values[r * n + c] = StrToFloatDef(a[r][c], 0);
        }
        form->fill(a, b);
        order = static_cast<int>(n);

        // The core on the same numbers.
        std::vector<double> lu = values, y = rhs, x(n);
        solver::Report report;
        QCOMPARE(solver::solve(n, lu.data(), y.data(), x.data(), 0, report),
                 solver::Outcome::Solved);
        const double rcond = solver::reciprocal_condition(n, lu.data(), report);
        const double berr = solver::backward_error(n, values.data(), rhs.data(), x.data());
        QCOMPARE(solver::untrustworthy(n, rcond, berr), warn);

        form->x.show();
        QVERIFY(QTest::qWaitForWindowActive(&form->x));
        testsupport::RecordedBoxes boxes;
        testsupport::RecordedAnnouncements heard;
        const solver::SolveResult result = solveForm();
        QVERIFY(boxes.Empty());
        QVERIFY(result.written);
        QCOMPARE(result.warn, warn);
        // A screen reader hears the whole check, the warning first, wherever the focus is.
        QCOMPARE(heard.texts, QStringList{form->x.toolTip()});
        // The same outcome again is heard again.
        solveForm();
        QCOMPARE(heard.texts, QStringList(2, form->x.toolTip()));
        // The answer's cells are tinted exactly while it cannot be trusted.
        QCOMPARE(form->x.Warning(), warn);
        QCOMPARE(result.rcond, rcond);
        QCOMPARE(result.backwardError, berr);
        for (std::size_t r = 0; r < n; ++r)
            QCOMPARE(form->x.Cells(0, static_cast<int>(r)), FloatToStr(x[r]));
        const QString tip = form->x.toolTip();
        QCOMPARE(form->x.accessibleDescription(), tip);
        const QStringList lines = tip.split('\n');
        QCOMPARE(lines.size(), 2);
        const QString condition = FloatToStrF(1 / rcond, 2);
        if (warn) {
            QCOMPARE(lines[0], texts::kNearlySingular.arg(condition));
            QVERIFY(lines[1].startsWith(texts::kResidualCheck.section('%', 0, 0)));
        } else {
            QVERIFY(lines[0].startsWith(texts::kResidualCheck.section('%', 0, 0)));
            QCOMPARE(lines[1], texts::kConditionEstimate.arg(condition));
        }
    }

    // A large system runs beside the event loop: the progress it reports only goes forward,
    // and the answer is the same with the real progress window and with the seam.
    void largeSolveReportsProgress() {
        const int n = 600;
        const std::vector<double> x = fillRandom(n, 11);
        QStringList phases;
        int last = -1;
        bool backwards = false;
        order = n;
        testsupport::RecordedBoxes boxes;
        {
            testsupport::AnsweredProgress progress([&](const platform::ProgressState& state) {
                if (phases.isEmpty() || phases.back() != state.phase) phases << state.phase;
                backwards = backwards || state.percent < last;
                last = state.percent;
                return true;
            });
            solveForm();
        }
        QVERIFY(boxes.Empty());
        QVERIFY(!phases.isEmpty());
        QVERIFY(!backwards);
        const QStringList known = {texts::kPhaseReading, texts::kPhaseChecking,
                                   texts::kPhaseEliminating, texts::kPhaseEstimating,
                                   texts::kPhaseWriting};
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
        testsupport::AnsweredProgress progress([&](const platform::ProgressState&) {
            ++polls;
            return false;
        });
        order = n;
        testsupport::RecordedBoxes boxes;
        solveForm();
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
