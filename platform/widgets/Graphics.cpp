#include "widgets/Graphics.h"

#include <QPalette>
#include <QWidget>

namespace platform {

QStringList FontFamilies(const QString& name) {
    // Debian ships neither Windows font; these are the closest free ones that are packaged.
    if (name.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        return {name, QStringLiteral("DejaVu Sans"), QStringLiteral("Nimbus Sans"),
                QStringLiteral("sans-serif")};
    if (name.compare(QLatin1String("Monotype Corsiva"), Qt::CaseInsensitive) == 0)
        return {name, QStringLiteral("URW Z003"), QStringLiteral("Z003"),
                QStringLiteral("URW Chancery L"), QStringLiteral("serif")};
    return {name};
}

void SetFontName(QWidget* w, const QString& name) {
    QFont f = w->font();
    f.setFamilies(FontFamilies(name));
    w->setFont(f);
}

void SetFontHeight(QWidget* w, int px) {
    QFont f = w->font();
    f.setPixelSize(px);
    w->setFont(f);
}

void SetFontColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

QColor FontColor(const QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}

} // namespace platform
