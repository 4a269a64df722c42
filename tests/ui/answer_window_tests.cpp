// The answer grid X in the real window: how the textbook system's answer reads, and X marked
// as the answer of the previous system from a change of A, B or the order until the next solve.
#include "Unit1.h"
#include "application_tests.h"
#include "recorded_boxes.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "window_driver.h"

#include <QAccessible>
#include <QtTest>

#include <cmath>

namespace {

QString firstLine(const QString& text) {
    return text.section('\n', 0, 0);
}

QString description(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
}

QStringList answer() {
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
        QCOMPARE(answer(), QStringList({"1", "2"}));
        const QString check = x->toolTip();
        QVERIFY(!check.isEmpty());
        QVERIFY(!x->Stale());

        const auto expectStale = [&](const char* after) {
            QVERIFY2(x->Stale(), after);
            QCOMPARE(firstLine(x->toolTip()), texts::kStaleAnswer);
            QCOMPARE(firstLine(description(x)), texts::kStaleAnswer);
            // The texts stay: only their look and the hint change.
            QCOMPARE(answer().front(), QStringLiteral("1"));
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
        QTest::keyClick(Form1->StringGrid3, Qt::Key_Z, Qt::ControlModifier);
        expectStale("an undo");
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
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<AnswerWindowTests>(argc, argv);
}

#include "answer_window_tests.moc"
