#include "widgets/StdCtrls.h"

#include "widgets/EditAccessible.h"
#include "widgets/Forms.h"
#include "widgets/Graphics.h"

#include <QMouseEvent>

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    platform::InstallEditAccessibility();
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this,
            [this] { platform::Guarded([this] { emit OnClick(); }); });
}

void TLabel::SetFontName(const QString& name) {
    platform::SetFontName(this, name);
}

void TLabel::SetFontHeight(int px) {
    platform::SetFontHeight(this, px);
}

QColor TLabel::FontColor() const {
    return platform::FontColor(this);
}

void TLabel::SetFontColor(const QColor& color) {
    platform::SetFontColor(this, color);
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    QLabel::mousePressEvent(event);
    event->accept();
}
