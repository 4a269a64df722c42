#pragma once
// Fonts named as the layout names them, with installed look-alikes behind each name.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

// The name first, then the installed look-alikes of the fonts the program asks for.
QStringList FontFamilies(const QString& name);

// The widget's font under another name (with its look-alikes); size and style stay.
void SetFontName(QWidget* w, const QString& name);
// The font's height in logical pixels (96 dpi design; high-DPI scaling scales it with the rest).
void SetFontHeight(QWidget* w, int px);
// The colour of the widget's text.
void SetFontColor(QWidget* w, const QColor& color);
QColor FontColor(const QWidget* w);

} // namespace platform
