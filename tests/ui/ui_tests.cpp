// The main window: its layout, the order command, typing into the grids, the grids' clipboard,
// names for screen readers, moving the window.
#include "Unit1.h"
#include "application_tests.h"
#include "recorded_boxes.h"
#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"
#include "window_driver.h"

#include <QAccessible>
#include <QClipboard>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

namespace {

QModelIndex at(TStringGrid* g, int col, int row) {
    return g->model()->index(row, col);
}

struct Shape {
    int dimension, aCols, aRows, xCols, xRows, bCols, bRows;
    bool operator==(const Shape&) const = default;
};

Shape shapeOf(const TForm1* f) {
    return {Dimension,
            f->StringGrid1->ColCount(),
            f->StringGrid1->RowCount(),
            f->StringGrid2->ColCount(),
            f->StringGrid2->RowCount(),
            f->StringGrid3->ColCount(),
            f->StringGrid3->RowCount()};
}

char* toString(const Shape& s) {
    return QTest::toString(QStringLiteral("n=%1 A %2x%3 X %4x%5 B %6x%7")
                               .arg(s.dimension)
                               .arg(s.aCols)
                               .arg(s.aRows)
                               .arg(s.xCols)
                               .arg(s.xRows)
                               .arg(s.bCols)
                               .arg(s.bRows));
}

} // namespace

class WindowTests : public QObject {
    Q_OBJECT

private slots:
    void init() { testsupport::OpenMainWindow(); }
    void cleanup() { testsupport::CloseMainWindow(); }

    void startsAsDesigned() {
        QCOMPARE(shapeOf(Form1), (Shape{3, 3, 3, 1, 3, 1, 3}));
        for (TStringGrid* g : {Form1->StringGrid1, Form1->StringGrid2, Form1->StringGrid3})
            for (int r = 0; r < g->RowCount(); ++r)
                for (int c = 0; c < g->ColCount(); ++c)
                    QCOMPARE(g->Cells(c, r), QString());
        QCOMPARE(Form1->Edit1->Text(), QStringLiteral("3"));
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Лорвик"));
        QVERIFY(Form1->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(Form1->size(), QSize(438, 302));
        QCOMPARE(Form1->frameGeometry().size(), QSize(438, 302));
        const QRect screen = Form1->screen()->geometry();
        QCOMPARE(Form1->geometry().center(), screen.center());
        QVERIFY(Form1->windowIcon().availableSizes().contains(QSize(32, 32)));
        // Sizes are logical pixels of a 96 dpi design: a denser screen gets more device pixels.
        const qreal ratio = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                : 1.0;
        QCOMPARE(Form1->devicePixelRatio(), ratio);
        QCOMPARE(Form1->grab().size(), (QSizeF(438, 302) * ratio).toSize());
        QCOMPARE(Form1->backgroundRole(), QPalette::Button);
        // The read button's caption begins with the Latin C, not the Cyrillic С.
        QCOMPARE(Form1->Button2->Caption().front().unicode(), char16_t(0x0043));
    }

    void laysOutEveryControl_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("red");
        const QString sans = QStringLiteral("MS Sans Serif"),
                      corsiva = QStringLiteral("Monotype Corsiva");
        auto row = [&](const char* name, const char* cls, QRect g, const QString& caption,
                       const QString& family, int px, bool red) {
            QTest::newRow(name) << QString(name) << QString(cls) << g << caption << family << px
                                << red;
        };
        row("Edit1", "TEdit", {32, 8, 73, 21}, "3", sans, 11, false);
        row("Button1", "TButton", {111, 8, 97, 25}, "Размерность", sans, 11, false);
        row("Button2", "TButton", {214, 8, 97, 25}, "Cчитать", sans, 11, false);
        row("Button3", "TButton", {317, 8, 97, 25}, "Выход", sans, 11, false);
        row("StringGrid1", "TStringGrid", {8, 72, 233, 206}, {}, sans, 11, false);
        row("StringGrid2", "TStringGrid", {289, 73, 41, 205}, {}, sans, 11, false);
        row("StringGrid3", "TStringGrid", {376, 72, 41, 206}, {}, sans, 11, false);
        row("Label1", "TLabel", {16, 48, 46, 18}, "         A", corsiva, 16, true);
        row("Label2", "TLabel", {274, 49, 25, 18}, "    X", corsiva, 16, true);
        row("Label3", "TLabel", {376, 48, 18, 18}, "  B", corsiva, 16, true);
        row("Label4", "TLabel", {256, 120, 12, 37}, "*", sans, 33, true);
        row("Label5", "TLabel", {343, 117, 17, 40}, "=", corsiva, 33, true);
    }
    void laysOutEveryControl() {
        QFETCH(QString, name);
        QFETCH(QString, cls);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, red);
        auto* w = Form1->findChild<QWidget*>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget(), Form1);
        QCOMPARE(QString(w->metaObject()->className()), cls);
        QCOMPARE(w->geometry(), geometry);
        if (auto* b = qobject_cast<TButton*>(w)) QCOMPARE(b->Caption(), caption);
        if (auto* l = qobject_cast<TLabel*>(w)) QCOMPARE(l->Caption(), caption);
        if (auto* e = qobject_cast<TEdit*>(w)) QCOMPARE(e->Text(), caption);
        QCOMPARE(w->font().families().value(0), family);
        QCOMPARE(w->font().pixelSize(), pixels);
        // Every name comes with an installed look-alike behind it.
        QVERIFY(w->font().families().size() > 1);
        QCOMPARE(w->palette().color(QPalette::WindowText) == QColor(Qt::red), red);
    }

    void tabsThroughTheControlsInOrder() {
        QStringList order;
        QWidget* w = Form1->Edit1;
        do {
            if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
            w = w->nextInFocusChain();
        } while (w != Form1->Edit1);
        QCOMPARE(order, QStringList({"Edit1", "Button1", "StringGrid2", "StringGrid3", "Button3",
                                     "Button2"}));
        // A takes the focus from a click only.
        QCOMPARE(Form1->StringGrid1->focusPolicy(), Qt::ClickFocus);

        // Tab leaves a grid for the next control instead of walking its cells.
        QApplication::setActiveWindow(Form1);
        Form1->StringGrid3->setFocus();
        Form1->StringGrid3->setCurrentIndex(at(Form1->StringGrid3, 0, 0));
        QTest::keyClick(Form1->StringGrid3, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form1->Button3);

        // So does Tab in a cell's editor, and the typed text is kept.
        QTest::mouseClick(Form1->StringGrid1->viewport(), Qt::LeftButton, {},
                          Form1->StringGrid1->visualRect(at(Form1->StringGrid1, 0, 0)).center());
        QCOMPARE(QApplication::focusWidget(), Form1->StringGrid1);
        QTest::keyClicks(Form1->StringGrid1, "5");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(Form1->StringGrid1->Cells(0, 0), QStringLiteral("5"));
        QCOMPARE(QApplication::focusWidget(), Form1->Button2);
    }

    void takesTypedCellsInAAndBButNotX_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("A") << "StringGrid1" << 2 << 1 << "-1,5"
                           << "-1,5";
        QTest::newRow("B") << "StringGrid3" << 0 << 2 << "12"
                           << "12";
        QTest::newRow("X") << "StringGrid2" << 0 << 1 << "12"
                           << "";
    }
    void takesTypedCellsInAAndBButNotX() {
        QFETCH(QString, grid);
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        auto* g = Form1->findChild<TStringGrid*>(grid);
        testsupport::TypeIntoCell(g, col, row, typed);
        QCOMPARE(g->Cells(col, row), kept);
        // Typing over a cell replaces its text, as in a spreadsheet.
        if (!kept.isEmpty()) {
            testsupport::TypeIntoCell(g, col, row, "7");
            QCOMPARE(g->Cells(col, row), QStringLiteral("7"));
        }
    }

    void keepsTextsAcrossAShrinkAndGrow() {
        testsupport::RecordedBoxes boxes;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                Form1->StringGrid1->SetCells(c, r, QStringLiteral("a%1%2").arg(r).arg(c));
            Form1->StringGrid2->SetCells(0, r, QStringLiteral("x%1").arg(r));
            Form1->StringGrid3->SetCells(0, r, QStringLiteral("b%1").arg(r));
        }
        testsupport::SetOrder("1");
        QCOMPARE(shapeOf(Form1), (Shape{1, 1, 1, 1, 1, 1, 1}));
        QCOMPARE(Form1->StringGrid1->Cells(2, 2), QString());
        testsupport::SetOrder("3");
        QVERIFY2(boxes.Errors().isEmpty(), qPrintable(boxes.Errors().join('\n')));
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                QCOMPARE(Form1->StringGrid1->Cells(c, r), QStringLiteral("a%1%2").arg(r).arg(c));
            QCOMPARE(Form1->StringGrid2->Cells(0, r), QStringLiteral("x%1").arg(r));
            QCOMPARE(Form1->StringGrid3->Cells(0, r), QStringLiteral("b%1").arg(r));
        }
    }

    void setsTheOrderOrRefusesIt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("order");
        QTest::newRow("5") << "5" << true << 5;
        QTest::newRow("1") << "1" << true << 1;
        QTest::newRow("blanks around") << " 4 " << true << 4;
        QTest::newRow("the limit") << QString::number(kMaxDimension) << true << kMaxDimension;
        QTest::newRow("letters") << "abc" << false << 3;
        QTest::newRow("empty") << "" << false << 3;
        QTest::newRow("fraction") << "2.5" << false << 3;
        QTest::newRow("zero") << "0" << false << 3;
        QTest::newRow("negative") << "-5" << false << 3;
        QTest::newRow("beyond int") << "2147483648" << false << 3;
        QTest::newRow("above the limit") << QString::number(kMaxDimension + 1) << false << 3;
    }
    void setsTheOrderOrRefusesIt() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, order);
        testsupport::RecordedBoxes boxes;
        testsupport::SetOrder(text);
        QCOMPARE(shapeOf(Form1), (Shape{order, order, order, 1, order, 1, order}));
        QCOMPARE(boxes.Errors().size(), accepted ? 0 : 1);
        if (!accepted) QVERIFY(!boxes.Errors()[0].isEmpty());
        if (text == QString::number(kMaxDimension + 1))
            QVERIFY2(boxes.Errors()[0].contains(QString::number(kMaxDimension)),
                     qPrintable(boxes.Errors()[0]));
        // The button still works after a refusal.
        testsupport::SetOrder("2");
        QCOMPARE(shapeOf(Form1), (Shape{2, 2, 2, 1, 2, 1, 2}));
    }

    // After order 5 the solve reads all 25 coefficients and 5 right-hand sides: a diagonal
    // system with one coupling in the last row shows each cell mattered.
    void solvesTheSystemOfTheOrderSet() {
        testsupport::SetOrder("5");
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c)
                Form1->StringGrid1->SetCells(c, r, r == c ? QString::number(2 * (r + 1)) : "0");
            Form1->StringGrid3->SetCells(0, r, QString::number(4 * (r + 1)));
        }
        Form1->StringGrid1->SetCells(0, 4, "1"); // row 4: x0 + 10·x4 = 22
        Form1->StringGrid3->SetCells(0, 4, "22");
        testsupport::RecordedBoxes boxes;
        Form1->Button2->click();
        QVERIFY(boxes.Errors().isEmpty() && boxes.Messages().isEmpty());
        QStringList x;
        for (int r = 0; r < 5; ++r)
            x << Form1->StringGrid2->Cells(0, r);
        QCOMPARE(x, (QStringList{"2", "2", "2", "2", "2"}));
    }

    void namesEveryControlForScreenReaders_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("spoken");
        // The solve button is read as the Cyrillic word, not with its caption's Latin C.
        const std::pair<const char*, QString> names[] = {{"Edit1", "Порядок системы"},
                                                         {"Button1", "Размерность"},
                                                         {"Button2", texts::kSolveSpoken},
                                                         {"Button3", "Выход"},
                                                         {"StringGrid1", "A"},
                                                         {"StringGrid2", "X"},
                                                         {"StringGrid3", "B"},
                                                         {"Label1", "A"},
                                                         {"Label2", "X"},
                                                         {"Label3", "B"},
                                                         {"Label4", "умножить на"},
                                                         {"Label5", "равно"}};
        for (const auto& [name, spoken] : names)
            QTest::newRow(name) << QString(name) << spoken;
    }
    void namesEveryControlForScreenReaders() {
        QFETCH(QString, name);
        QFETCH(QString, spoken);
        auto* w = Form1->findChild<QWidget*>(name);
        QVERIFY(w);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), spoken);
        auto* grid = qobject_cast<TStringGrid*>(w);
        if (!grid) return;
        // A reader reads a cell's text, and for a non-number of A or B what it counts as.
        grid->SetCells(1 % grid->ColCount(), 2, QStringLiteral("-2,5"));
        grid->SetCells(0, 1, QStringLiteral("abc"));
        QAccessibleTableInterface* table = iface->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->cellAt(2, 1 % grid->ColCount())->text(QAccessible::Name),
                 QStringLiteral("-2,5"));
        QCOMPARE(table->cellAt(1, 0)->text(QAccessible::Description),
                 grid == Form1->StringGrid2 ? QString() : texts::kNonNumberHint);
    }

    // A block of n rows of n + 1 values, pasted into A's first cell, is the whole system; its
    // answer is the one the typed system gets, and one undo takes the paste back from both.
    void pasteOfTheWholeSystemFillsAAndB() {
        testsupport::RecordedBoxes boxes;
        testsupport::SetOrder("2");
        QGuiApplication::clipboard()->setText(QStringLiteral("0\t1\t2\n1\t0\t3\n"));
        TStringGrid* a = Form1->StringGrid1;
        QTest::mouseClick(a->viewport(), Qt::LeftButton, {}, a->visualRect(at(a, 0, 0)).center());
        QTest::keyClick(a, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(a->Cells(0, 0), QStringLiteral("0"));
        QCOMPARE(a->Cells(1, 1), QStringLiteral("0"));
        QCOMPARE(Form1->StringGrid3->Cells(0, 0), QStringLiteral("2"));
        QCOMPARE(Form1->StringGrid3->Cells(0, 1), QStringLiteral("3"));
        QTest::mouseClick(Form1->Button2, Qt::LeftButton);
        QVERIFY2(boxes.Errors().isEmpty() && boxes.Messages().isEmpty(),
                 qPrintable((boxes.Errors() + boxes.Messages()).join('\n')));
        QCOMPARE(Form1->StringGrid2->Cells(0, 0), QStringLiteral("3"));
        QCOMPARE(Form1->StringGrid2->Cells(0, 1), QStringLiteral("2"));

        // X copies but takes no paste.
        Form1->StringGrid2->setCurrentIndex(at(Form1->StringGrid2, 0, 0));
        QTest::keyClick(Form1->StringGrid2, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(Form1->StringGrid2, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3\n2\n"));
        QGuiApplication::clipboard()->setText(QStringLiteral("9\n9"));
        QTest::keyClick(Form1->StringGrid2, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Form1->StringGrid2->Cells(0, 0), QStringLiteral("3"));

        QTest::keyClick(a, Qt::Key_Z, Qt::ControlModifier);
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(a->Cells(0, r), QString());
            QCOMPARE(Form1->StringGrid3->Cells(0, r), QString());
        }
    }

    // A non-number in A or B is marked and counts as 0: the same answer as a typed 0, no box.
    void marksNonNumbersButSolvesAsWithZero() {
        testsupport::RecordedBoxes boxes;
        testsupport::SetOrder("2");
        const QString b[2] = {"2", "3"};
        QStringList answers;
        for (const QString& first : {QStringLiteral("0"), QStringLiteral("zero")}) {
            testsupport::TypeIntoCell(Form1->StringGrid1, 0, 0, first);
            testsupport::TypeIntoCell(Form1->StringGrid1, 1, 0, "1");
            testsupport::TypeIntoCell(Form1->StringGrid1, 0, 1, "1");
            testsupport::TypeIntoCell(Form1->StringGrid1, 1, 1, "x");
            for (int r = 0; r < 2; ++r)
                testsupport::TypeIntoCell(Form1->StringGrid3, 0, r, b[r]);
            QTest::mouseClick(Form1->Button2, Qt::LeftButton);
            answers << Form1->StringGrid2->Cells(0, 0) + ' ' + Form1->StringGrid2->Cells(0, 1);
            const bool marked = first != "0";
            QCOMPARE(at(Form1->StringGrid1, 0, 0).data(Qt::BackgroundRole).isValid(), marked);
            QVERIFY(at(Form1->StringGrid1, 1, 1).data(Qt::BackgroundRole).isValid());
            QVERIFY(!at(Form1->StringGrid1, 1, 0).data(Qt::BackgroundRole).isValid());
        }
        QCOMPARE(answers, QStringList({"3 2", "3 2"}));
        QVERIFY(boxes.Errors().isEmpty() && boxes.Messages().isEmpty());
        testsupport::TypeIntoCell(Form1->StringGrid3, 0, 1, "tri");
        QCOMPARE(at(Form1->StringGrid3, 0, 1).data(Qt::ToolTipRole).toString(),
                 texts::kNonNumberHint);
        // X is never marked, whatever it holds.
        Form1->StringGrid2->SetCells(0, 0, "abc");
        QVERIFY(!at(Form1->StringGrid2, 0, 0).data(Qt::BackgroundRole).isValid());
    }

    // The solve button's spoken name is the Cyrillic word; its caption keeps the Latin C.
    void speaksTheSolveButtonInCyrillic() {
        const QString spoken =
            QAccessible::queryAccessibleInterface(Form1->Button2)->text(QAccessible::Name);
        QCOMPARE(spoken, texts::kSolveSpoken);
        for (QChar c : spoken)
            QVERIFY2(c.script() == QChar::Script_Cyrillic, qPrintable(spoken));
        QCOMPARE(Form1->Button2->Caption().mid(1), spoken.mid(1));
        QCOMPARE(Form1->Button2->Caption().front(), QChar('C'));
    }

    // Alt+A, Alt+X and Alt+B take the keyboard to A, X and B from anywhere in the window, and
    // a screen reader says so; a keyboard user then types into A.
    void reachesEachGridByItsShortcut_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("description");
        QTest::newRow("Alt+A") << int(Qt::Key_A) << "StringGrid1" << texts::kDescribeA;
        QTest::newRow("Alt+X") << int(Qt::Key_X) << "StringGrid2" << texts::kDescribeX;
        QTest::newRow("Alt+B") << int(Qt::Key_B) << "StringGrid3" << texts::kDescribeB;
    }
    void reachesEachGridByItsShortcut() {
        QFETCH(int, key);
        QFETCH(QString, grid);
        QFETCH(QString, description);
        auto* g = Form1->findChild<TStringGrid*>(grid);
        QVERIFY(g);
        QCOMPARE(QAccessible::queryAccessibleInterface(g)->text(QAccessible::Description),
                 description);
        QApplication::setActiveWindow(Form1);
        const QList<QWidget*> starts = {Form1->Edit1, Form1->Button3, Form1->StringGrid1,
                                        Form1->StringGrid3};
        for (QWidget* from : starts) {
            from->setFocus();
            QCOMPARE(QApplication::focusWidget(), from);
            QTest::keyClick(from, Qt::Key(key), Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), g);
        }
        if (g != Form1->StringGrid1) return;
        // A keyboard user's system: into the current cell and the one to its right.
        Form1->Edit1->setFocus();
        QTest::keyClick(Form1->Edit1, Qt::Key_A, Qt::AltModifier);
        g->setCurrentIndex(at(g, 1, 2));
        QTest::keyClicks(g, "7");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(g->Cells(1, 2), QStringLiteral("7"));
    }

    // After a solve, X's description begins with the check of the answer (where a warning
    // would come first), then the way there.
    void keepsXsShortcutInItsDescriptionAfterASolve() {
        testsupport::RecordedBoxes boxes;
        testsupport::SetOrder("1");
        Form1->StringGrid1->SetCells(0, 0, "2");
        Form1->StringGrid3->SetCells(0, 0, "4");
        testsupport::Solve();
        QVERIFY(boxes.Empty());
        const QString description = Form1->StringGrid2->accessibleDescription();
        QVERIFY(!Form1->StringGrid2->toolTip().isEmpty());
        QCOMPARE(description, Form1->StringGrid2->toolTip() + '\n' + texts::kDescribeX);
    }

    // Enter in the order box applies the order as "Размерность" does, refusals included.
    void appliesTheOrderOnEnter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("errors");
        QTest::newRow("5") << "5" << 5 << 0;
        QTest::newRow("12") << "12" << 12 << 0;
        QTest::newRow("not a number") << "x5" << 3 << 1;
        QTest::newRow("too large") << QString::number(kMaxDimension + 1) << 3 << 1;
    }
    void appliesTheOrderOnEnter() {
        QFETCH(QString, typed);
        QFETCH(int, order);
        QFETCH(int, errors);
        testsupport::RecordedBoxes boxes;
        QApplication::setActiveWindow(Form1);
        Form1->Edit1->setFocus();
        Form1->Edit1->selectAll();
        QTest::keyClicks(Form1->Edit1, typed);
        QTest::keyClick(Form1->Edit1, Qt::Key_Return);
        QCOMPARE(shapeOf(Form1), (Shape{order, order, order, 1, order, 1, order}));
        QCOMPARE(boxes.Errors().size(), errors);
        QCOMPARE(QApplication::focusWidget(), Form1->Edit1);
    }

    // A wheel, a scroll bar or the keyboard in any of A, X and B brings the others to the same
    // place, row beside row, down to A's last row; A's horizontal scrolling stays its own.
    void scrollsTheGridsTogether_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("how");
        for (const char* grid : {"StringGrid1", "StringGrid2", "StringGrid3"})
            for (const char* how : {"wheel", "scroll bar", "keyboard", "to the end"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(grid, how)))
                    << QString(grid) << QString(how);
    }
    void scrollsTheGridsTogether() {
        QFETCH(QString, grid);
        QFETCH(QString, how);
        testsupport::SetOrder("40");
        QCoreApplication::processEvents(); // the grids lay themselves out
        auto* g = Form1->findChild<TStringGrid*>(grid);
        QVERIFY(g);
        TStringGrid* a = Form1->StringGrid1;
        const QList<TStringGrid*> grids = {a, Form1->StringGrid2, Form1->StringGrid3};
        // A shows less of its rows than X and B: its horizontal scroll bar takes the room.
        QVERIFY(a->horizontalScrollBar()->isVisible());
        const int aColumn = 6;
        g->setCurrentIndex(at(g, g == a ? aColumn : 0, 0));
        a->horizontalScrollBar()->setValue(5);
        if (how == "wheel") {
            const QPoint inside = g->viewport()->rect().center();
            QWheelEvent wheel(inside, g->viewport()->mapToGlobal(inside), {}, QPoint(0, -2 * 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(g->viewport(), &wheel);
        } else if (how == "scroll bar") {
            g->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        } else if (how == "keyboard") {
            g->setFocus();
            for (int i = 0; i < 20; ++i)
                QTest::keyClick(g, Qt::Key_Down);
        } else {
            g->setFocus();
            QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        }
        const int first = g->rowAt(0);
        QVERIFY2(first > 0, qPrintable(QString::number(first)));
        for (TStringGrid* other : grids) {
            QCOMPARE(other->rowAt(0), first);
            QCOMPARE(other->rowViewportPosition(first), g->rowViewportPosition(first));
        }
        if (how == "to the end") QCOMPARE(a->rowAt(a->viewport()->height() - 1), 39);
        // A's keys take A's current cell along; nothing else moves A sideways.
        if (g != a) QCOMPARE(a->horizontalScrollBar()->value(), 5);
        // And back up by a grid that did not lead.
        TStringGrid* other = grids[(grids.indexOf(g) + 1) % 3];
        other->verticalScrollBar()->setValue(a->rowHeight(0)); // one row down
        for (TStringGrid* each : grids)
            QCOMPARE(each->rowAt(0), 1);
    }

    void movesOnlyByALeftDragOnTheBackground_data() {
        QTest::addColumn<QString>("pressed"); // the widget under the press; empty: the form
        QTest::addColumn<QPoint>("where");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left on the background")
            << "" << QPoint(200, 50) << int(Qt::LeftButton) << true;
        QTest::newRow("left below the grids")
            << "" << QPoint(100, 292) << int(Qt::LeftButton) << true;
        QTest::newRow("right on the background")
            << "" << QPoint(200, 50) << int(Qt::RightButton) << false;
        QTest::newRow("middle on the background")
            << "" << QPoint(200, 50) << int(Qt::MiddleButton) << false;
        QTest::newRow("left on a label")
            << "Label1" << QPoint(30, 9) << int(Qt::LeftButton) << false;
        QTest::newRow("left on the star")
            << "Label4" << QPoint(6, 18) << int(Qt::LeftButton) << false;
        QTest::newRow("left on a button")
            << "Button1" << QPoint(10, 10) << int(Qt::LeftButton) << false;
        QTest::newRow("left on A beyond its cells")
            << "StringGrid1" << QPoint(200, 180) << int(Qt::LeftButton) << false;
    }
    void movesOnlyByALeftDragOnTheBackground() {
        QFETCH(QString, pressed);
        QFETCH(QPoint, where);
        QFETCH(int, button);
        QFETCH(bool, moves);
        const auto b = Qt::MouseButton(button);
        QWidget* target = pressed.isEmpty() ? Form1 : Form1->findChild<QWidget*>(pressed);
        if (auto* grid = qobject_cast<TStringGrid*>(target)) target = grid->viewport();
        QVERIFY(target);
        // The press must land where the row says, not on some other control.
        QCOMPARE(Form1->childAt(target->mapTo(Form1, where)), pressed.isEmpty() ? nullptr : target);

        const QPoint start = Form1->pos();
        const QPoint pressGlobal = target->mapToGlobal(where);
        QTest::mousePress(target, b, {}, where);
        const QPoint drag(37, -21);
        QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(pressGlobal + drag),
                         pressGlobal + drag, Qt::NoButton, b, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QTest::mouseRelease(target, b, {}, target->mapFromGlobal(pressGlobal + drag));
        QCOMPARE(Form1->pos(), moves ? start + drag : start);

        // After the release the window stays where it was left.
        const QPoint left = Form1->pos();
        QMouseEvent after(QEvent::MouseMove, QPointF(5, 5), Form1->mapToGlobal(QPoint(5, 5)),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Form1, &after);
        QCOMPARE(Form1->pos(), left);
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<WindowTests>(argc, argv);
}

#include "ui_tests.moc"
