// The answer window's page of steps: what it shows after a solve in the real window and above
// the order it traces, how it is read by keys and by a screen reader, and what it copies.
#include "AnswerWindow.h"
#include "StepsFormats.h"
#include "Unit1.h"
#include "application_tests.h"
#include "recorded_boxes.h"
#include "test_support.h"
#include "text/Texts.h"
#include "window_driver.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace {

using Format = AnswerWindow::Format;

void solveTextbookSystem() {
    testsupport::PasteInto(Form1->StringGrid1, "2 1 -1 8\n-3 -1 2 -11\n-2 1 2 -3\n");
    testsupport::Solve();
}

// A record with the steps of the system given and nothing else.
std::shared_ptr<const solver::Answer> withSteps(std::size_t n, const std::vector<double>& a,
                                                const std::vector<double>& b) {
    auto record = std::make_shared<solver::Answer>();
    record->order = int(n);
    record->unknowns.resize(n);
    record->steps = std::make_shared<steps::Trace>(steps::TraceSolve(n, a.data(), b.data(), true));
    return record;
}

QStringList titles(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class StepsPageTests : public QObject {
    Q_OBJECT

private slots:
    void init() { testsupport::OpenMainWindow(); }
    void cleanup() { testsupport::CloseMainWindow(); }

    // The textbook system solved in the main window: the page has its five sections, in both
    // tracks, and the answer page is as it was.
    void showsTheRunOfTheLastSolve() {
        testsupport::RecordedBoxes boxes;
        Form1->ShowAnswerWindow();
        AnswerWindow* w = Form1->AnswerView();
        QCOMPARE(w->Pages()->count(), 2);
        QCOMPARE(w->Pages()->tabText(1), QStringLiteral("&Шаги"));
        QVERIFY(w->StepsNote()->text().contains(QStringLiteral("шагов нет")));

        solveTextbookSystem();
        QVERIFY(boxes.Empty());
        w->Pages()->setCurrentWidget(w->StepsPage());
        QVERIFY(w->StepsList()->isVisibleTo(w));
        QVERIFY(!w->StepsNote()->isVisibleTo(w));
        QCOMPARE(titles(w->StepsList()),
                 (QStringList{"Система [A | B]", "Проверка строк", "Шаг 1: столбец 1",
                              "Шаг 2: столбец 2", "Обратная подстановка"}));
        const QString page = w->StepsView()->toPlainText();
        QVERIFY(page.contains(QStringLiteral("Перестановка строк R1 ↔ R2.")));
        QVERIFY(page.contains(QStringLiteral("в дробях")));
        QVERIFY(page.contains(QStringLiteral("точно X = (2; 3; -1)")));
        QCOMPARE(w->Model().rowCount(), 3);
    }

    // Above the order traced the page says why, and the answer page shows the answer.
    void aboveTheLimitSaysWhyAndKeepsTheAnswer() {
        testsupport::RecordedBoxes boxes;
        const int n = int(steps::kMaxOrder) + 1;
        testsupport::SetOrder(n);
        QString block;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c <= n; ++c)
                block += QString::number(r == c ? 10 : (r * 7 + c * 3) % 5) +
                         (c < n ? QStringLiteral("\t") : QStringLiteral("\n"));
        }
        testsupport::PasteInto(Form1->StringGrid1, block);
        testsupport::Solve();
        QVERIFY(boxes.Empty());
        Form1->ShowAnswerWindow();
        AnswerWindow* w = Form1->AnswerView();
        w->Pages()->setCurrentWidget(w->StepsPage());
        QVERIFY(w->StepsNote()->isVisibleTo(w));
        QCOMPARE(w->StepsNote()->text(), stepsview::NoStepsText(n));
        QVERIFY(!w->StepsList()->isVisibleTo(w));
        QCOMPARE(w->StepsList()->count(), 0);
        QCOMPARE(w->Model().rowCount(), n);
    }

    // Keys alone: Tab reaches the list, the arrows go from step to step and the view follows;
    // each item reads as the whole step; Ctrl+C copies it.
    void readsAndCopiesByKeys() {
        AnswerWindow w;
        const auto record = withSteps(2, {0, 1, 1, 0}, {2, 3});
        w.SetAnswer(record);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Pages()->setCurrentWidget(w.StepsPage());
        QListWidget* list = w.StepsList();
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QCOMPARE(list->currentRow(), 0);
        const auto& sections = w.StepSections();
        for (int i = 0; i < list->count(); ++i) {
            QCOMPARE(list->item(i)->data(Qt::AccessibleTextRole).toString(),
                     stepsview::PlainText(sections, {i}));
            // The screen reader hears the step whole through the list's accessible children.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
            QVERIFY(iface);
            bool heard = false;
            for (int c = 0; c < iface->childCount(); ++c)
                heard = heard || iface->child(c)->text(QAccessible::Name) ==
                                     stepsview::PlainText(sections, {i});
            QVERIFY2(heard, qPrintable(list->item(i)->text()));
        }
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentRow(), 2);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QClipboard* clipboard = QGuiApplication::clipboard();
        QCOMPARE(clipboard->text(), stepsview::PlainText(sections, {2}));
        QVERIFY(clipboard->text().contains(QStringLiteral("Перестановка строк R1 ↔ R2.")));
        QCOMPARE(clipboard->mimeData()->html(), stepsview::Html(sections, {2}));
        // Tab leaves the list for the view, which scrolls and selects by keys.
        QTest::keyClick(list, Qt::Key_Tab);
        QTRY_VERIFY(w.StepsView()->hasFocus());
        QVERIFY(w.StepsView()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    }

    // The buttons copy the current step or all of them, as text, HTML (with its text) and
    // LaTeX; a new answer keeps the reader at the same step.
    void copiesByButtons() {
        AnswerWindow w;
        w.SetAnswer(withSteps(3, {2, 1, -1, -3, -1, 2, -2, 1, 2}, {8, -11, -3}));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Pages()->setCurrentWidget(w.StepsPage());
        const auto& sections = w.StepSections();
        const std::vector<int> all = stepsview::AllSections(sections);
        QClipboard* clipboard = QGuiApplication::clipboard();
        w.StepsList()->setCurrentRow(3);

        QTest::mouseClick(w.StepsCopyButton(Format::Latex, true), Qt::LeftButton);
        QCOMPARE(clipboard->text(), stepsview::Latex(sections, all));
        QTest::mouseClick(w.StepsCopyButton(Format::Html, true), Qt::LeftButton);
        QCOMPARE(clipboard->mimeData()->html(), stepsview::Html(sections, all));
        QCOMPARE(clipboard->text(), stepsview::PlainText(sections, all));
        QTest::mouseClick(w.StepsCopyButton(Format::Text, false), Qt::LeftButton);
        QCOMPARE(clipboard->text(), stepsview::PlainText(sections, {3}));
        QVERIFY(!clipboard->mimeData()->hasHtml());
        QTest::mouseClick(w.StepsCopyButton(Format::Latex, false), Qt::LeftButton);
        QCOMPARE(clipboard->text(), stepsview::Latex(sections, {3}));
        QVERIFY(clipboard->text().startsWith(QStringLiteral("\\paragraph{Шаг 2: столбец 2}")));

        // An edit of the system marks the steps as those of the previous one, as the answer.
        const auto staleLine = [&] {
            for (QLabel* label : w.StepsPage()->findChildren<QLabel*>())
                if (label->text().contains(texts::kAnswerStale)) return label;
            return static_cast<QLabel*>(nullptr);
        };
        QVERIFY(staleLine() && !staleLine()->isVisibleTo(&w));
        w.SetStale(true);
        QVERIFY(staleLine()->isVisibleTo(&w));

        w.SetAnswer(withSteps(3, {2, 1, -1, -3, -1, 2, -2, 1, 3}, {8, -11, -3}));
        QVERIFY(!staleLine()->isVisibleTo(&w));
        QCOMPARE(w.StepsList()->currentRow(), 3);
        w.SetAnswer(nullptr);
        QCOMPARE(w.StepsList()->count(), 0);
        QVERIFY(!w.StepsCopyButton(Format::Text, true)->isVisibleTo(&w));
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<StepsPageTests>(argc, argv);
}

#include "steps_page_tests.moc"
