#pragma once
// A copied block of cells in the form spreadsheets paste as cells, beside the tab-separated
// text: SYLK, the symbolic link format that LibreOffice Calc and Excel write and read on the
// clipboard themselves.
//
// Why SYLK: Calc pastes plain text of several lines only through its text import dialog, and
// an HTML table only through its import options dialog, whatever else the clipboard offers
// beside it (HTML comes before SYLK in Calc's order of flavours, so an HTML table must not be
// offered at all). SYLK is pasted at once, and it carries each number as a locale-free value
// ("K0.5"), so a spreadsheet in any locale reads the same number, and each text as a text.

#include <QByteArray>
#include <QString>

#include <vector>

namespace platform {

// The clipboard flavour under which LibreOffice offers and takes SYLK.
inline const QString kSylkMimeType =
    QStringLiteral("application/x-openoffice-sylk;windows_formatname=\"Sylk\"");

// Writes a block of cells as SYLK, a row at a time, so that a large block needs its SYLK and
// one row of texts, not every text at once. A cell whose text StrToFloatDef reads as a number
// goes over as that number, with the fewest digits that read back to the very same double: a
// fraction ("1/7") as its quotient, a cell of X with the digits it shows. Any other text goes
// over as that text; an empty cell as no cell.
class SylkWriter {
public:
    SylkWriter();
    void AddRow(const std::vector<QString>& cells);
    // The whole block; the writer then starts the next one.
    QByteArray Finish();

private:
    void Start();

    QByteArray out_;
    int row_ = 0;
};

// A whole block at once.
QByteArray CellsToSylk(const std::vector<std::vector<QString>>& rows);

} // namespace platform
