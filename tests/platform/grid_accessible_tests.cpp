// What a screen reader gets of a grid through Qt's accessibility interfaces: the current cell
// with its text and its row and column headers, selections counted whole but listed for the
// cells on screen, interfaces kept for a few screens of cells however many a reader walks,
// cells that stand for places as the shape changes, and no change by a reader's action while
// the grid is disabled.
#include "EditHistory.h"
#include "GridAccessible.h"
#include "Grids.h"
#include "application_tests.h"

#include <QAccessible>
#include <QtTest>

#include <functional>

namespace {

QAccessibleInterface* accessible(TStringGrid* g) {
    return QAccessible::queryAccessibleInterface(g);
}

platform::GridAccessible* gridOf(TStringGrid* g) {
    return dynamic_cast<platform::GridAccessible*>(accessible(g));
}

QString headerText(const QList<QAccessibleInterface*>& headers) {
    return headers.size() == 1 ? headers.front()->text(QAccessible::Name) : QStringLiteral("?");
}

// A window with one editable grid of the given shape, a few cells of it filled.
struct Window {
    QWidget window;
    TStringGrid* g = new TStringGrid(&window);
    Window(int rows, int cols) {
        g->SetRowCount(rows);
        g->SetColCount(cols);
        g->resize(300, 200);
        window.resize(320, 220);
        window.show();
        g->SetCells(1, 2, QStringLiteral("-2,5"));
        g->SetCells(0, 0, QStringLiteral("7"));
        g->SetCells(cols - 1, rows - 1, QStringLiteral("last"));
    }
    QAccessibleTableInterface* table() const { return accessible(g)->tableInterface(); }
};

using Action = std::function<void(TStringGrid*)>;

} // namespace

Q_DECLARE_METATYPE(Action)

class GridAccessibleTests : public QObject {
    Q_OBJECT

private slots:
    // The focused cell is the table's focus child, read with its text, its place and the
    // headers of its row and column (the numbers the rows and columns are known by), wherever
    // it is in the grid.
    void reportsTheCurrentCellWithItsHeaders() {
        Window w(50, 40);
        QAccessibleTableInterface* table = w.table();
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 50);
        QCOMPARE(table->columnCount(), 40);
        QCOMPARE(accessible(w.g)->childCount(), 50 * 40);
        w.g->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        const struct {
            int col, row;
            QString text;
        } cases[] = {{1, 2, "-2,5"}, {0, 0, "7"}, {39, 49, "last"}, {5, 30, ""}};
        for (const auto& c : cases) {
            w.g->setCurrentIndex(w.g->model()->index(c.row, c.col));
            QAccessibleInterface* focused = accessible(w.g)->focusChild();
            QVERIFY(focused);
            QCOMPARE(focused->role(), QAccessible::Cell);
            QCOMPARE(focused->text(QAccessible::Name), c.text);
            QVERIFY(focused->state().focused);
            QAccessibleTableCellInterface* cell = focused->tableCellInterface();
            QVERIFY(cell);
            QCOMPARE(cell->rowIndex(), c.row);
            QCOMPARE(cell->columnIndex(), c.col);
            QCOMPARE(headerText(cell->rowHeaderCells()), QString::number(c.row + 1));
            QCOMPARE(headerText(cell->columnHeaderCells()), QString::number(c.col + 1));
            QCOMPARE(table->rowDescription(c.row), QString::number(c.row + 1));
            QCOMPARE(table->columnDescription(c.col), QString::number(c.col + 1));
            // The same cell by its place and by its index among the table's children.
            QCOMPARE(table->cellAt(c.row, c.col), focused);
            const int index = accessible(w.g)->indexOfChild(focused);
            QCOMPARE(index, c.row * 40 + c.col);
            QCOMPARE(accessible(w.g)->child(index), focused);
            // Scrolled to, it is on screen, and the point in its middle names it.
            w.g->scrollTo(w.g->model()->index(c.row, c.col));
            QVERIFY(!focused->state().offscreen);
            const QPoint middle = focused->rect().center();
            QCOMPARE(accessible(w.g)->childAt(middle.x(), middle.y()), focused);
        }
        // The cells stay the same for every place: only the text is read anew.
        w.g->SetCells(1, 2, QStringLiteral("3"));
        QCOMPARE(table->cellAt(2, 1)->text(QAccessible::Name), QStringLiteral("3"));
    }

    // Ctrl+A in a grid of a million cells: the count is the whole, the list what is on
    // screen, and whole rows and columns are known selected without listing cells.
    void countsTheWholeSelectionAndListsWhatIsOnScreen() {
        Window w(1000, 1000);
        QAccessibleTableInterface* table = w.table();
        w.g->setFocus();
        QTest::keyClick(w.g, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(table->selectedCellCount(), 1000 * 1000);
        const QRect visible = gridOf(w.g)->VisibleCells();
        QVERIFY(visible.width() > 1 && visible.height() > 1);
        QVERIFY(visible.width() * visible.height() < 1000);
        const QList<QAccessibleInterface*> listed = table->selectedCells();
        QCOMPARE(listed.size(), visible.width() * visible.height());
        for (QAccessibleInterface* cell : listed) {
            QVERIFY(cell->tableCellInterface()->isSelected());
            QVERIFY(!cell->state().offscreen);
            QVERIFY(visible.contains(cell->tableCellInterface()->columnIndex(),
                                     cell->tableCellInterface()->rowIndex()));
        }
        QCOMPARE(table->selectedRowCount(), 1000);
        QCOMPARE(table->selectedColumnCount(), 1000);
        QVERIFY(table->isRowSelected(999));
        QVERIFY(table->isColumnSelected(0));

        // A block that spans neither a whole row nor a whole column.
        w.g->selectionModel()->select(
            QItemSelection(w.g->model()->index(1, 1), w.g->model()->index(3, 2)),
            QItemSelectionModel::ClearAndSelect);
        QCOMPARE(table->selectedCellCount(), 6);
        QCOMPARE(table->selectedRowCount(), 0);
        QCOMPARE(table->selectedColumnCount(), 0);
        QVERIFY(!table->isRowSelected(1));
        QCOMPARE(table->selectedCells().size(), 6);
        QCOMPARE(table->cellAt(2, 2)->state().selected, true);
        QCOMPARE(table->cellAt(0, 2)->state().selected, false);
    }

    // A reader that walks every cell of a large grid leaves the grid holding interfaces for a
    // few screens' worth, and the cells on screen and the current one keep theirs.
    void holdsAFewScreensOfCellsHoweverManyAreWalked() {
        Window w(1000, 1000);
        w.g->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.g->setCurrentIndex(w.g->model()->index(500, 500));
        QAccessibleInterface* table = accessible(w.g);
        QAccessibleInterface* current = table->focusChild();
        QVERIFY(current);
        const QAccessible::Id currentId = QAccessible::uniqueId(current);
        QAccessibleInterface* corner = w.table()->cellAt(0, 0);
        const QAccessible::Id cornerId = QAccessible::uniqueId(corner);
        w.g->scrollTo(w.g->model()->index(0, 0));
        const QRect visible = gridOf(w.g)->VisibleCells();
        const int screen = visible.width() * visible.height();
        int walked = 0;
        for (int i = 0; i < 200'000; i += 7, ++walked) {
            QAccessibleInterface* cell = table->child(i);
            QVERIFY(cell);
            QCOMPARE(cell->tableCellInterface()->rowIndex(), i / 1000);
            QCOMPARE(cell->tableCellInterface()->columnIndex(), i % 1000);
        }
        QVERIFY(walked > 20 * screen);
        QVERIFY2(gridOf(w.g)->HeldInterfaces() <= std::max(512, 4 * (screen + 200)) + 1,
                 qPrintable(QString::number(gridOf(w.g)->HeldInterfaces())));
        QCOMPARE(QAccessible::accessibleInterface(currentId), current);
        QCOMPARE(QAccessible::accessibleInterface(cornerId), corner);
        QCOMPARE(table->focusChild(), current);
    }

    // A cell stands for its place: beyond a smaller shape it is no longer valid, and when
    // the shape grows back it reads the text that came back.
    void cellsStandForPlacesAsTheShapeChanges() {
        Window w(6, 6);
        QAccessibleInterface* cell = w.table()->cellAt(5, 5);
        QVERIFY(cell->isValid());
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("last"));
        w.g->SetRowCount(4);
        QCOMPARE(w.table()->rowCount(), 4);
        QCOMPARE(accessible(w.g)->childCount(), 4 * 6);
        QVERIFY(!w.table()->cellAt(5, 5));
        QAccessibleInterface* again = w.table()->cellAt(3, 5);
        QVERIFY(again && again->isValid());
        w.g->SetRowCount(6);
        QAccessibleInterface* back = w.table()->cellAt(5, 5);
        QVERIFY(back && back->isValid());
        QCOMPARE(back->text(QAccessible::Name), QStringLiteral("last"));
    }

    // While the grid is disabled (as while work runs), no action of a reader changes the
    // selection, the current cell or a text; once enabled, each does, and a written text is
    // an edit that Ctrl+Z takes back.
    void refusesEveryActionWhileDisabled_data() {
        QTest::addColumn<Action>("action");
        QTest::newRow("toggle a cell") << Action([](TStringGrid* g) {
            accessible(g)->tableInterface()->cellAt(2, 1)->actionInterface()->doAction(
                QAccessibleActionInterface::toggleAction());
        });
        QTest::newRow("focus a cell") << Action([](TStringGrid* g) {
            accessible(g)->tableInterface()->cellAt(2, 1)->actionInterface()->doAction(
                QAccessibleActionInterface::setFocusAction());
        });
        QTest::newRow("select a row")
            << Action([](TStringGrid* g) { accessible(g)->tableInterface()->selectRow(2); });
        QTest::newRow("select a column")
            << Action([](TStringGrid* g) { accessible(g)->tableInterface()->selectColumn(1); });
        QTest::newRow("write a cell") << Action([](TStringGrid* g) {
            accessible(g)->tableInterface()->cellAt(2, 1)->setText(QAccessible::Value, "9");
        });
    }
    void refusesEveryActionWhileDisabled() {
        QFETCH(Action, action);
        Window w(5, 5);
        w.g->setCurrentIndex(w.g->model()->index(0, 0));
        w.g->selectionModel()->clearSelection();
        const auto state = [&] {
            return QStringList{w.g->Cells(1, 2), QString::number(w.g->currentIndex().row()),
                               QString::number(w.g->currentIndex().column()),
                               QString::number(w.g->selectionModel()->selectedIndexes().size())};
        };
        const QStringList before = state();
        w.g->setEnabled(false);
        QVERIFY(accessible(w.g)->tableInterface()->cellAt(2, 1)->state().disabled);
        QCOMPARE(accessible(w.g)->tableInterface()->cellAt(2, 1)->actionInterface()->actionNames(),
                 QStringList());
        action(w.g);
        QCOMPARE(state(), before);
        w.g->setEnabled(true);
        action(w.g);
        QVERIFY(state() != before);
        if (w.g->Cells(1, 2) == QStringLiteral("9")) {
            platform::EditHistory::Of(w.g).Undo();
            QCOMPARE(w.g->Cells(1, 2), QStringLiteral("-2,5"));
        }
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<GridAccessibleTests>(argc, argv);
}

#include "grid_accessible_tests.moc"
