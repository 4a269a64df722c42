#include "Dialogs.h"
#include "Announce.h"
#include "Texts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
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

void SetProgressHandler(ProgressHandler h) {
    progressHandler() = std::move(h);
}

bool RunWithProgress(const std::function<void()>& work, const std::function<ProgressState()>& poll,
                     const std::function<void()>& cancel) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    bool cancelled = false;
    // Before the first state is polled, so that nothing can start from then on.
    ControlsDisabled off;
    // The seam sees the state before the work starts, so a test can cancel at a known point.
    if (progressHandler() && !progressHandler()(poll())) {
        cancelled = true;
        cancel();
    }
    QEventLoop loop;
    std::jthread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        // Wakes the loop at once rather than at its next poll. The call allocates; when that
        // fails the poll ends the loop anyway, and nothing may leave the thread. Called by
        // name, the queued call is built, handed over and run inside Qt, under the lock of its
        // event queue, rather than by templates compiled into this thread's code.
        try {
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        } catch (...) {
        }
    });

    if (progressHandler()) {
        while (!done.load(std::memory_order_acquire)) {
            if (!cancelled && !progressHandler()(poll())) {
                cancelled = true;
                cancel();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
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
        const auto cancelOnce = [&] {
            if (!cancelled) {
                cancelled = true;
                cancel();
                dialog.setLabelText(texts::kCancelling);
            }
        };
        QObject::connect(&dialog, &QProgressDialog::canceled, cancelOnce);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (done.load(std::memory_order_acquire)) {
                loop.quit();
                return;
            }
            if (cancelled) return;
            const ProgressState state = poll();
            dialog.setLabelText(state.phase);
            dialog.setValue(std::clamp(state.percent, 0, 99));
            if (!dialog.isVisible() && clock.elapsed() >= 500) dialog.show();
        });
        timer.start(30);
        loop.exec();
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
    return !cancelled;
}

void SetBoxHandler(BoxHandler h) {
    handler() = std::move(h);
}

void ShowModalBox(BoxKind kind, const QString& text, const QString& details) {
    if (handler()) {
        handler()(kind, text, details);
        return;
    }
    QWidget* parent = QApplication::activeWindow();
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                    boxTitle(parent), text, QMessageBox::Ok, parent);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
        // The details open below the buttons, away from the focus.
        for (QTextEdit* shown : box.findChildren<QTextEdit*>())
            platform::AnnounceWhenShown(shown, details);
    }
    box.exec();
}

} // namespace platform

void ShowMessage(const QString& text) {
    platform::ShowModalBox(platform::BoxKind::Message, text);
}

void ShowMessage(const QString& text, const QString& details) {
    platform::ShowModalBox(platform::BoxKind::Message, text, details);
}
