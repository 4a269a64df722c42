#include "widgets/Dialogs.h"
#include "text/Texts.h"
#include "widgets/Announce.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {
BoxHandler& handler() {
    static BoxHandler h;
    return h;
}

ProgressHandler& progressHandler() {
    static ProgressHandler h;
    return h;
}

QString boxTitle(QWidget* parent) {
    return parent ? parent->window()->windowTitle() : QApplication::applicationDisplayName();
}

// Swallows the user's input to every window but the progress window while work runs. A real
// mouse press or key reaches the window object that holds a widget before the widget itself,
// so input is judged by the window it is for, whichever of the two it is addressed to.
class InputBlocker : public QObject {
public:
    explicit InputBlocker(const QWidget* allowed) : allowed_(allowed) {
        qApp->installEventFilter(this);
    }
    ~InputBlocker() override { qApp->removeEventFilter(this); }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Close:
            return !forAllowedWindow(target);
        default:
            return false;
        }
    }

private:
    // A shortcut event goes to the shortcut object, which belongs to a widget: the widget's
    // window decides.
    bool forAllowedWindow(const QObject* target) const {
        if (!allowed_) return false;
        for (const QObject* o = target; o; o = o->parent()) {
            if (const auto* widget = qobject_cast<const QWidget*>(o))
                return widget->window() == allowed_;
            if (const auto* window = qobject_cast<const QWindow*>(o))
                return window == allowed_->windowHandle();
        }
        return false;
    }

    const QWidget* allowed_;
};

// The progress window stays up, saying that it is cancelling, until the work has ended: until
// then the program takes no input, and a window gone at once would leave the user's next clicks
// unanswered. Every way to cancel comes to canceled(): the button, Space on it, Escape, and
// closing the window.
class ProgressWindow : public QProgressDialog {
public:
    explicit ProgressWindow(QWidget* parent) : QProgressDialog(parent) {
        // By itself the dialog hides when cancelled. It makes that connection by name, and only
        // the same form undoes it.
        disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
    }
    // Closing the window, and Escape, come here; the window stays.
    void reject() override { emit canceled(); }
};

// While work runs, every control of the program's windows that takes input is disabled, so
// that no command starts by any way at all: a disabled control ignores the mouse and the
// keyboard, and refuses a screen reader's actions too. The windows still paint. Controls that
// were disabled before stay so, and the focus goes back where it was.
class ControlsDisabled {
public:
    ControlsDisabled() : focus_(QApplication::focusWidget()) {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (QWidget* w : top->findChildren<QWidget*>()) {
                if (w->isWindow() || w->focusPolicy() == Qt::NoFocus || !w->isEnabled()) continue;
                w->setEnabled(false);
                disabled_.emplace_back(w);
            }
    }
    ~ControlsDisabled() {
        for (const QPointer<QWidget>& w : disabled_)
            if (w) w->setEnabled(true);
        if (focus_ && focus_->isEnabled()) focus_->setFocus(Qt::OtherFocusReason);
    }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    QPointer<QWidget> focus_;
    std::vector<QPointer<QWidget>> disabled_;
};
} // namespace

ProgressHandler SetProgressHandler(ProgressHandler h) {
    return std::exchange(progressHandler(), std::move(h));
}

namespace {

// One run of work beside the event loop, as its steps share it.
struct WorkRun {
    explicit WorkRun(const std::function<void()>& cancel) : cancelWork(cancel) {}

    const std::function<void()>& cancelWork;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    bool cancelled = false;

    // The first request to stop reaches the work; the others change nothing.
    bool Cancel() {
        if (cancelled) return false;
        cancelled = true;
        cancelWork();
        return true;
    }
};

// Starts the work on a thread of its own, which keeps what the work throws and wakes the loop
// once the work has ended.
std::jthread startWorker(const std::function<void()>& work, WorkRun& run, QEventLoop& loop) {
    return std::jthread([&work, &run, &loop] {
        try {
            work();
        } catch (...) {
            run.failure = std::current_exception();
        }
        run.done.store(true, std::memory_order_release);
        // Wakes the loop at once rather than at its next poll. The call allocates; when that
        // fails the poll ends the loop anyway, and nothing may leave the thread. Called by
        // name, the queued call is built, handed over and run inside Qt, under the lock of its
        // event queue, rather than by templates compiled into this thread's code.
        try {
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        } catch (...) {
        }
    });
}

// The test seam answers each state polled until the work has ended.
void answerSeam(const std::function<ProgressState()>& poll, WorkRun& run) {
    while (!run.done.load(std::memory_order_acquire)) {
        if (!run.cancelled && !progressHandler()(poll())) run.Cancel();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The progress window, shown once the work has lasted half a second, follows the work until
// it has ended; its every way to cancel asks the work to stop.
void followInWindow(QEventLoop& loop, const std::function<ProgressState()>& poll, WorkRun& run) {
    QWidget* parent = QApplication::activeWindow();
    ProgressWindow dialog(parent);
    dialog.setWindowTitle(boxTitle(parent));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(std::numeric_limits<int>::max()); // shown by the timer below
    dialog.setRange(0, 100);
    dialog.setCancelButtonText(texts::kCancel);
    dialog.hide();
    InputBlocker blocker(&dialog);

    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    QObject::connect(&dialog, &QProgressDialog::canceled, [&] {
        if (run.Cancel()) dialog.setLabelText(texts::kCancelling);
    });
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (run.done.load(std::memory_order_acquire)) {
            loop.quit();
            return;
        }
        if (run.cancelled) return;
        const ProgressState state = poll();
        dialog.setLabelText(state.phase);
        dialog.setValue(std::clamp(state.percent, 0, 99));
        if (!dialog.isVisible() && clock.elapsed() >= 500) dialog.show();
    });
    timer.start(30);
    loop.exec();
}

} // namespace

bool RunWithProgress(const std::function<void()>& work, const std::function<ProgressState()>& poll,
                     const std::function<void()>& cancel) {
    WorkRun run(cancel);
    // Before the first state is polled, so that nothing can start from then on.
    ControlsDisabled off;
    // The seam sees the state before the work starts, so a test can cancel at a known point.
    if (progressHandler() && !progressHandler()(poll())) run.Cancel();
    QEventLoop loop;
    std::jthread worker = startWorker(work, run, loop);
    if (progressHandler())
        answerSeam(poll, run);
    else
        followInWindow(loop, poll, run);
    worker.join();
    if (run.failure) std::rethrow_exception(run.failure);
    return !run.cancelled;
}

ActionChooser& actionChooser() {
    static ActionChooser c;
    return c;
}

void SetBoxHandler(BoxHandler h) {
    handler() = std::move(h);
}

void SetActionChooser(ActionChooser chooser) {
    actionChooser() = std::move(chooser);
}

namespace {

// The box, with a second button when `action` is not empty; true when that was chosen.
bool showBox(BoxKind kind, const QString& text, const QString& details, const QString& action) {
    QWidget* parent = QApplication::activeWindow();
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    boxTitle(parent), text, QMessageBox::Ok, parent);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
        // The details open below the buttons, away from the focus.
        for (QTextEdit* shown : box.findChildren<QTextEdit*>())
            platform::AnnounceWhenShown(shown, details);
    }
    QPushButton* chosen = nullptr;
    if (!action.isEmpty()) {
        chosen = box.addButton(action, QMessageBox::ActionRole);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        // Tab goes from OK to the details first, as in every other box, and to the action
        // last. The box lays its buttons out, and orders them, as it is shown: so after that.
        QTimer::singleShot(0, &box, [&box, chosen] {
            QWidget* previous = box.button(QMessageBox::Ok);
            for (QPushButton* b : box.findChildren<QPushButton*>())
                if (b != chosen && b != previous) {
                    QWidget::setTabOrder(previous, b);
                    previous = b;
                }
            QWidget::setTabOrder(previous, chosen);
        });
    }
    box.exec();
    return chosen && box.clickedButton() == chosen;
}

} // namespace

void ShowModalBox(BoxKind kind, const QString& text, const QString& details) {
    if (handler()) {
        handler()(kind, text, details);
        return;
    }
    showBox(kind, text, details, {});
}

bool ShowModalBoxWithAction(BoxKind kind, const QString& text, const QString& details,
                            const QString& action) {
    if (handler()) {
        handler()(kind, text, details);
        return actionChooser() && actionChooser()(action);
    }
    return showBox(kind, text, details, action);
}

} // namespace platform

void ShowMessage(const QString& text) {
    platform::ShowModalBox(platform::BoxKind::Message, text);
}

void ShowMessage(const QString& text, const QString& details) {
    platform::ShowModalBox(platform::BoxKind::Message, text, details);
}
