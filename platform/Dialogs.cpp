#include "Dialogs.h"
#include "Texts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <thread>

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

// Swallows the user's input to every window but the progress window while work runs.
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
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Close: {
            const auto* widget = qobject_cast<const QWidget*>(target);
            return !(widget && allowed_ && (widget == allowed_ || allowed_->isAncestorOf(widget)));
        }
        default:
            return false;
        }
    }

private:
    const QWidget* allowed_;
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
        // fails the poll ends the loop anyway, and nothing may leave the thread.
        try {
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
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
        QProgressDialog dialog(parent);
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
            if (!cancelled) {
                cancelled = true;
                cancel();
                dialog.setLabelText(texts::kCancelling);
            }
        });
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
    if (!details.isEmpty()) box.setDetailedText(details);
    box.exec();
}

} // namespace platform

void ShowMessage(const QString& text) {
    platform::ShowModalBox(platform::BoxKind::Message, text);
}

void ShowMessage(const QString& text, const QString& details) {
    platform::ShowModalBox(platform::BoxKind::Message, text, details);
}
