// The exact answer of the grids' system through real grids: X's notes, the record the answer
// window shows, what a refusal says of the system, the way past the row check, the cells that
// count as 0, and Cancel of the exact phase alone. The expected answers are known in closed
// form or by hand, not from the code under test.
#include "ExactAnswer.h"
#include "SolveGrids.h"
#include "answered_progress.h"
#include "cells/CellModel.h"
#include "grid_window.h"
#include "recorded_boxes.h"
#include "test_support.h"
#include "text/SysUtils.h"
#include "text/Texts.h"

#include <QtTest>

#include <memory>
#include <random>
#include <vector>

namespace {

using Rows = std::vector<std::vector<QString>>;

struct Solved {
    solver::SolveResult result;
    QStringList boxes, details, actions;
};

// The system into a window of grids, solved as the solve button does.
class System {
public:
    System(const Rows& a, const QStringList& b) : n_(static_cast<int>(a.size())), grids_(n_, n_) {
        for (int r = 0; r < n_; ++r) {
            for (int c = 0; c < n_; ++c)
                grids_.a->SetCells(c, r, a[r][c]);
            grids_.b->SetCells(0, r, b[r]);
        }
    }
    Solved Solve(bool solveAnyway = false) {
        testsupport::RecordedBoxes boxes;
        boxes.chooseAction = solveAnyway;
        Solved s;
        s.result = solver::SolveGrids(n_, *grids_.a, *grids_.b, *grids_.x);
        s.boxes = boxes.Texts();
        s.details = boxes.details;
        s.actions = boxes.actions;
        return s;
    }
    TStringGrid& X() { return *grids_.x; }
    const TStringGrid& A() const { return *grids_.a; }
    const TStringGrid& B() const { return *grids_.b; }
    QString Note(int row) const {
        return grids_.x->model()->index(row, 0).data(platform::CellModel::ValueNoteRole).toString();
    }

private:
    int n_;
    testsupport::GridWindow grids_;
};

} // namespace

class ExactBridgeTests : public QObject {
    Q_OBJECT

private slots:
    void init() { FormatSettings.DecimalSeparator = ','; }

    // X keeps the elimination's texts; its notes and the record give the exact answer.
    void uniqueAnswersAreExact_data() {
        QTest::addColumn<Rows>("a");
        QTest::addColumn<QStringList>("b");
        QTest::addColumn<QStringList>("exact");
        QTest::newRow("the textbook system")
            << Rows{{"2", "1", "-1"}, {"-3", "-1", "2"}, {"-2", "1", "2"}}
            << QStringList{"8", "-11", "-3"} << QStringList{"2", "3", "-1"};
        QTest::newRow("x/2 + y/3 = 1, x/4 - y = 2")
            << Rows{{"1/2", "1/3"}, {"1/4", "-1"}} << QStringList{"1", "2"}
            << QStringList{"20/7", "-9/7"};
        // As a spreadsheet in an English locale copies numbers, and as documents group digits.
        QTest::newRow("digit groups of other programs")
            << Rows{{"1,000.00", "0", "2.5"}, {"0", "2,000.00", "0"}, {"0", "0", "-1,000.50"}}
            << QStringList{"1,001.25", "−4 000", "-500.25"} << QStringList{"1", "-2", "1/2"};
        QTest::newRow("order 1, decimals")
            << Rows{{"0,3"}} << QStringList{"0,1"} << QStringList{"1/3"};
        QTest::newRow("exponents of ±300")
            << Rows{{"1e300", "0"}, {"0", "1e-300"}} << QStringList{"3e300", "2e-300"}
            << QStringList{"3", "2"};
    }
    void uniqueAnswersAreExact() {
        QFETCH(Rows, a);
        QFETCH(QStringList, b);
        QFETCH(QStringList, exact);
        System system(a, b);
        const Solved s = system.Solve();
        QVERIFY(s.boxes.isEmpty());
        QVERIFY(s.result.written);
        QVERIFY(s.result.answer);
        const solver::Answer& answer = *s.result.answer;
        QCOMPARE(answer.exact, solver::ExactKind::Unique);
        QCOMPARE(answer.rankA, int(a.size()));
        QVERIFY2(answer.zeroCellsLine.isEmpty(), qPrintable(answer.zeroCellsLine));
        for (int i = 0; i < exact.size(); ++i) {
            const solver::AnswerUnknown& u = answer.unknowns[std::size_t(i)];
            QCOMPARE(u.exact, exact[i]);
            QCOMPARE(u.elimination, system.X().Cells(0, i));
            QVERIFY(system.Note(i).contains(texts::kExactAnswer.arg(exact[i])));
            // A cell that shows the exact value to all its digits says all are right.
            if (u.elimination == u.rounded) QCOMPARE(u.correctDigits, 15);
            QVERIFY(u.correctDigits >= 0 && u.correctDigits <= 15);
            QVERIFY(!u.correctDigitsIsBound);
        }
    }

    // The elimination's -0,999999999999999 is not the answer -1: the note says so and how
    // much of it is right.
    void theNoteSaysWhichDigitsAreRight() {
        System system({{"2", "1", "-1"}, {"-3", "-1", "2"}, {"-2", "1", "2"}}, {"8", "-11", "-3"});
        const Solved s = system.Solve();
        const solver::AnswerUnknown& third = s.result.answer->unknowns[2];
        if (third.elimination == QStringLiteral("-1")) QSKIP("the elimination gave -1 exactly");
        QCOMPARE(third.rounded, QStringLiteral("-1"));
        QVERIFY(system.Note(2).contains(texts::kExactRounded.arg("-1")));
        // Within a tenth of a unit of its last digit, yet not -1's own digits.
        QCOMPARE(third.correctDigits, 14);
        QVERIFY(system.Note(2).contains(texts::kCorrectDigits.arg(third.correctDigits).arg(15)));
    }

    // Hilbert's matrix times lcm(1…17), order 9, with B = A·1: no warning, yet few of X's
    // digits are right; the exact answer is all ones.
    void illConditionedSystemsSayHowFewDigitsAreRight() {
        const long lcm = 12252240;
        Rows a(9, std::vector<QString>(9));
        QStringList b;
        for (int i = 0; i < 9; ++i) {
            long sum = 0;
            for (int j = 0; j < 9; ++j) {
                a[i][j] = QString::number(lcm / (i + j + 1));
                sum += lcm / (i + j + 1);
            }
            b << QString::number(sum);
        }
        System system(a, b);
        const Solved s = system.Solve();
        QVERIFY(s.result.written);
        int worst = 15;
        for (const solver::AnswerUnknown& u : s.result.answer->unknowns) {
            QCOMPARE(u.exact, QStringLiteral("1"));
            QCOMPARE(u.rounded, QStringLiteral("1"));
            worst = std::min(worst, u.correctDigits);
        }
        QVERIFY2(worst < 12, qPrintable(QString("the worst cell has %1 right digits").arg(worst)));
    }

    // A system the row check refuses although A is non-singular: the details say so, and the
    // box's second button solves it without the check.
    void theRowChecksRefusalTellsTheTruthAndOffersAWayPast() {
        for (const bool anyway : {false, true}) {
            System system({{"2", "3"}, {"1", "2"}}, {"1", "1"});
            system.X().SetCells(0, 0, "old");
            const Solved s = system.Solve(anyway);
            QCOMPARE(s.boxes, QStringList{texts::kLinearDependence});
            QCOMPARE(s.actions, QStringList{texts::kSolveWithoutRowCheck});
            QVERIFY(s.details[0].contains(texts::kRefusedButNonSingular.arg(2)));
            QCOMPARE(s.result.written, anyway);
            QCOMPARE(system.X().Cells(0, 0), anyway ? QStringLiteral("-1") : QStringLiteral("old"));
            QCOMPARE(s.result.answer->unknowns[0].exact, QStringLiteral("-1"));
            QCOMPARE(s.result.answer->unknowns[1].exact, QStringLiteral("1"));
        }
    }

    // A truly singular A: its rank, the row that the others give, and every solution or none.
    void singularSystemsAreClassified_data() {
        QTest::addColumn<QStringList>("b");
        QTest::addColumn<bool>("consistent");
        QTest::newRow("consistent") << QStringList{"6", "15", "21"} << true;
        QTest::newRow("inconsistent") << QStringList{"6", "15", "22"} << false;
    }
    void singularSystemsAreClassified() {
        QFETCH(QStringList, b);
        QFETCH(bool, consistent);
        System system({{"1", "2", "3"}, {"4", "5", "6"}, {"5", "7", "9"}}, b);
        const Solved s = system.Solve(true);
        const solver::Answer& answer = *s.result.answer;
        QCOMPARE(answer.rankA, 2);
        QCOMPARE(answer.rankAB, consistent ? 2 : 3);
        QCOMPARE(answer.exact, consistent ? solver::ExactKind::Infinite : solver::ExactKind::None);
        QVERIFY(s.details[0].contains(texts::kReallySingular.arg(2).arg(3)));
        QVERIFY2(s.details[0].contains(QStringLiteral("строка 3 = строка 1 + строка 2")),
                 qPrintable(s.details[0]));
        if (consistent) {
            // One parameter: x3 = t1 is free, and x = t1, y = 3 - 2·t1 solve x + 2y + 3z = 6
            // and 4x + 5y + 6z = 15 with z = t1.
            QCOMPARE(answer.unknowns[2].general, QStringLiteral("t1"));
            QCOMPARE(answer.unknowns[0].general, QStringLiteral("t1"));
            QCOMPARE(answer.unknowns[1].general, QStringLiteral("3 - 2·t1"));
        } else {
            QVERIFY(answer.classificationLine.startsWith(QStringLiteral("Решений нет")));
        }
    }

    // Cells that are not numbers count as 0, and X says so first; empty cells are silent.
    void cellsThatCountAsZeroAreNamed() {
        System words({{"2", "слово"}, {"1", "3"}}, {"4", "x8"});
        Solved s = words.Solve();
        QVERIFY(s.result.written);
        QVERIFY(words.X().ZeroCells());
        const QString first = words.X().toolTip().section('\n', 0, 0);
        QCOMPARE(first, texts::kZeroCells.arg(2).arg(QStringLiteral("A[1, 2] «слово», B[2] «x8»")));
        QCOMPARE(s.result.answer->zeroCellsLine, first);

        System sparse({{"2", ""}, {" ", "3"}}, {"4", "6"});
        s = sparse.Solve();
        QVERIFY(!sparse.X().ZeroCells());
        QVERIFY(s.result.answer->zeroCellsLine.isEmpty());
        QCOMPARE(sparse.X().Cells(0, 1), QStringLiteral("2"));
    }

    // Beyond the order solved by itself, the exact answer comes on request, and X's notes with
    // it. A diagonal system keeps the answer known: x_i = b_i / a_ii.
    void beyondItsOrderTheExactAnswerComesOnRequest() {
        const int n = solver::kExactOrder + 1;
        Rows a(n, std::vector<QString>(n, QStringLiteral("0")));
        QStringList b;
        for (int i = 0; i < n; ++i) {
            a[i][i] = QString::number(3 + i % 5);
            a[i][(i + 1) % n] = QStringLiteral("0,001"); // no two rows alike to the row check
            b << QString::number(i + 1);
        }
        System system(a, b);
        const Solved s = system.Solve();
        QVERIFY(s.result.written);
        QCOMPARE(s.result.answer->exact, solver::ExactKind::Unknown);
        QCOMPARE(s.result.answer->exactStatusLine, texts::kExactNotComputed.arg(n - 1));
        QVERIFY(s.result.answer->unknowns[0].correctDigitsIsBound);
        QVERIFY(!system.Note(0).contains(texts::kExactAnswer.arg("")));

        testsupport::AnsweredProgress goOn;
        const std::shared_ptr<const solver::Answer> more =
            solver::AddExactAnswer(*s.result.answer, system.A(), system.B(), &system.X());
        QCOMPARE(more->exact, solver::ExactKind::Unique);
        QVERIFY(more->exactStatusLine.isEmpty());
        QCOMPARE(more->rankA, n);
        QVERIFY(!more->unknowns[0].correctDigitsIsBound);
        QCOMPARE(more->unknowns[0].elimination, s.result.answer->unknowns[0].elimination);
        QVERIFY(system.Note(0).contains(QStringLiteral("Точный ответ: ")));
    }

    // Cancel in the exact phase ends it alone: X is written as the elimination gave it.
    void cancellingTheExactPhaseKeepsTheElimination() {
        const int n = 120;
        std::mt19937_64 rng(5);
        std::uniform_int_distribution<int> digits(-999999, 999999);
        Rows a(n, std::vector<QString>(n));
        QStringList b;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                a[r][c] = QString::number(digits(rng)) + QStringLiteral(",37");
            b << QString::number(digits(rng));
        }
        System system(a, b);
        testsupport::AnsweredProgress cancelExact(
            [](const platform::ProgressState& s) { return s.phase != texts::kPhaseExact; });
        const Solved s = system.Solve();
        QVERIFY(s.result.written);
        QCOMPARE(s.result.answer->exact, solver::ExactKind::Unknown);
        QCOMPARE(s.result.answer->exactStatusLine, texts::kExactCancelled);
        QVERIFY(!system.X().Cells(0, 0).isEmpty());
        // Without the exact answer, the digits are a bound.
        QVERIFY(s.result.answer->unknowns[0].correctDigitsIsBound);
    }
};

QTEST_MAIN(ExactBridgeTests)
#include "exact_bridge_tests.moc"
