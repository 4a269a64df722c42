// The answer grid X in the real window: how the textbook system's answer reads, and X marked
// as the answer of the previous system from a change of A, B or the order until the next solve, or
// until A, B and the order are again the system solved.
#include "AnswerWindow.h"
#include "SolveSystem.h"
#include "Unit1.h"
#include "application_tests.h"
#include "recorded_boxes.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "window_driver.h"

#include <QAccessible>
#include <QtTest>

#include <cmath>
#include <functional>
#include <vector>

namespace {

QString firstLine(const QString& text) {
    return text.section('\n', 0, 0);
}

QString description(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
}

QStringList xTexts() {
    QStringList texts;
    for (int r = 0; r < Form1->StringGrid2->RowCount(); ++r)
        texts << Form1->StringGrid2->Cells(0, r);
    return texts;
}

} // namespace

class AnswerWindowTests : public QObject {
    Q_OBJECT

private slots:
    void init() { testsupport::OpenMainWindow(); }
    void cleanup() { testsupport::CloseMainWindow(); }

    // 2x + y − z = 8, −3x − y + 2z = −11, −2x + y + 2z = −3, pasted as one block: X reads 2, 3
    // and −1, and hovering gives each value with every digit that the rounding leaves out.
    void theTextbookSystemReadsTwoThreeMinusOne() {
        testsupport::RecordedBoxes boxes;
        testsupport::PasteInto(Form1->StringGrid1, "2 1 -1 8\n-3 -1 2 -11\n-2 1 2 -3\n");
        testsupport::Solve();
        QVERIFY(boxes.Empty());
        TStringGrid* x = Form1->StringGrid2;
        const QStringList shown = {"2", "3", "-1"};
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(x->DrawnText(0, r), shown[r]);
            // The elimination does not land on the integers: somewhere in the hint is the value
            // with all its digits, a text that is its own exact form.
            const QStringList lines = x->CellToolTip(0, r).split('\n');
            bool exact = false;
            for (QString line : lines) {
                line = line.section(' ', -1);
                const double v = StrToFloatDef(line, std::nan(""));
                exact =
                    exact || (!std::isnan(v) && line.size() > 15 && FloatToStrExact(v) == line &&
                              std::fabs(v - shown[r].toDouble()) < 1e-13);
            }
            QVERIFY2(exact, qPrintable(x->CellToolTip(0, r)));
        }
    }

    void isStaleFromAChangeOfTheSystemUntilTheNextSolve() {
        testsupport::RecordedBoxes boxes;
        TStringGrid* x = Form1->StringGrid2;
        testsupport::SetOrder(2);
        testsupport::PasteInto(Form1->StringGrid1, "2 0 2\n0 4 8\n");
        // Nothing solved yet: nothing to call stale.
        QVERIFY(!x->Stale());
        testsupport::Solve();
        QCOMPARE(xTexts(), QStringList({"1", "2"}));
        const QString check = x->toolTip();
        QVERIFY(!check.isEmpty());
        QVERIFY(!x->Stale());

        const auto expectStale = [&](const char* after) {
            QVERIFY2(x->Stale(), after);
            QCOMPARE(firstLine(x->toolTip()), texts::kStaleAnswer);
            QCOMPARE(firstLine(description(x)), texts::kStaleAnswer);
            // The texts stay: only their look and the hint change.
            QCOMPARE(xTexts().front(), QStringLiteral("1"));
        };
        testsupport::TypeIntoCell(Form1->StringGrid1, 1, 1, "8");
        expectStale("an edit of A");
        // A refusal leaves the answer of the previous system as it was.
        testsupport::TypeIntoCell(Form1->StringGrid1, 0, 1, "2");
        testsupport::TypeIntoCell(Form1->StringGrid1, 1, 0, "0");
        testsupport::TypeIntoCell(Form1->StringGrid1, 1, 1, "0");
        testsupport::Solve();
        QCOMPARE(boxes.Texts().size(), 1);
        QVERIFY(boxes.Texts() == QStringList{texts::kLinearDependence} ||
                boxes.Texts() == QStringList{texts::kZeroPivot});
        expectStale("a refusal");

        testsupport::PasteInto(Form1->StringGrid1, "2 0 2\n0 4 8\n");
        testsupport::Solve();
        QVERIFY(!x->Stale());
        QCOMPARE(x->toolTip(), check);
        // The check first, as in the tooltip; the way to X follows.
        QCOMPARE(description(x), check + '\n' + texts::kDescribeX);

        testsupport::TypeIntoCell(Form1->StringGrid3, 0, 0, "4");
        expectStale("an edit of B");
        testsupport::TypeIntoCell(Form1->StringGrid3, 0, 1, "9");
        QTest::keyClick(Form1->StringGrid3, Qt::Key_Z, Qt::ControlModifier);
        expectStale("an undo that leaves another system");
        QTest::keyClick(Form1->StringGrid3, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(!x->Stale(), "an undo back to the system solved");
        QCOMPARE(x->toolTip(), check);
        testsupport::Solve();
        QVERIFY(!x->Stale());

        testsupport::SetOrder(3);
        expectStale("a new order");
        testsupport::PasteInto(Form1->StringGrid1, "2 0 0 2\n0 4 0 8\n0 0 1 1\n");
        testsupport::Solve();
        QVERIFY(boxes.Texts().size() == 1);
        QVERIFY(!x->Stale());
        // The same order again changes no system.
        testsupport::SetOrder(3);
        QVERIFY(!x->Stale());
    }

    // X is fresh again, with its answer window, whenever A, B and the order are again what
    // was solved, however they got there; anything else keeps it stale.
    void isFreshAgainOnceTheSystemIsTheOneSolved() {
        testsupport::RecordedBoxes boxes;
        TStringGrid* a = Form1->StringGrid1;
        TStringGrid* b = Form1->StringGrid3;
        TStringGrid* x = Form1->StringGrid2;
        const auto undo = [](TStringGrid* g) {
            QTest::keyClick(g, Qt::Key_Z, Qt::ControlModifier);
        };
        const auto redo = [](TStringGrid* g) {
            QTest::keyClick(g, Qt::Key_Y, Qt::ControlModifier);
        };
        struct Step {
            const char* what;
            std::function<void()> act;
            bool stale;
        };
        // Solved: A = [2 0; 0 4], B = (2, 8), X = (1, 2).
        const std::vector<std::vector<Step>> cases = {
            {{"an edit of A", [&] { testsupport::TypeIntoCell(a, 1, 1, "8"); }, true},
             {"its undo", [&] { undo(a); }, false},
             {"its redo", [&] { redo(a); }, true},
             {"the undo again", [&] { undo(a); }, false}},
            {{"an edit of B", [&] { testsupport::TypeIntoCell(b, 0, 1, "7"); }, true},
             {"the same text typed again", [&] { testsupport::TypeIntoCell(b, 0, 1, "8"); },
              false}},
            {{"an edit of A", [&] { testsupport::TypeIntoCell(a, 0, 0, "3"); }, true},
             // The same number, another text: what is compared is what the cells hold.
             {"another text of the same number", [&] { testsupport::TypeIntoCell(a, 0, 0, "2,0"); },
              true},
             {"a text typed over", [&] { testsupport::TypeIntoCell(a, 0, 0, "2"); }, false}},
            {{"the diagonal's texts swapped",
              [&] {
                  testsupport::TypeIntoCell(a, 0, 0, "4");
                  testsupport::TypeIntoCell(a, 1, 1, "2");
              },
              true},
             {"swapped back",
              [&] {
                  testsupport::TypeIntoCell(a, 0, 0, "2");
                  testsupport::TypeIntoCell(a, 1, 1, "4");
              },
              false}},
            {{"a cleared cell",
              [&] {
                  a->setCurrentIndex(a->model()->index(1, 1));
                  QTest::keyClick(a, Qt::Key_Delete);
              },
              true},
             {"the same block pasted again", [&] { testsupport::PasteInto(a, "2 0 2\n0 4 8\n"); },
              false}},
            {{"a new order", [&] { testsupport::SetOrder(3); }, true},
             {"a text in a cell of the larger order",
              [&] { testsupport::TypeIntoCell(a, 2, 2, "5"); }, true},
             // The cells that the order hides are no part of the system.
             {"the order solved", [&] { testsupport::SetOrder(2); }, false},
             {"the larger order again", [&] { testsupport::SetOrder(3); }, true},
             {"its text undone", [&] { undo(a); }, true},
             {"and the order solved", [&] { testsupport::SetOrder(2); }, false}},
        };
        testsupport::SetOrder(2);
        testsupport::PasteInto(a, "2 0 2\n0 4 8\n");
        testsupport::Solve();
        QCOMPARE(xTexts(), QStringList({"1", "2"}));
        const QString check = x->toolTip();
        Form1->ShowAnswerWindow(0);
        AnswerWindow* window = Form1->AnswerView();
        QVERIFY(window);
        for (const auto& steps : cases) {
            for (const Step& step : steps) {
                step.act();
                const QByteArray what = step.what;
                QVERIFY2(x->Stale() == step.stale, what);
                QVERIFY2(Form1->AnswerStale() == step.stale, what);
                QVERIFY2(window->Stale() == step.stale, what);
                QVERIFY2(window->StaleLine()->isVisibleTo(window) == step.stale, what);
                if (step.stale) {
                    QCOMPARE(firstLine(x->toolTip()), texts::kStaleAnswer);
                } else {
                    // Fresh again: the hint and the description are the solve's own again.
                    QCOMPARE(x->toolTip(), check);
                    QCOMPARE(description(x), check + '\n' + texts::kDescribeX);
                }
            }
            QVERIFY2(!x->Stale(), "each case ends on the system solved");
        }
        QVERIFY(boxes.Empty());
        QCOMPARE(xTexts(), QStringList({"1", "2"}));
    }

    // X written without the solve command (by the solve routine called alone) answers a
    // system the window has no fingerprint of: going back to the system solved before does
    // not make that answer fresh.
    void anAnswerWrittenBesideTheCommandIsNeverTakenForAnother() {
        testsupport::RecordedBoxes boxes;
        TStringGrid* a = Form1->StringGrid1;
        TStringGrid* x = Form1->StringGrid2;
        testsupport::SetOrder(2);
        testsupport::PasteInto(a, "2 0 2\n0 4 8\n");
        testsupport::Solve();
        testsupport::TypeIntoCell(a, 1, 1, "8");
        QVERIFY(x->Stale());
        QVERIFY(SolveSystem().written);
        QCOMPARE(xTexts(), QStringList({"1", "1"}));
        QVERIFY(!x->Stale());
        testsupport::TypeIntoCell(a, 1, 1, "4");
        QVERIFY2(x->Stale(), "X holds the answer of A[2, 2] = 8");
        testsupport::Solve();
        QVERIFY(!x->Stale());
        QVERIFY(boxes.Empty());
    }

    // A refusal leaves X with the answer of the system solved before: X is fresh on that
    // system again, while the answer window, which shows the refusal, is fresh on its own.
    void aRefusalLeavesXTheAnswerOfTheSystemBefore() {
        testsupport::RecordedBoxes boxes;
        TStringGrid* a = Form1->StringGrid1;
        TStringGrid* x = Form1->StringGrid2;
        testsupport::SetOrder(2);
        testsupport::PasteInto(a, "2 0 2\n0 4 8\n");
        testsupport::Solve();
        // Two equal rows: the row check refuses.
        const auto makeRowsEqual = [&] {
            testsupport::TypeIntoCell(a, 0, 1, "2");
            testsupport::TypeIntoCell(a, 1, 1, "0");
        };
        makeRowsEqual();
        testsupport::Solve();
        QCOMPARE(boxes.Texts(), QStringList{texts::kLinearDependence});
        QVERIFY(x->Stale());
        QVERIFY(!Form1->AnswerStale());
        QVERIFY(!Form1->LastAnswer()->written);
        testsupport::TypeIntoCell(a, 0, 1, "0");
        testsupport::TypeIntoCell(a, 1, 1, "4");
        QVERIFY(!x->Stale());
        QVERIFY(Form1->AnswerStale());
        makeRowsEqual();
        QVERIFY(x->Stale());
        QVERIFY(!Form1->AnswerStale());
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<AnswerWindowTests>(argc, argv);
}

#include "answer_window_tests.moc"
