#pragma once
// A rectangle of a grid's cells in the forms the clipboard carries to spreadsheets and editors.

#include <QByteArray>
#include <QString>

namespace platform {

class CellModel;

struct ClipboardTexts {
    QString text;    // rows of tab-separated texts, each row ended by a line break
    QByteArray sylk; // the same cells as SYLK (SpreadsheetCopy.h); empty when left out
};

// Beyond this many cells the SYLK form is left out: no spreadsheet takes such a block, and it
// would be several times the size of the text.
inline constexpr long long kClipboardSylkCells = 1'000'000;

// The cells from (left, top) to (right, bottom) of model, both corners included.
ClipboardTexts FormatClipboard(const CellModel& model, int left, int top, int right, int bottom);

} // namespace platform
