#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace platform {
namespace {
BoxHandler& handler() {
    static BoxHandler h;
    return h;
}
} // namespace

void SetBoxHandler(BoxHandler h) {
    handler() = std::move(h);
}

void ShowModalBox(BoxKind kind, const QString& text) {
    if (handler()) {
        handler()(kind, text);
        return;
    }
    QWidget* parent = QApplication::activeWindow();
    const QString title =
        parent ? parent->window()->windowTitle() : QApplication::applicationDisplayName();
    QMessageBox box(kind == BoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                    text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace platform

void ShowMessage(const QString& text) {
    platform::ShowModalBox(platform::BoxKind::Message, text);
}
