// The answer window: its model under Qt's model tester, its cost at order 5000, and the window
// beside the real main window: opened from X in each of its three ways, refreshed by a solve,
// stale from an edit, read and copied by the keyboard.
#include "AnswerFormats.h"
#include "AnswerModel.h"
#include "AnswerWindow.h"
#include "ExactAnswer.h"
#include "Unit1.h"
#include "answer_fixtures.h"
#include "application_tests.h"
#include "recorded_boxes.h"
#include "test_support.h"
#include "text/Texts.h"
#include "window_driver.h"

#include <QAbstractItemModelTester>
#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <malloc.h>

#include <cmath>
#include <memory>

namespace {

using Format = AnswerWindow::Format;

std::shared_ptr<const solver::Answer> shared(solver::Answer a) {
    return std::make_shared<const solver::Answer>(std::move(a));
}

// An answer of order n whose every unknown has each field, the exact one long.
solver::Answer large(int n) {
    solver::Answer a;
    a.order = n;
    a.written = true;
    a.exact = solver::ExactKind::Unique;
    a.unknowns.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        solver::AnswerUnknown& u = a.unknowns[std::size_t(i)];
        u.elimination = QString::number(i) + QStringLiteral(",12345678901234");
        u.exact = QString(60, QChar('7')) + QStringLiteral("/") + QString::number(i + 1);
        u.rounded = u.elimination;
        u.correctDigits = 15;
    }
    a.checkLine = QStringLiteral("Проверка");
    return a;
}

int columnOf(const AnswerModel& m, answer::Column c) {
    for (std::size_t i = 0; i < m.Columns().size(); ++i)
        if (m.Columns()[i] == c) return int(i);
    return -1;
}

QStringList column(const AnswerModel& m, answer::Column c) {
    QStringList texts;
    const int col = columnOf(m, c);
    for (int r = 0; r < m.rowCount(); ++r)
        texts << m.index(r, col).data(AnswerModel::FullTextRole).toString();
    return texts;
}

QStringList xTexts() {
    QStringList texts;
    for (int r = 0; r < Form1->StringGrid2->RowCount(); ++r)
        texts << Form1->StringGrid2->Cells(0, r);
    return texts;
}

QString description(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
}

// WCAG's contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void solveTextbookSystem() {
    testsupport::PasteInto(Form1->StringGrid1, "2 1 -1 8\n-3 -1 2 -11\n-2 1 2 -3\n");
    testsupport::Solve();
}

// Counts what a view asks of the model it shows.
class CountingProxy : public QIdentityProxyModel {
public:
    mutable long calls = 0;
    QVariant data(const QModelIndex& index, int role) const override {
        ++calls;
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

class AnswerModelTests : public QObject {
    Q_OBJECT

private slots:
    void passesTheModelTesterThroughEveryChange() {
        AnswerModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetAnswer(shared(testsupport::uniqueWithFractions()));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 5);
        model.SetStale(true);
        model.SetAnswer(shared(testsupport::generalSolution()));
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(),
                 answer::ColumnTitle(answer::Column::General));
        model.SetAnswer(nullptr);
        QCOMPARE(model.rowCount(), 0);
        model.SetStale(true);
        QVERIFY(!model.Stale());
        model.SetAnswer(shared(large(50)));
        model.SetStale(true);
        model.SetStale(false);
    }

    // A replacement is one reset and no dataChanged; stale is one dataChanged over exactly
    // every cell, of the colour alone, and only when the state changes.
    void signalsExactlyWhatChanged() {
        AnswerModel model;
        model.SetAnswer(shared(testsupport::uniqueWithFractions()));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy aboutToReset(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.SetStale(true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), model.index(0, 0));
        QCOMPARE(changed[0][1].toModelIndex(), model.index(2, 4));
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>{Qt::ForegroundRole});
        QVERIFY(model.index(1, 2).data(Qt::ForegroundRole).value<QColor>().isValid());
        model.SetStale(true);
        QCOMPARE(changed.size(), 1);

        model.SetAnswer(shared(testsupport::generalSolution()));
        QCOMPARE(aboutToReset.size(), 1);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(changed.size(), 1);
        // A new answer is current.
        QVERIFY(!model.Stale());
        QVERIFY(!model.index(0, 1).data(Qt::ForegroundRole).isValid());
        model.SetStale(false);
        QCOMPARE(changed.size(), 1);
    }

    // A long fraction does not widen the table: the cell shows its ends, the whole is there for
    // the detail pane and for copying.
    void shortensLongCellsOnly() {
        AnswerModel model;
        auto a = large(3);
        a.unknowns[1].exact = QString(300, QChar('1')) + QStringLiteral("/") + QString(299, '3');
        model.SetAnswer(shared(a));
        const QModelIndex exact = model.index(1, columnOf(model, answer::Column::Exact));
        const QString shown = exact.data().toString();
        QVERIFY(shown.size() <= AnswerModel::kShownChars);
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(shown.startsWith(QStringLiteral("111")) && shown.endsWith(QStringLiteral("333")));
        QCOMPARE(exact.data(AnswerModel::FullTextRole).toString(), a.unknowns[1].exact);
        QCOMPARE(exact.data(Qt::AccessibleTextRole).toString(), shown);
        const QModelIndex short_ = model.index(1, columnOf(model, answer::Column::Elimination));
        QCOMPARE(short_.data().toString(), a.unknowns[1].elimination);
    }

    // Order 5000: the model keeps the record and nothing per row.
    void costsNoMoreThanItsRecordAtOrder5000() {
#if defined(ADDRESS_SANITIZED) || defined(THREAD_SANITIZED)
        QSKIP("The sanitizer's allocator keeps no malloc statistics.");
#endif
        const auto record = shared(large(5000));
        AnswerModel model;
        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        model.SetAnswer(record);
        const std::size_t used = mallinfo2().uordblks - before;
        QVERIFY2(used < 4096, qPrintable(QStringLiteral("%1 bytes").arg(used)));
        QCOMPARE(model.Answer().get(), record.get());
        QCOMPARE(model.rowCount(), 5000);
        QCOMPARE(model.index(4999, 1).data().toString(), record->unknowns[4999].elimination);
    }

    // At order 5000 the view asks only for the rows it shows, however far it scrolls: rows of
    // one height that nothing measures, columns that no content sizes.
    void drawsOnlyTheRowsInViewAtOrder5000() {
        AnswerWindow window;
        window.SetAnswer(shared(large(5000)));
        CountingProxy proxy;
        proxy.setSourceModel(&window.Model());
        window.Table()->setModel(&proxy);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableView* table = window.Table();
        for (int step = 0; step < 3; ++step) {
            proxy.calls = 0;
            if (step == 0) table->scrollToBottom();
            if (step == 1) table->scrollTo(proxy.index(2500, 0));
            if (step == 2) table->scrollToTop();
            table->viewport()->grab();
            const int shown = table->viewport()->height() / table->rowHeight(0) + 2;
            QVERIFY2(
                proxy.calls > 0 && proxy.calls < 40L * shown * proxy.columnCount(),
                qPrintable(
                    QStringLiteral("%1 calls for %2 rows in view").arg(proxy.calls).arg(shown)));
        }
        QCOMPARE(table->rowAt(0), 0);
        QCOMPARE(table->rowHeight(0), table->rowHeight(4999));
    }
};

class AnswerViewTests : public QObject {
    Q_OBJECT

private slots:
    void init() { testsupport::OpenMainWindow(); }
    void cleanup() {
        testsupport::CloseMainWindow();
        QGuiApplication::clipboard()->clear();
    }

    // Through the window as a user goes: the textbook system's answer window says -1 exactly,
    // and the row check's refusal of a non-singular system gives way to its second button.
    void theWindowGivesTheExactAnswer() {
        testsupport::RecordedBoxes boxes;
        solveTextbookSystem();
        Form1->ShowAnswerWindow(2);
        AnswerWindow* w = Form1->AnswerView();
        QCOMPARE(column(w->Model(), answer::Column::Exact), (QStringList{"2", "3", "-1"}));
        QVERIFY(w->Head()->toPlainText().contains(texts::kExactUnique.arg(3)));
        QVERIFY(w->ExactButton()->isHidden());

        testsupport::SetOrder(2);
        testsupport::PasteInto(Form1->StringGrid1, "2 3 1\n1 2 1\n");
        boxes.chooseAction = true;
        testsupport::Solve();
        QCOMPARE(boxes.Texts(), QStringList{texts::kLinearDependence});
        QVERIFY(boxes.details[0].contains(texts::kRefusedButNonSingular.arg(2)));
        QCOMPARE(xTexts(), (QStringList{"-1", "1"}));
        QCOMPARE(column(w->Model(), answer::Column::Exact), (QStringList{"-1", "1"}));
    }

    // A last pivot of 0 leaves X as it was and says so in the error box; the answer window
    // still shows the steps that led there and what the exact answer says of the system.
    void anAnswerThatIsNotFiniteStillShowsItsStepsAndTheTruth() {
        testsupport::RecordedBoxes boxes;
        testsupport::SetOrder(2);
        testsupport::PasteInto(Form1->StringGrid1, "1 2 1\n2 4 2\n");
        testsupport::Solve();
        QCOMPARE(boxes.Errors().size(), 1);
        QVERIFY(boxes.Errors()[0].startsWith(texts::kLastPivotZeroAtStep.arg(2)));
        const std::shared_ptr<const solver::Answer>& found = Form1->LastAnswer();
        QVERIFY(found);
        QVERIFY(!found->written);
        QCOMPARE(found->exact, solver::ExactKind::Infinite);
        QVERIFY(found->steps);
        QVERIFY(!Form1->AnswerStale());
        Form1->ShowAnswerWindow(0);
        QVERIFY(!Form1->AnswerView()->StepSections().empty());
    }

    // Beyond the order solved by itself, the window's button brings the exact answer.
    void theButtonBringsTheExactAnswerOnRequest() {
        testsupport::RecordedBoxes boxes;
        const int n = solver::kExactOrder + 1;
        testsupport::SetOrder(n);
        QString block;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                block += (c == r             ? QString::number(2 + r % 3)
                          : c == (r + 1) % n ? "0,5"
                                             : "0") +
                         QStringLiteral("\t");
            block += QString::number(r + 1) + QStringLiteral("\n");
        }
        testsupport::PasteInto(Form1->StringGrid1, block);
        testsupport::Solve();
        QVERIFY(boxes.Empty());
        Form1->ShowAnswerWindow(0);
        AnswerWindow* w = Form1->AnswerView();
        QVERIFY(!w->ExactButton()->isHidden());
        QVERIFY(w->Head()->toPlainText().contains(texts::kExactNotComputed.arg(n - 1)));
        w->ExactButton()->click();
        QCOMPARE(Form1->LastAnswer()->exact, solver::ExactKind::Unique);
        QVERIFY(w->ExactButton()->isHidden());
        QVERIFY(!column(w->Model(), answer::Column::Exact).value(0).isEmpty());
    }

    void opensFromX_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("double-click") << "double-click";
        QTest::newRow("the shortcut that X's description names") << "shortcut";
        QTest::newRow("X's context menu") << "menu";
        QTest::newRow("X's context menu by its key") << "menu key";
    }

    // Each way opens one non-modal window on the solve's answer, at the unknown it started
    // from; the main window stays usable beside it.
    void opensFromX() {
        QFETCH(QString, way);
        testsupport::RecordedBoxes boxes;
        solveTextbookSystem();
        QVERIFY(boxes.Empty());
        QVERIFY(!Form1->AnswerView());
        TStringGrid* x = Form1->StringGrid2;
        const QPoint cell = x->visualRect(x->model()->index(2, 0)).center();
        if (way == "double-click") {
            // As a display server delivers it: a click, then the second press as a double-click.
            QTest::mouseClick(x->viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseDClick(x->viewport(), Qt::LeftButton, {}, cell);
        } else if (way == "shortcut") {
            const QRegularExpressionMatch named =
                QRegularExpression(QStringLiteral("Подробный ответ: ([^ ]+)"))
                    .match(description(x));
            QVERIFY2(named.hasMatch(), qPrintable(description(x)));
            const QKeySequence keys = QKeySequence::fromString(named.captured(1));
            QCOMPARE(keys.count(), 1);
            QApplication::setActiveWindow(Form1);
            x->setFocus();
            QVERIFY(x->hasFocus());
            x->setCurrentIndex(x->model()->index(2, 0));
            QTest::keyClick(x, keys[0].key(), keys[0].keyboardModifiers());
        } else {
            x->setCurrentIndex(x->model()->index(2, 0));
            if (way == "menu") {
                QContextMenuEvent event(QContextMenuEvent::Mouse, cell,
                                        x->viewport()->mapToGlobal(cell));
                QCoreApplication::sendEvent(x->viewport(), &event);
            } else {
                QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4),
                                        x->mapToGlobal(QPoint(4, 4)));
                QCoreApplication::sendEvent(x, &event);
            }
            QMenu* menu = Form1->XMenu();
            QTRY_VERIFY(menu->isVisible());
            QAction* show = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == texts::kShowAnswer) show = a;
            QVERIFY(show);
            menu->setActiveAction(show);
            QTest::keyClick(menu, Qt::Key_Return);
        }
        AnswerWindow* w = Form1->AnswerView();
        QVERIFY(w);
        QTRY_VERIFY(w->isVisible());
        QVERIFY(w->isWindow() && !w->isModal());
        QCOMPARE(w->windowTitle(), texts::kAnswerTitle);
        QCOMPARE(w->Table()->currentIndex().row(), 2);
        QCOMPARE(column(w->Model(), answer::Column::Elimination), xTexts());
        QVERIFY(w->Head()->toPlainText().contains(x->toolTip().section('\n', -1)));
        // The detail pane shows the unknown it was opened at.
        QVERIFY(w->Detail()->toPlainText().startsWith(QStringLiteral("x3\n")));
        QVERIFY(w->Detail()->toPlainText().contains(xTexts()[2]));
        // The main window still takes input, and opening again makes no second window.
        testsupport::TypeIntoCell(Form1->StringGrid3, 0, 0, "9");
        QCOMPARE(Form1->StringGrid3->Cells(0, 0), QStringLiteral("9"));
        Form1->ShowAnswerWindow(0);
        QCOMPARE(Form1->AnswerView(), w);
        QCOMPARE(Form1->findChildren<AnswerWindow*>().size(), 1);
        QVERIFY(boxes.Empty());
    }

    // The window follows the main window's solves while it is open, and keeps the reader's
    // place; before any solve it says there is no answer.
    void refreshesOnANewSolve() {
        testsupport::RecordedBoxes boxes;
        Form1->ShowAnswerWindow();
        AnswerWindow* w = Form1->AnswerView();
        QCOMPARE(w->Head()->toPlainText(), texts::kAnswerNone);
        QCOMPARE(w->Model().rowCount(), 0);

        solveTextbookSystem();
        QCOMPARE(column(w->Model(), answer::Column::Elimination), xTexts());
        w->ShowUnknown(1);
        testsupport::SetOrder(2);
        testsupport::PasteInto(Form1->StringGrid1, "2 0 2\n0 4 8\n");
        testsupport::Solve();
        QCOMPARE(Form1->AnswerView(), w);
        QCOMPARE(column(w->Model(), answer::Column::Elimination), QStringList({"1", "2"}));
        QVERIFY(!w->Stale());
        QVERIFY(
            w->Head()->toPlainText().contains(Form1->StringGrid2->toolTip().section('\n', 0, 0)));
        QCOMPARE(w->Table()->currentIndex().row(), 1);
        QVERIFY(w->Detail()->toPlainText().startsWith(QStringLiteral("x2\n")));
        QVERIFY(boxes.Empty());
    }

    void isStaleFromAnEditUntilTheNextSolve_data() {
        QTest::addColumn<QString>("edit");
        QTest::newRow("an edit of A") << "A";
        QTest::newRow("an edit of B") << "B";
        QTest::newRow("a paste into A") << "paste";
        QTest::newRow("a new order") << "order";
        QTest::newRow("an undo") << "undo";
    }

    // Whenever X is marked as the answer of the previous system, so is the window, with a line
    // that says so in words and reads against its background; the next solve ends both.
    void isStaleFromAnEditUntilTheNextSolve() {
        QFETCH(QString, edit);
        testsupport::RecordedBoxes boxes;
        solveTextbookSystem();
        // Something to undo that leaves a system to solve.
        if (edit == "undo") {
            testsupport::TypeIntoCell(Form1->StringGrid1, 2, 2, "5");
            testsupport::Solve();
        }
        Form1->ShowAnswerWindow();
        AnswerWindow* w = Form1->AnswerView();
        QVERIFY(!w->Stale());
        QVERIFY(!w->StaleLine()->isVisibleTo(w));
        // The same order again changes no system.
        testsupport::SetOrder(3);
        QVERIFY(!w->Stale());

        if (edit == "A") testsupport::TypeIntoCell(Form1->StringGrid1, 2, 2, "5");
        if (edit == "B") testsupport::TypeIntoCell(Form1->StringGrid3, 0, 1, "-12");
        if (edit == "paste") testsupport::PasteInto(Form1->StringGrid1, "7", 1, 1);
        if (edit == "order") testsupport::SetOrder(4);
        if (edit == "undo") QTest::keyClick(Form1->StringGrid1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(w->Stale(), Form1->StringGrid2->Stale());
        QVERIFY(w->Stale());
        QVERIFY(w->StaleLine()->isVisibleTo(w));
        QVERIFY(w->StaleLine()->text().contains(texts::kAnswerStale));
        const QPalette p = w->StaleLine()->palette();
        QVERIFY(contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)) >= 4.5);
        QVERIFY(description(w->Table()).startsWith(texts::kAnswerStale));
        const QColor grey = w->Model().index(0, 1).data(Qt::ForegroundRole).value<QColor>();
        QVERIFY(grey.isValid() && contrast(grey, Qt::white) >= 4.5);
        // The texts stay those of the answer.
        QCOMPARE(column(w->Model(), answer::Column::Elimination).front(), xTexts().front());

        // A window first opened now opens stale.
        w->close();
        delete w;
        QVERIFY(!Form1->AnswerView());
        Form1->ShowAnswerWindow();
        w = Form1->AnswerView();
        QVERIFY(w->Stale());

        if (edit == "order") testsupport::SetOrder(3);
        testsupport::Solve();
        QVERIFY(!w->Stale());
        QVERIFY(!w->StaleLine()->isVisibleTo(w));
        QVERIFY(boxes.Empty());
        QVERIFY(!w->Model().index(0, 1).data(Qt::ForegroundRole).isValid());
        QCOMPARE(description(w->Table()), texts::kAnswerTableDescription);
    }

    // Tab reaches every control of the window in turn, each with a Russian name, and Escape
    // closes it.
    void isReachableByTheKeyboard() {
        solveTextbookSystem();
        Form1->ShowAnswerWindow(0);
        AnswerWindow* w = Form1->AnswerView();
        QApplication::setActiveWindow(w);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->Table()));
        QList<QWidget*> reached;
        for (int i = 0; i < 20; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus && focus->window() == w);
            if (reached.contains(focus)) break;
            reached << focus;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        const QList<QWidget*> wanted = {w->Head(),
                                        w->Table(),
                                        w->Detail(),
                                        w->CopyButton(Format::Text),
                                        w->CopyButton(Format::Html),
                                        w->CopyButton(Format::Latex)};
        for (QWidget* control : wanted)
            QVERIFY2(reached.contains(control), qPrintable(control->accessibleName()));
        const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
        for (QWidget* control : reached) {
            QString name = QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
            QVERIFY2(name.contains(cyrillic) || control == w->Pages()->tabBar(),
                     qPrintable(control->metaObject()->className() + (": " + name)));
        }
        // The arrows move through the unknowns, and the detail pane follows.
        w->Table()->setFocus();
        QTest::keyClick(w->Table(), Qt::Key_Down);
        QCOMPARE(w->Table()->currentIndex().row(), 1);
        QVERIFY(w->Detail()->toPlainText().startsWith(QStringLiteral("x2\n")));
        // The head is read and selected by the keys: its first line, copied as it reads.
        w->Head()->setFocus();
        QTest::keyClick(w->Head(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(w->Head(), Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(w->Head(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 w->Head()->toPlainText().section('\n', 0, 0));
        QVERIFY(!QGuiApplication::clipboard()->text().isEmpty());
        QCOMPARE(description(w->Head()), texts::kAnswerTextDescription);
        QTest::keyClick(w->Table(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    // The buttons copy the whole answer; Ctrl+C and the menu the selected rows, in the forms
    // of AnswerFormats, whose texts their own tests fix.
    void copiesByButtonsMenuAndCtrlC() {
        AnswerWindow w;
        const auto a = shared(testsupport::uniqueWithFractions());
        w.SetAnswer(a);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QClipboard* clipboard = QGuiApplication::clipboard();
        const std::vector<int> all = answer::AllRows(*a);

        QTest::mouseClick(w.CopyButton(Format::Latex), Qt::LeftButton);
        QCOMPARE(clipboard->text(), answer::Latex(*a, all, true));
        QTest::mouseClick(w.CopyButton(Format::Html), Qt::LeftButton);
        QCOMPARE(clipboard->mimeData()->html(), answer::HtmlTable(*a, all, true));
        QCOMPARE(clipboard->text(), answer::PlainText(*a, all, true));
        QTest::mouseClick(w.CopyButton(Format::Text), Qt::LeftButton);
        QCOMPARE(clipboard->text(), answer::PlainText(*a, all, true));
        QVERIFY(!clipboard->mimeData()->hasHtml());

        // Rows 3 and 1, selected in that order, copy as rows 1 and 3.
        QTableView* table = w.Table();
        table->setFocus();
        w.ShowUnknown(2);
        table->selectionModel()->select(w.Model().index(0, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(w.SelectedRows(), (std::vector<int>{0, 2}));
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), answer::PlainText(*a, {0, 2}, false));
        QCOMPARE(clipboard->mimeData()->html(), answer::HtmlTable(*a, {0, 2}, false));

        // The context menu by its key, on the current row.
        QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(),
                                table->mapToGlobal(QPoint()));
        QCoreApplication::sendEvent(table, &byKey);
        QTRY_VERIFY(w.TableMenu()->isVisible());
        QAction* latex = nullptr;
        for (QAction* action : w.TableMenu()->actions())
            if (action->text() == texts::kCopySelectedLatex) latex = action;
        QVERIFY(latex && latex->isEnabled());
        w.TableMenu()->setActiveAction(latex);
        QTest::keyClick(w.TableMenu(), Qt::Key_Return);
        QCOMPARE(clipboard->text(), answer::Latex(*a, {0, 2}, false));

        // Nothing selected: the current row.
        table->clearSelection();
        w.CopySelection(Format::Text);
        QCOMPARE(clipboard->text(), answer::PlainText(*a, {table->currentIndex().row()}, false));
    }

    // The selected unknown whole below the table, a long fraction wrapped rather than cut; an
    // answer with the elimination's values alone shows just those.
    void showsTheSelectedUnknownWhole() {
        AnswerWindow w;
        auto a = testsupport::uniqueWithFractions();
        const QString fraction = QString(700, QChar('4')) + QStringLiteral("/") + QString(699, '9');
        a.unknowns[1].exact = fraction;
        w.SetAnswer(shared(a));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.ShowUnknown(1);
        const QString detail = w.Detail()->toPlainText();
        QVERIFY(detail.startsWith(QStringLiteral("x2\n")));
        QVERIFY(detail.contains(answer::ColumnTitle(answer::Column::Exact) + ": " + fraction));
        QVERIFY(detail.contains(QStringLiteral("≥ 9")) == false);
        QCOMPARE(w.Detail()->wordWrapMode(), QTextOption::WrapAnywhere);
        // Wrapped: more lines on the screen than in the text.
        QCOMPARE(w.Detail()->document()->blockCount(), int(detail.count('\n')) + 1);
        QVERIFY(w.Detail()->document()->lineCount() > w.Detail()->document()->blockCount());
        QVERIFY(w.Detail()->document()->documentLayout()->documentSize().width() <=
                w.Detail()->viewport()->width() + 1);
        // The table keeps its width.
        QVERIFY(w.Table()->horizontalHeader()->length() <= w.Table()->viewport()->width() + 1);

        solver::Answer plain;
        plain.order = 2;
        plain.written = true;
        plain.unknowns.resize(2);
        plain.unknowns[0].elimination = "1";
        plain.unknowns[1].elimination = "-0,5";
        plain.checkLine = "Проверка: наибольшая |A·X − B| = 0";
        w.SetAnswer(shared(plain));
        QCOMPARE(w.Model().columnCount(), 2);
        QCOMPARE(w.Head()->toPlainText(), plain.checkLine);
        QCOMPARE(w.Table()->currentIndex().row(), 1);
        QCOMPARE(w.Detail()->toPlainText(),
                 "x2\n" + answer::ColumnTitle(answer::Column::Elimination) + ": -0,5");

        // Infinitely many solutions: the general form, and the head with the dependence.
        const solver::Answer general = testsupport::generalSolution();
        w.SetAnswer(shared(general));
        QCOMPARE(w.Model().Columns(),
                 (std::vector<answer::Column>{answer::Column::Number, answer::Column::General}));
        QCOMPARE(w.Detail()->toPlainText(),
                 "x2\n" + answer::ColumnTitle(answer::Column::General) + ": 2/3 − 2·t1");
        QCOMPARE(w.Head()->toPlainText(), general.HeadLines().join('\n'));
        QVERIFY(w.Head()->toPlainText().contains(general.dependences.front()));
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<AnswerModelTests, AnswerViewTests>(argc, argv);
}

#include "answer_view_tests.moc"
