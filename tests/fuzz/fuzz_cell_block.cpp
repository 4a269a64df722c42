// Any text through the clipboard block parser: no crash, no line break inside a cell, no
// empty row on top, a block written back with tabs reads back the same, and no-break spaces
// either group digits inside a cell or separate cells exactly like plain blanks.
#include "cells/CellBlock.h"
#include "text/SysUtils.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool isNoBreakSpace(QChar c) {
    return c == QChar(0x00A0) || c == QChar(0x202F);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const platform::CellRows rows = platform::ParseCellBlock(text);
    check(rows.empty() || !rows.front().empty());
    const bool byBlanks = !text.contains('\t') && !text.contains(';');
    bool wide = false;
    for (const auto& row : rows) {
        wide = wide || row.size() > 1;
        for (const auto& cell : row) {
            check(!cell.contains('\n') && !cell.contains('\r'));
            if (!byBlanks) continue;
            check(!cell.isEmpty() && !cell.front().isSpace() && !cell.back().isSpace());
            check(!cell.contains(' ') && !cell.contains('\t'));
            // A no-break space left inside a cell groups digits; a cell that reads as a number
            // reads as the same one without them (an exponent is not grouped, so there a
            // group space makes the cell no number). Where a comma and a point both stand, one
            // of them groups digits too, and groups of three are told by both kinds of
            // separator together: there only the first half holds.
            QString ungrouped;
            for (qsizetype i = 0; i < cell.size(); ++i) {
                if (!isNoBreakSpace(cell[i])) {
                    ungrouped += cell[i];
                    continue;
                }
                check(IsDigitGroupSpace(cell, i));
            }
            const double def = -0.125;
            const double value = StrToFloatDef(cell, def), plain = StrToFloatDef(ungrouped, def);
            if (cell.contains(',') && cell.contains('.')) continue;
            check(value == def || (value == plain && std::signbit(value) == std::signbit(plain)));
        }
    }
    if (wide && platform::ParseCellBlock(platform::FormatCellBlock(rows)) != rows) std::abort();

    // Every no-break space that does not group digits separates like a plain blank.
    if (byBlanks) {
        QString blanked = text;
        for (qsizetype i = 0; i < text.size(); ++i)
            if (isNoBreakSpace(text[i]) && !IsDigitGroupSpace(text, i)) blanked[i] = ' ';
        check(platform::ParseCellBlock(blanked) == rows);
    }
    return 0;
}
