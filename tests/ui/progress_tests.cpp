// The progress window of long work, with input as a display server delivers it: to the window
// object first, then to the widget under it. While work runs the progress window alone takes
// input, and no control of the main window runs a command by any way, a screen reader's
// actions and edits included.
#include "Unit1.h"
#include "application_tests.h"
#include "recorded_boxes.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"
#include "window_driver.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace {

using Input = std::function<void(QProgressDialog*)>;
using ReaderEdit = std::function<void(QAccessibleInterface*)>;

QProgressDialog* shownProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

QPushButton* cancelButton(QProgressDialog* d) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == texts::kCancel) return b;
    return nullptr;
}

// A press and release where the button is, addressed to the window that holds it.
void clickThroughWindow(QWidget* w, const QPoint& where) {
    QWindow* window = w->window()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, {}, w->mapTo(w->window(), where));
}

// Work that lasts until it is cancelled, then takes a while to wind down, as a solve does; it
// gives up after a while so that a broken test ends.
struct CancellableWork {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> windingDown{false};

    bool Run() {
        return platform::RunWithProgress(
            [this] {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!cancelled && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                windingDown = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            },
            [] {
                return platform::ProgressState{texts::kPhaseEliminating, 40};
            },
            [this] { cancelled = true; });
    }
};

// Every action that a screen reader can ask of the window's controls, asked. A disabled
// control lists none, so the standard ones are asked by name. Returns the controls asked.
int takeEveryAction(QWidget* root) {
    const QStringList standard = {
        QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction(),
        QAccessibleActionInterface::setFocusAction(), QAccessibleActionInterface::showMenuAction()};
    int asked = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!iface || !iface->actionInterface()) continue;
        for (const QString& action : iface->actionInterface()->actionNames() + standard)
            iface->actionInterface()->doAction(action);
        ++asked;
    }
    return asked;
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// The controls that take input: the buttons, the order box and the grids.
QList<QWidget*> controls() {
    return {Form1->Edit1,       Form1->Button1,     Form1->Button2,    Form1->Button3,
            Form1->StringGrid1, Form1->StringGrid2, Form1->StringGrid3};
}

// A system of order n with a strong diagonal, typed straight into the cells.
void fillSystem(int n) {
    testsupport::SetOrder(n);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> digit(-9, 9);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            Form1->StringGrid1->SetCells(c, r, QString::number(r == c ? 10 * n : digit(rng)));
        Form1->StringGrid3->SetCells(0, r, QString::number(digit(rng)));
        Form1->StringGrid2->SetCells(0, r, QStringLiteral("old"));
    }
}

QStringList column(TStringGrid* g) {
    QStringList texts;
    for (int r = 0; r < g->RowCount(); ++r)
        texts << g->Cells(0, r);
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(ReaderEdit)

class ProgressWindowTests : public QObject {
    Q_OBJECT

private slots:
    void init() {
        testsupport::OpenMainWindow();
        QApplication::setActiveWindow(Form1);
    }
    void cleanup() { testsupport::CloseMainWindow(); }

    void cancelsByItsOwnInput_data() {
        QTest::addColumn<Input>("input");
        QTest::newRow("a click on Cancel") << Input([](QProgressDialog* d) {
            QPushButton* b = cancelButton(d);
            QVERIFY(b);
            clickThroughWindow(b, b->rect().center());
        });
        QTest::newRow("Escape") << Input(
            [](QProgressDialog* d) { QTest::keyClick(d->windowHandle(), Qt::Key_Escape); });
        QTest::newRow("Space on Cancel") << Input([](QProgressDialog* d) {
            QCOMPARE(d->focusWidget(), cancelButton(d));
            QTest::keyClick(d->windowHandle(), Qt::Key_Space);
        });
        // What a window manager's close sends to the window.
        QTest::newRow("closing the window") << Input([](QProgressDialog* d) {
            QCloseEvent close;
            QApplication::sendEvent(d->windowHandle(), &close);
        });
    }
    void cancelsByItsOwnInput() {
        QFETCH(Input, input);
        CancellableWork work;
        QElapsedTimer sinceInput;
        QTimer poll;
        bool sent = false, saidCancelling = false, wentEarly = false;
        connect(&poll, &QTimer::timeout, this, [&] {
            QProgressDialog* d = shownProgressWindow();
            // Until the work has ended the window stays, and says that it is cancelling.
            if (sent && work.windingDown) {
                saidCancelling = saidCancelling || (d && d->labelText() == texts::kCancelling);
                wentEarly = wentEarly || !d;
            }
            // Input goes to the window once it has appeared and taken the focus.
            if (!d || !d->isActiveWindow() || sent) return;
            sent = true;
            QCOMPARE(d->labelText(), texts::kPhaseEliminating);
            sinceInput.start();
            input(d);
        });
        poll.start(10);
        const bool finished = work.Run();
        QVERIFY(sent);
        QVERIFY(!finished);
        QVERIFY(work.cancelled);
        QVERIFY(saidCancelling);
        QVERIFY(!wentEarly);
        // The work took the request at once, not at the end of its time.
        QVERIFY2(sinceInput.elapsed() < 5000, qPrintable(QString::number(sinceInput.elapsed())));
        QVERIFY(!shownProgressWindow());
    }

    // Before the progress window shows, and while it does, input meant for the main window
    // does nothing, whichever object it is addressed to. (Once the progress window is the
    // active window, keys go to it whatever window they name, as on a display.)
    void keepsTheMainWindowBlocked() {
        int clicks = 0, presses = 0;
        for (TButton* b : {Form1->Button1, Form1->Button2, Form1->Button3})
            connect(b, &QPushButton::clicked, this, [&] { ++clicks; });
        connect(Form1, &TForm::MouseDown, this, [&] { ++presses; });
        const QString order = Form1->Edit1->Text();

        const auto click = [] {
            for (TButton* b : {Form1->Button1, Form1->Button2, Form1->Button3}) {
                clickThroughWindow(b, b->rect().center());
                QTest::mouseClick(b, Qt::LeftButton);
            }
            clickThroughWindow(Form1, QPoint(200, 50)); // the background: a move
        };
        const auto type = [] {
            QTest::keyClick(Form1->windowHandle(), Qt::Key_Escape);
            QTest::keyClicks(Form1->Edit1, "77");
            QTest::keyClick(Form1->windowHandle(), Qt::Key_Return);
        };
        CancellableWork work;
        int before = 0, during = 0;
        QElapsedTimer clock;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            QProgressDialog* d = shownProgressWindow();
            if (!d) {
                click();
                // Sending input lets the loop run; keys stop well before the window shows.
                if (clock.elapsed() < 300) type();
                ++before;
            } else if (++during < 4) {
                click();
            } else {
                QTest::keyClick(d->windowHandle(), Qt::Key_Escape);
            }
        });
        poll.start(20);
        clock.start();
        QVERIFY(!work.Run());
        poll.stop();
        QVERIFY(before > 3);
        QVERIFY(during >= 4);
        QCOMPARE(clicks, 0);
        QCOMPARE(presses, 0);
        QCOMPARE(Form1->Edit1->Text(), order);
        // Once the work has ended, the same click goes through.
        clickThroughWindow(Form1->Button1, Form1->Button1->rect().center());
        QCOMPARE(clicks, 1);
    }

    // The controls that take input are off while work runs and on again after it, with the
    // focus where it was; the labels keep their looks.
    void disablesTheControlsWhileWorkRuns() {
        Form1->Button1->setFocus();
        Form1->StringGrid3->setEnabled(false); // off before: stays off
        QList<QWidget*> onDuringWork;
        bool labelsOn = true;
        std::atomic<int> steps{0};
        {
            testsupport::AnsweredProgress looking([&](const platform::ProgressState&) {
                for (QWidget* w : controls())
                    if (w->isEnabled()) onDuringWork << w;
                for (TLabel* l : {Form1->Label1, Form1->Label4})
                    labelsOn = labelsOn && l->isEnabled();
                return true;
            });
            QVERIFY(platform::RunWithProgress([&] { steps = 1; },
                                              [] { return platform::ProgressState{}; }, [] {}));
        }
        QCOMPARE(steps.load(), 1);
        QCOMPARE(onDuringWork, QList<QWidget*>());
        QVERIFY(labelsOn);
        for (QWidget* w : controls())
            QCOMPARE(w->isEnabled(), w != Form1->StringGrid3);
        QCOMPARE(QApplication::focusWidget(), Form1->Button1);

        // The same when the work fails.
        {
            testsupport::AnsweredProgress answered;
            QVERIFY_THROWS_EXCEPTION(
                EOutOfMemory,
                platform::RunWithProgress([] { throw EOutOfMemory(texts::kOutOfMemory); },
                                          [] { return platform::ProgressState{}; }, [] {}));
        }
        QVERIFY(Form1->Button2->isEnabled());
    }

    // Every button pressed through its accessibility action during a long solve, again and
    // again: the solve runs once, to its end, and nothing else happens.
    void refusesEveryCommandDuringASolve_data() {
        QTest::addColumn<bool>("window");
        QTest::newRow("answered") << false;
        QTest::newRow("progress window") << true;
    }
    void refusesEveryCommandDuringASolve() {
        QFETCH(bool, window);
        const int n = window ? 1500 : 600;
        fillSystem(n);
        Form1->Edit1->SetText("3"); // a press of "Размерность" would shrink the grids
        testsupport::RecordedBoxes boxes;

        int rounds = 0, actions = 0;
        bool enabledDuringSolve = false;
        QMap<QString, int> commands;
        for (TButton* b : {Form1->Button1, Form1->Button2, Form1->Button3})
            connect(b, &TButton::OnClick, this, [&commands, b] { ++commands[b->objectName()]; });
        PaintCounter painted(Form1->StringGrid2->viewport());
        const auto round = [&] {
            ++rounds;
            Form1->StringGrid2->viewport()->update();
            enabledDuringSolve = enabledDuringSolve || Form1->Button2->isEnabled();
            actions += takeEveryAction(Form1);
            QTest::keyClick(Form1->Edit1, Qt::Key_Return);
            QTest::keyClick(Form1->StringGrid1, Qt::Key_Delete);
        };
        QTimer presser;
        std::optional<testsupport::AnsweredProgress> pressing;
        if (window) {
            connect(&presser, &QTimer::timeout, this, round);
            presser.start(0);
        } else {
            pressing.emplace([&](const platform::ProgressState&) {
                round();
                return true;
            });
        }
        testsupport::Solve();
        const int paintsDuringSolve = painted.paints;
        presser.stop();
        pressing.reset();

        QVERIFY(rounds > 0);
        // Beside the event loop, the window still paints.
        if (window) QVERIFY(paintsDuringSolve > 0);
        QVERIFY(actions >= 3 * rounds); // at least the three buttons
        QVERIFY(!enabledDuringSolve);
        // The one click that started the solve, and no other command.
        QCOMPARE(commands, (QMap<QString, int>{{"Button2", 1}}));
        QVERIFY2(boxes.Empty(), qPrintable(boxes.Texts().join('\n')));
        QCOMPARE(Dimension, n);
        QCOMPARE(Form1->StringGrid1->RowCount(), n);
        QCOMPARE(Form1->StringGrid1->Cells(0, 0), QString::number(10 * n));
        const QStringList x = column(Form1->StringGrid2);
        QVERIFY(!x.contains(QStringLiteral("old")));
        // "Выход" was not taken: the loop still runs until told to end.
        bool ran = false;
        QTimer end;
        end.setSingleShot(true);
        connect(&end, &QTimer::timeout, this, [&] {
            ran = true;
            Application->Terminate();
        });
        end.start(0);
        Application->Run();
        QVERIFY(ran);
    }

    // What a screen reader does to the order box through its text interfaces during a solve
    // changes nothing: not the text (nor so the order a later press would apply), the caret or
    // the selection. After the solve the same edit goes through.
    void refusesScreenReaderEditsOfTheOrderBoxDuringASolve_data() {
        QTest::addColumn<ReaderEdit>("edit");
        QTest::addColumn<QString>("after");
        // AT-SPI's EditableText.SetTextContents, InsertText and DeleteText, and Value.
        QTest::newRow("set the contents") << ReaderEdit([](QAccessibleInterface* box) {
            box->editableTextInterface()->replaceText(0, box->textInterface()->characterCount(),
                                                      "3");
        }) << "3";
        QTest::newRow("insert") << ReaderEdit([](QAccessibleInterface* box) {
            box->editableTextInterface()->insertText(0, "12");
        }) << "12600";
        QTest::newRow("delete") << ReaderEdit([](QAccessibleInterface* box) {
            box->editableTextInterface()->deleteText(1, 3);
        }) << "6";
        QTest::newRow("the value")
            << ReaderEdit([](QAccessibleInterface* box) { box->setText(QAccessible::Value, "3"); })
            << "3";
        QTest::newRow("the caret and the selection") << ReaderEdit([](QAccessibleInterface* box) {
            box->textInterface()->setSelection(0, 1, 2);
            box->textInterface()->setCursorPosition(1);
        }) << "600";
    }
    void refusesScreenReaderEditsOfTheOrderBoxDuringASolve() {
        QFETCH(ReaderEdit, edit);
        QFETCH(QString, after);
        fillSystem(600);
        testsupport::RecordedBoxes boxes;
        TEdit* box = Form1->Edit1;
        box->setCursorPosition(3);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(box);
        QVERIFY(reader && reader->textInterface() && reader->editableTextInterface());
        QVERIFY(reader->state().editable);
        int changes = 0, rounds = 0;
        bool editableDuringSolve = false;
        connect(box, &QLineEdit::textChanged, this, [&] { ++changes; });
        connect(box, &QLineEdit::cursorPositionChanged, this, [&] { ++changes; });
        connect(box, &QLineEdit::selectionChanged, this, [&] { ++changes; });
        platform::SetProgressHandler([&](const platform::ProgressState&) {
            ++rounds;
            editableDuringSolve = editableDuringSolve || reader->state().editable;
            edit(reader);
            return true;
        });
        testsupport::Solve();
        platform::SetProgressHandler({});
        QVERIFY(rounds > 0);
        QCOMPARE(box->Text(), QStringLiteral("600"));
        QCOMPARE(box->cursorPosition(), 3);
        QVERIFY(!box->hasSelectedText());
        QCOMPARE(changes, 0);
        QVERIFY(!editableDuringSolve);
        QVERIFY2(boxes.Empty(), qPrintable(boxes.Texts().join('\n')));
        QCOMPARE(Dimension, 600);
        // The solve is over: the box takes the reader's edit.
        edit(reader);
        QVERIFY(changes > 0);
        QCOMPARE(box->Text(), after);
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<ProgressWindowTests>(argc, argv);
}

#include "progress_tests.moc"
