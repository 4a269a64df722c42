// The string grid's model, its clipboard and editing commands, and the application object's
// handling of escaped exceptions.
#include "application_tests.h"
#include "cells/CellBlock.h"
#include "grid_window.h"
#include "recorded_boxes.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"
#include "widgets/GridCommands.h"
#include "widgets/Grids.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <malloc.h>

#include "test_support.h"

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Texts named after their cell, so a misplaced text shows where it came from.
QString cellName(int col, int row) {
    return QStringLiteral("%1;%2").arg(col).arg(row);
}

void fill(TStringGrid& g) {
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount(); ++c)
            g.SetCells(c, r, cellName(c, r));
}

using Range = std::pair<QPoint, QPoint>; // (col, row) of the top-left and bottom-right
using Ranges = QList<Range>;
using GridEdit = std::function<void(TStringGrid&)>;

// A window with a coefficient grid A (3×3) that spills into a column grid B (3 rows), as the
// main window has them; C is the read-only grid X.
struct TwoGrids : testsupport::GridWindow {
    TStringGrid* c = x;
    TwoGrids() : GridWindow(3, 3) {}
    static platform::CellRows texts(const TStringGrid* g) { return Texts(g); }
};

void key(TStringGrid* g, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(g, Qt::Key(k), mods);
}

void pasteAt(TStringGrid* g, int col, int row, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    g->setCurrentIndex(g->model()->index(row, col));
    key(g, Qt::Key_V, Qt::ControlModifier);
}

// The rows of a grid, cells joined by '|', so that a misplaced text shows in the failure.
QStringList rowsOf(const TStringGrid* g) {
    QStringList rows;
    for (int r = 0; r < g->RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < g->ColCount(); ++c)
            cells << g->Cells(c, r);
        rows << cells.join('|');
    }
    return rows;
}

void fillWith(TStringGrid* g, const QString& text) {
    for (int r = 0; r < g->RowCount(); ++r)
        for (int c = 0; c < g->ColCount(); ++c)
            g->SetCells(c, r, text);
}

void selectCells(TStringGrid* g, int left, int top, int right, int bottom) {
    g->setCurrentIndex(g->model()->index(top, left));
    g->selectionModel()->select(
        QItemSelection(g->model()->index(top, left), g->model()->index(bottom, right)),
        QItemSelectionModel::ClearAndSelect);
}

} // namespace

Q_DECLARE_METATYPE(GridEdit)

class GridTests : public QObject {
    Q_OBJECT

private slots:
    void staysConsistentUnderTheModelTester() {
        TStringGrid g;
        QAbstractItemModelTester tester(&g.Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        g.SetRowCount(3);
        g.SetColCount(3);
        fill(g);
        g.SetRowCount(7);
        g.SetColCount(1);
        g.SetColumnTexts(0, {"a", "b", "c", "d", "e", "f", "g", "beyond"});
        g.SetColCount(4);
        g.SetRowCount(0);
        g.SetRowCount(2);
        QVERIFY(g.Model().setData(g.Model().index(1, 3), QStringLiteral("x")));
        g.SetColCount(0);
        g.SetColCount(2);
        QCOMPARE(g.Cells(0, 1), QStringLiteral("b"));
    }

    void announcesShapeChangesExactly_data() {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("inserted"); // first, last inserted, or -1
        QTest::addColumn<int>("removedFirst");
        QTest::addColumn<int>("removedLast");
        QTest::newRow("rows grow") << true << 3 << 5 << 3 << -1 << -1;
        QTest::newRow("rows shrink") << true << 5 << 2 << -1 << 2 << 4;
        QTest::newRow("rows to none") << true << 3 << 0 << -1 << 0 << 2;
        QTest::newRow("rows unchanged") << true << 3 << 3 << -1 << -1 << -1;
        QTest::newRow("rows below zero") << true << 2 << -4 << -1 << 0 << 1;
        QTest::newRow("cols grow") << false << 1 << 4 << 1 << -1 << -1;
        QTest::newRow("cols shrink") << false << 4 << 1 << -1 << 1 << 3;
    }
    void announcesShapeChangesExactly() {
        QFETCH(bool, rows);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, inserted);
        QFETCH(int, removedFirst);
        QFETCH(int, removedLast);
        TStringGrid g;
        auto set = [&](int n) { rows ? g.SetRowCount(n) : g.SetColCount(n); };
        set(from);
        auto& m = g.Model();
        QSignalSpy ins(&m, rows ? &QAbstractItemModel::rowsInserted
                                : &QAbstractItemModel::columnsInserted);
        QSignalSpy rem(&m, rows ? &QAbstractItemModel::rowsRemoved
                                : &QAbstractItemModel::columnsRemoved);
        set(to);
        QCOMPARE(rows ? g.RowCount() : g.ColCount(), std::max(0, to));
        QCOMPARE(ins.size(), inserted < 0 ? 0 : 1);
        if (inserted >= 0) {
            QCOMPARE(ins[0][1].toInt(), inserted);
            QCOMPARE(ins[0][2].toInt(), to - 1);
        }
        QCOMPARE(rem.size(), removedFirst < 0 ? 0 : 1);
        if (removedFirst >= 0) {
            QCOMPARE(rem[0][1].toInt(), removedFirst);
            QCOMPARE(rem[0][2].toInt(), removedLast);
        }
    }

    void reportsExactlyTheChangedCells_data() {
        QTest::addColumn<GridEdit>("edit");
        QTest::addColumn<Ranges>("expected");
        const auto one = [](int c, int r) { return Range{{c, r}, {c, r}}; };
        QTest::newRow("new text") << GridEdit([](TStringGrid& g) { g.SetCells(2, 1, "7"); })
                                  << Ranges{one(2, 1)};
        QTest::newRow("same text")
            << GridEdit([](TStringGrid& g) { g.SetCells(0, 0, "0;0"); }) << Ranges{};
        QTest::newRow("cleared") << GridEdit([](TStringGrid& g) { g.SetCells(1, 2, ""); })
                                 << Ranges{one(1, 2)};
        QTest::newRow("outside the shape") << GridEdit([](TStringGrid& g) {
            g.SetCells(3, 0, "x");
            g.SetCells(0, 3, "x");
            g.SetCells(-1, 0, "x");
        }) << Ranges{};
        QTest::newRow("whole column") << GridEdit([](TStringGrid& g) {
            g.SetColumnTexts(1, {"a", "b", "c"});
        }) << Ranges{{{1, 0}, {1, 2}}};
        QTest::newRow("column, middle changed") << GridEdit([](TStringGrid& g) {
            g.SetColumnTexts(2, {"2;0", "new", "2;2"});
        }) << Ranges{one(2, 1)};
        QTest::newRow("column, first and last changed") << GridEdit([](TStringGrid& g) {
            g.SetColumnTexts(0, {"p", "0;1", "q"});
        }) << Ranges{{{0, 0}, {0, 2}}};
        QTest::newRow("column, unchanged") << GridEdit([](TStringGrid& g) {
            g.SetColumnTexts(0, {"0;0", "0;1"});
        }) << Ranges{};
        QTest::newRow("column, more texts than rows") << GridEdit([](TStringGrid& g) {
            g.SetColumnTexts(0, {"a", "b", "c", "d", "e"});
        }) << Ranges{{{0, 0}, {0, 2}}};
        QTest::newRow("column outside the shape")
            << GridEdit([](TStringGrid& g) { g.SetColumnTexts(3, {"a"}); }) << Ranges{};
    }
    void reportsExactlyTheChangedCells() {
        QFETCH(GridEdit, edit);
        QFETCH(Ranges, expected);
        TStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(3);
        fill(g);
        QSignalSpy spy(&g.Model(), &QAbstractItemModel::dataChanged);
        edit(g);
        Ranges got;
        for (const auto& args : spy) {
            const auto tl = args[0].value<QModelIndex>(), br = args[1].value<QModelIndex>();
            got.append({{tl.column(), tl.row()}, {br.column(), br.row()}});
        }
        QCOMPARE(got, expected);
        // Whatever was announced, the view reads the same texts as the grid.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(g.Model().index(r, c).data().toString(), g.Cells(c, r));
        QCOMPARE(g.Cells(3, 0), QString());
    }

    void keepsHiddenTextsUntilTheShapeGrowsBack() {
        TStringGrid g;
        g.SetColCount(4);
        g.SetRowCount(4);
        fill(g);
        g.SetColCount(2);
        g.SetRowCount(1);
        QCOMPARE(g.Cells(3, 3), QString());
        QCOMPARE(g.Cells(1, 2), QString());
        QCOMPARE(g.CellUtf8(3, 0), std::string_view());
        // An edit while the shape is small leaves the hidden texts alone.
        g.SetCells(1, 0, "seen");
        g.SetRowCount(4);
        g.SetColCount(4);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(g.Cells(c, r), c == 1 && r == 0 ? QStringLiteral("seen") : cellName(c, r));
    }

    void readsBackWhatWasSetAsUtf8() {
        TStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(2);
        const QString texts[] = {QStringLiteral("-0,123456789"), QStringLiteral("Ёлка ∑ 1/3"),
                                 QStringLiteral("a text much longer than the inline buffer"),
                                 QString()};
        for (int i = 0; i < 4; ++i)
            g.SetCells(i % 2, i / 2, texts[i]);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(g.CellUtf8(i % 2, i / 2), texts[i].toStdString());
            QCOMPARE(g.Cells(i % 2, i / 2), texts[i]);
        }
        g.SetCells(0, 0, "2");
        QCOMPARE(g.CellUtf8(0, 0), std::string_view("2"));
    }

    void readsFromSeveralThreadsAtOnce() {
        TStringGrid g;
        g.SetColCount(64);
        g.SetRowCount(64);
        fill(g);
        std::vector<int> wrong(4, 0);
        {
            std::vector<std::jthread> readers;
            for (int t = 0; t < 4; ++t)
                readers.emplace_back([&g, &wrong, t] {
                    for (int r = 0; r < 64; ++r)
                        for (int c = 0; c < 64; ++c)
                            if (g.CellUtf8(c, r) != cellName(c, r).toStdString()) ++wrong[t];
                });
        }
        QCOMPARE(wrong, std::vector<int>(4, 0));
    }

    // Four million cells of a typical solution text must fit in 64 bytes a cell.
    void storesCellsCompactly() {
#ifdef ADDRESS_SANITIZED
        QSKIP("The sanitizer's allocator keeps no malloc statistics.");
#endif
        constexpr int n = 2000;
        const std::size_t before = mallinfo2().uordblks;
        {
            platform::CellModel m;
            m.SetRows(n);
            m.SetCols(n);
            const std::vector<QString> column(n, QStringLiteral("-0,123456789"));
            for (int c = 0; c < n; ++c)
                m.SetColumn(c, column);
            const std::size_t used = mallinfo2().uordblks - before;
            QVERIFY2(used <= std::size_t{64} * n * n,
                     qPrintable(QStringLiteral("%1 bytes a cell").arg(double(used) / n / n)));
            QCOMPARE(m.Utf8(n - 1, n - 1), std::string_view("-0,123456789"));
        }
    }
};

class GridCommandTests : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    void copiesTheSelectionAsTabSeparatedRows() {
        TwoGrids w;
        fill(*w.a);
        fill(*w.c);
        selectCells(w.a, 1, 0, 2, 1);
        key(w.a, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1;0\t2;0\n1;1\t2;1\n"));

        // Without a selection, the current cell.
        w.a->selectionModel()->clearSelection();
        w.a->selectionModel()->setCurrentIndex(w.a->model()->index(2, 2),
                                               QItemSelectionModel::NoUpdate);
        key(w.a, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2;2\n"));

        // The read-only grid copies too, here after Ctrl+A.
        w.c->setCurrentIndex(w.c->model()->index(1, 0));
        key(w.c, Qt::Key_A, Qt::ControlModifier);
        key(w.c, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0;0\n0;1\n0;2\n"));

        // What was copied pastes back as the same cells elsewhere.
        selectCells(w.a, 0, 0, 1, 2);
        key(w.a, Qt::Key_C, Qt::ControlModifier);
        w.a->setCurrentIndex(w.a->model()->index(0, 1));
        key(w.a, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(rowsOf(w.a), QStringList({"0;0|0;0|1;0", "0;1|0;1|1;1", "0;2|0;2|1;2"}));
    }

    void pastesABlockFromTheCurrentCell_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("a");
        QTest::addColumn<QStringList>("b");
        QTest::addColumn<QStringList>("c");
        const QStringList a0 = {".|.|.", ".|.|.", ".|.|."}, col0 = {".", ".", "."};
        QTest::newRow("inside") << "a" << QPoint(1, 1) << "1\t2\n3\t4\n"
                                << QStringList{".|.|.", ".|1|2", ".|3|4"} << col0 << col0;
        QTest::newRow("cut at the right and the bottom")
            << "a" << QPoint(2, 2) << "1\t2\n3\t4" << QStringList{".|.|.", ".|.|.", ".|.|1"} << col0
            << col0;
        QTest::newRow("one column wider from column 0 spills into B")
            << "a" << QPoint(0, 0) << "1 2 3 4\n5 6 7 8\n9 10 11 12\n"
            << QStringList{"1|2|3", "5|6|7", "9|10|11"} << QStringList{"4", "8", "12"} << col0;
        QTest::newRow("spill from a lower row, cut at the bottom")
            << "a" << QPoint(0, 1) << "1;2;3;4\r\n5;6;7;8\r\n9;9;9;9"
            << QStringList{".|.|.", "1|2|3", "5|6|7"} << QStringList{".", "4", "8"} << col0;
        QTest::newRow("spill of a short block leaves B's other rows")
            << "a" << QPoint(0, 0) << "1 2 3 4" << QStringList{"1|2|3", ".|.|.", ".|.|."}
            << QStringList{"4", ".", "."} << col0;
        QTest::newRow("two columns wider is cut, B untouched")
            << "a" << QPoint(0, 0) << "1 2 3 4 5" << QStringList{"1|2|3", ".|.|.", ".|.|."} << col0
            << col0;
        QTest::newRow("one wider but not from column 0 is cut")
            << "a" << QPoint(1, 0) << "1 2 3" << QStringList{".|1|2", ".|.|.", ".|.|."} << col0
            << col0;
        QTest::newRow("ragged rows make a rectangle")
            << "a" << QPoint(0, 0) << "1\t2\n3\n"
            << QStringList{"1|2|.", "3||.", ".|.|."} << col0 << col0;
        QTest::newRow("into B") << "b" << QPoint(0, 1) << "7\n8\n9" << a0
                                << QStringList{".", "7", "8"} << col0;
        QTest::newRow("read-only grid") << "c" << QPoint(0, 0) << "1\n2" << a0 << col0 << col0;
        QTest::newRow("nothing on the clipboard")
            << "a" << QPoint(0, 0) << "" << a0 << col0 << col0;
    }
    void pastesABlockFromTheCurrentCell() {
        QFETCH(QString, grid);
        QFETCH(QPoint, at);
        QFETCH(QString, text);
        QFETCH(QStringList, a);
        QFETCH(QStringList, b);
        QFETCH(QStringList, c);
        TwoGrids w;
        testsupport::RecordedBoxes boxes;
        for (TStringGrid* g : {w.a, w.b, w.c})
            fillWith(g, ".");
        TStringGrid* target = grid == "a" ? w.a : grid == "b" ? w.b : w.c;
        pasteAt(target, at.x(), at.y(), text);
        QCOMPARE(rowsOf(w.a), a);
        QCOMPARE(rowsOf(w.b), b);
        QCOMPARE(rowsOf(w.c), c);
        // Nothing to paste is said; the read-only grid takes no paste to say anything of.
        QCOMPARE(boxes.Texts(), text.isEmpty() ? QStringList{texts::kPasteNoText} : QStringList{});
    }

    void undoesAndRedoesEditsPastesAndClears() {
        TwoGrids w;
        testsupport::RecordedBoxes boxes;
        const QStringList blank = {"||", "||", "||"}, blankB = {"", "", ""};
        // An edit as the cell's editor commits it.
        QVERIFY(w.a->Model().setData(w.a->Model().index(0, 0), QStringLiteral("5")));
        pasteAt(w.a, 0, 0, "1 2 3 4\n5 6 7 8\n9 10 11 12");
        const QStringList pastedA = {"1|2|3", "5|6|7", "9|10|11"}, pastedB = {"4", "8", "12"};
        QCOMPARE(rowsOf(w.b), pastedB);

        // The paste that spilled is one step for both grids, from either grid.
        key(w.b, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(w.a), QStringList({"5||", "||", "||"}));
        QCOMPARE(rowsOf(w.b), blankB);
        key(w.a, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(rowsOf(w.a), pastedA);
        QCOMPARE(rowsOf(w.b), pastedB);
        key(w.a, Qt::Key_Z, Qt::ControlModifier);
        key(w.a, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(w.a), blank);
        // Nothing is left to undo: a further Ctrl+Z changes nothing.
        key(w.a, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(w.a), blank);
        key(w.a, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(rowsOf(w.a), QStringList({"5||", "||", "||"}));
        key(w.a, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(rowsOf(w.a), pastedA);

        // Delete, undone; the undone step selects the cells it restored.
        selectCells(w.a, 1, 1, 2, 2);
        key(w.a, Qt::Key_Delete);
        QCOMPARE(rowsOf(w.a), QStringList({"1|2|3", "5||", "9||"}));
        w.a->selectionModel()->clearSelection();
        key(w.a, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(w.a), pastedA);
        QCOMPARE(w.a->selectionModel()->selectedIndexes().size(), 4);

        // A new edit after an undo drops what could be redone.
        key(w.a, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(w.a->Model().setData(w.a->Model().index(2, 2), QStringLiteral("x")));
        key(w.a, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(rowsOf(w.a), QStringList({"5||", "||", "||x"}));
        QCOMPARE(rowsOf(w.b), blankB);

        // The read-only grid neither undoes nor redoes.
        key(w.c, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(w.a), QStringList({"5||", "||", "||x"}));
        QVERIFY(boxes.shown.isEmpty());
    }

    // An undo reaches cells that a smaller shape hides, so they come back as they were.
    void undoRestoresHiddenCells() {
        TwoGrids w;
        pasteAt(w.a, 0, 0, "1 2 3\n4 5 6\n7 8 9");
        w.a->SetRowCount(2);
        w.a->SetColCount(2);
        w.a->setCurrentIndex(w.a->model()->index(0, 0));
        key(w.a, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(w.a), QStringList({"|", "|"}));
        w.a->SetRowCount(3);
        w.a->SetColCount(3);
        QCOMPARE(rowsOf(w.a), QStringList({"||", "||", "||"}));
    }

    void deletesTheSelectedCells_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QRect>("selection"); // empty: Ctrl+A
        QTest::addColumn<QStringList>("left");
        QTest::newRow("a range") << "a" << QRect(QPoint(0, 1), QPoint(1, 2))
                                 << QStringList{"0;0|1;0|2;0", "||2;1", "||2;2"};
        QTest::newRow("all") << "a" << QRect() << QStringList{"||", "||", "||"};
        QTest::newRow("read-only") << "c" << QRect() << QStringList{"0;0", "0;1", "0;2"};
    }
    void deletesTheSelectedCells() {
        QFETCH(QString, grid);
        QFETCH(QRect, selection);
        QFETCH(QStringList, left);
        TwoGrids w;
        TStringGrid* g = grid == "a" ? w.a : w.c;
        fill(*g);
        if (selection.isNull()) {
            g->setCurrentIndex(g->model()->index(0, 0));
            key(g, Qt::Key_A, Qt::ControlModifier);
        } else {
            selectCells(g, selection.left(), selection.top(), selection.right(),
                        selection.bottom());
        }
        key(g, Qt::Key_Delete);
        QCOMPARE(rowsOf(g), left);
    }

    // Clearing a whole large grid costs what its texts cost, not what its shape would.
    void clearingALargeGridKeepsOnlyItsTexts() {
        TStringGrid g;
        g.SetRowCount(5000);
        g.SetColCount(5000);
        g.SetCells(1, 2, "7");
        g.show();
        g.setCurrentIndex(g.model()->index(0, 0));
        key(&g, Qt::Key_A, Qt::ControlModifier);
        key(&g, Qt::Key_Delete);
        QCOMPARE(g.Cells(1, 2), QString());
        const auto& history = platform::HistoryOf(&g);
        QCOMPARE(history.UndoCount(), std::size_t{1});
        QVERIFY2(history.Bytes() < 1024, qPrintable(QString::number(history.Bytes())));
        key(&g, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(g.Cells(1, 2), QStringLiteral("7"));
    }

    void dropsTheOldestStepsBeyondItsBudget() {
        TStringGrid g;
        g.show();
        auto& history = platform::HistoryOf(&g);
        const auto edit = [&g](int col, const QString& text) {
            QVERIFY(g.Model().setData(g.Model().index(0, col), text));
        };
        edit(0, "a");
        const std::size_t oneStep = history.Bytes();
        history.SetBudget(2 * oneStep);
        edit(1, "b");
        edit(2, "c");
        QCOMPARE(history.UndoCount(), std::size_t{2});
        QVERIFY(history.Bytes() <= 2 * oneStep);
        // However large, the newest step stays undoable.
        history.SetBudget(0);
        QCOMPARE(history.UndoCount(), std::size_t{1});
        key(&g, Qt::Key_Z, Qt::ControlModifier);
        key(&g, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowsOf(&g).front(), QStringLiteral("a|b|||"));
        key(&g, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(rowsOf(&g).front(), QStringLiteral("a|b|c||"));
    }

    void marksTextsThatAreNotNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("marked");
        QTest::newRow("decimal comma") << "-1,5" << false;
        QTest::newRow("exponent") << "-2,5e-3" << false;
        QTest::newRow("fraction") << "1/3" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("letters") << "abc" << true;
        QTest::newRow("blanks only") << "   " << true;
        QTest::newRow("zero denominator") << "1/0" << true;
        QTest::newRow("beyond a double") << "1e999" << true;
        QTest::newRow("trailing letter") << "12x" << true;
    }
    void marksTextsThatAreNotNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, marked);
        TStringGrid g;
        g.SetCells(1, 1, text);
        const QModelIndex at = g.model()->index(1, 1);
        for (bool on : {false, true}) {
            g.SetMarkNonNumbers(on);
            const bool shows = on && marked;
            QCOMPARE(at.data(Qt::BackgroundRole).isValid(), shows);
            QCOMPARE(at.data(Qt::ToolTipRole).toString(),
                     shows ? texts::kNonNumberHint : QString());
            QCOMPARE(at.data(Qt::AccessibleDescriptionRole).toString(),
                     at.data(Qt::ToolTipRole).toString());
            QCOMPARE(at.data().toString(), text);
        }
    }

    // A handler of the grid's keys that throws gets the standard box; the key does nothing
    // and the grid takes the next one.
    void aThrowingKeyHandlerStopsAtTheGrid() {
        TwoGrids w;
        testsupport::RecordedBoxes boxes;
        bool fail = true;
        QObject::connect(w.a, &TStringGrid::OnKeyDown, w.a,
                         [&fail](int key, Qt::KeyboardModifiers) {
                             if (fail && key == Qt::Key_V)
                                 throw std::runtime_error("обработчик упал");
                         });
        pasteAt(w.a, 0, 0, "1 2");
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].first, platform::BoxKind::Error);
        QCOMPARE(boxes.shown[0].second, texts::kUnexpectedError.arg("обработчик упал"));
        QCOMPARE(rowsOf(w.a).front(), QStringLiteral("||"));
        fail = false;
        key(w.a, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(rowsOf(w.a).front(), QStringLiteral("1|2|"));
        QCOMPARE(boxes.shown.size(), 1);
    }
};

class ApplicationTests : public QObject {
    Q_OBJECT

private slots:
    void showsWhatAHandlerThrowsAndGoesOn_data() {
        QTest::addColumn<std::function<void()>>("handler");
        QTest::addColumn<QString>("message");
        QTest::newRow("platform exception")
            << std::function<void()>([] { throw EConvertError(QStringLiteral("Не число")); })
            << QStringLiteral("Не число");
        QTest::newRow("out of memory")
            << std::function<void()>([] { throw std::bad_alloc(); }) << texts::kOutOfMemory;
        QTest::newRow("standard exception, UTF-8")
            << std::function<void()>([] { throw std::runtime_error("сбой диска"); })
            << texts::kUnexpectedError.arg("сбой диска");
        QTest::newRow("anything else") << std::function<void()>([] { throw 42; }) << QString();
    }
    void showsWhatAHandlerThrowsAndGoesOn() {
        QFETCH(std::function<void()>, handler);
        QFETCH(QString, message);
        testsupport::RecordedBoxes boxes;
        QObject target;
        QEventLoop loop;
        bool ranAfter = false;
        QMetaObject::invokeMethod(&target, handler, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &target, [&] { ranAfter = true; }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &target, [&] { loop.quit(); }, Qt::QueuedConnection);
        loop.exec();
        QVERIFY(ranAfter);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].first, platform::BoxKind::Error);
        QCOMPARE(boxes.shown[0].second, message);
    }

    void speaksRussianInQtsOwnBoxes() {
        QMessageBox box(QMessageBox::Critical, {}, {}, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), texts::kCancel);
    }

    // The forms made here stay till the end of the process: Finalize would end Qt with them.
    void runsTheMainFormUntilTerminatedOrClosed() {
        TForm* first = nullptr;
        TForm* second = nullptr;
        Application->CreateForm(&first);
        Application->CreateForm(&second);
        QCOMPARE(Application->MainForm(), first);

        bool shownWhileRunning = false;
        QMetaObject::invokeMethod(
            first,
            [&] {
                shownWhileRunning = first->isVisible();
                Application->Terminate();
            },
            Qt::QueuedConnection);
        Application->Run();
        QVERIFY(shownWhileRunning);

        // Closing the main form ends the loop as well; closing another form does not.
        bool ranAfterSecondClosed = false;
        QMetaObject::invokeMethod(
            first, [&] { second->close(); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            first, [&] { ranAfterSecondClosed = true; }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            first, [&] { first->close(); }, Qt::QueuedConnection);
        Application->Run();
        QVERIFY(ranAfterSecondClosed);
        QVERIFY(!first->isVisible());

        // A request made before the loop starts ends it at once.
        Application->Terminate();
        bool ran = false;
        QMetaObject::invokeMethod(
            first, [&] { ran = true; }, Qt::QueuedConnection);
        Application->Run();
        QVERIFY(!ran);
        QCoreApplication::processEvents();
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<GridTests, GridCommandTests, ApplicationTests>(argc, argv);
}

#include "platform_tests.moc"
