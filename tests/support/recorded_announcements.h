#pragma once
// What the program tells a screen reader as notifications, recorded for as long as the
// recorder lives: the accessible name of each notification object at each time it is shown,
// which is when Qt sends assistive technology the object's "showing" event.

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

namespace testsupport {

class RecordedAnnouncements : public QObject {
public:
    RecordedAnnouncements() { QCoreApplication::instance()->installEventFilter(this); }
    ~RecordedAnnouncements() override { QCoreApplication::instance()->removeEventFilter(this); }
    RecordedAnnouncements(const RecordedAnnouncements&) = delete;
    RecordedAnnouncements& operator=(const RecordedAnnouncements&) = delete;

    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(watched);
            if (iface && iface->role() == QAccessible::Notification)
                texts << iface->text(QAccessible::Name);
        }
        return false;
    }
};

} // namespace testsupport
