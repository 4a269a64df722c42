#pragma once
// What hovering a grid shows: the lines a cell adds to the grid's tooltip, and the lines of
// the grid's own states put before the tooltip the program set.

#include <QString>
#include <QStringList>
#include <QStyleOptionViewItem>

class QAbstractItemView;
class QModelIndex;

namespace platform {

class CellDelegate;

// What hovering the cell shows: the view's own tooltip, then what the cell adds: the hint of a
// non-number, the whole text where the drawing (by delegate, in option's rectangle) is not all
// of it, and the value the text stands for with all its digits (the model's ExactValueRole,
// when given) where the text rounds it, then the cell's note (ValueNoteRole). Empty when there
// is nothing to show.
QString CellToolTipText(const QAbstractItemView* view, const CellDelegate& delegate,
                        const QStyleOptionViewItem& option, const QModelIndex& index);

// text with `lines` put before it, one a line.
QString WithLeadingLines(const QString& text, QStringList lines);
// text without the lines WithLeadingLines put before it; text itself when it does not start
// with them (the program has set a text of its own since).
QString WithoutLeadingLines(const QString& text, const QStringList& lines);

} // namespace platform
