#include "widgets/Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace platform {

// Drawn nowhere and never in the way: it exists for its accessible object alone.
class Announcement : public QWidget {
    Q_OBJECT

public:
    explicit Announcement(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("announcement"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 0, 0);
        hide();
        window->installEventFilter(this);
        wait_.setSingleShot(true);
        wait_.setInterval(kLongestWait);
        connect(&wait_, &QTimer::timeout, this, &Announcement::showText);
    }

    void Tell(const QString& text) {
        text_ = text;
        pending_ = true;
        if (window()->isActiveWindow())
            showText();
        else
            wait_.start();
    }

protected:
    // A reader speaks a window's activation and then its focus, and that would cut short a
    // notification shown just before: after a progress window closes, the main window becomes
    // active again only a moment later. So the text waits for the activation, though not for
    // long where nothing hands the activation back (an X server without a window manager).
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (pending_ && watched == window() && event->type() == QEvent::WindowActivate)
            QTimer::singleShot(0, this, &Announcement::showText);
        return false;
    }

private:
    static constexpr int kLongestWait = 1000; // ms

    // Hidden and shown again, so that the same text said twice is heard twice.
    void showText() {
        if (!pending_) return;
        pending_ = false;
        wait_.stop();
        hide();
        setAccessibleName(text_);
        if (window()->isVisible()) show();
    }

    QString text_;
    bool pending_ = false;
    QTimer wait_;
};

namespace {

// Qt gives a plain widget the role of a client area, which readers pass over; a notification
// is what they speak when it shows.
QAccessibleInterface* notificationRole(const QString&, QObject* object) {
    if (auto* widget = qobject_cast<Announcement*>(object))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    return nullptr;
}

class ShownWatcher : public QObject {
public:
    ShownWatcher(QWidget* part, const QString& text) : QObject(part), text_(text) {
        part->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) Announce(static_cast<QWidget*>(watched), text_);
        return false;
    }

private:
    QString text_;
};

} // namespace

QWidget* Announcer(const QWidget* near) {
    if (!near) return nullptr;
    return near->window()->findChild<Announcement*>(QString(), Qt::FindDirectChildrenOnly);
}

void Announce(QWidget* near, const QString& text) {
    if (!near || text.isEmpty() || !near->window()->isVisible()) return;
    static const bool installed = [] {
        QAccessible::installFactory(notificationRole);
        return true;
    }();
    (void)installed;
    auto* announcement = static_cast<Announcement*>(Announcer(near));
    if (!announcement) announcement = new Announcement(near->window());
    announcement->Tell(text);
}

void AnnounceWhenShown(QWidget* part, const QString& text) {
    if (part) new ShownWatcher(part, text);
}

} // namespace platform

#include "Announce.moc"
