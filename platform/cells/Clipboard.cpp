#include "cells/Clipboard.h"

#include "cells/CellBlock.h"
#include "cells/CellModel.h"
#include "cells/SpreadsheetCopy.h"

namespace platform {

ClipboardTexts FormatClipboard(const CellModel& model, int left, int top, int right, int bottom) {
    ClipboardTexts out;
    if (right < left || bottom < top) return out;
    const bool sylk =
        static_cast<long long>(right - left + 1) * (bottom - top + 1) <= kClipboardSylkCells;
    // Row by row, so that a large block needs the text and one row of cells, not every cell.
    SylkWriter cells;
    CellRows row(1);
    for (int r = top; r <= bottom; ++r) {
        row[0].clear();
        for (int c = left; c <= right; ++c) {
            const std::string_view text = model.Utf8(c, r);
            row[0].push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
        out.text += FormatCellBlock(row);
        if (sylk) cells.AddRow(row[0]);
    }
    if (sylk) out.sylk = cells.Finish();
    return out;
}

} // namespace platform
