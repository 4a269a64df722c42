#include "Announce.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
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
    }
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
    if (!near || text.isEmpty()) return;
    static const bool installed = [] {
        QAccessible::installFactory(notificationRole);
        return true;
    }();
    (void)installed;
    QWidget* window = near->window();
    auto* announcement = static_cast<Announcement*>(Announcer(near));
    if (!announcement) announcement = new Announcement(window);
    // Hidden and shown again, so that the same text said twice is heard twice.
    announcement->hide();
    announcement->setAccessibleName(text);
    if (window->isVisible()) announcement->show();
}

void AnnounceWhenShown(QWidget* part, const QString& text) {
    if (part) new ShownWatcher(part, text);
}

} // namespace platform

#include "Announce.moc"
