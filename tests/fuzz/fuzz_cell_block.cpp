// Any text through the clipboard block parser: no crash, no line break inside a cell, and a
// block written back with tabs reads back the same.
#include "CellBlock.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const platform::CellRows rows = platform::ParseCellBlock(text);
    bool wide = false;
    for (const auto& row : rows) {
        wide = wide || row.size() > 1;
        for (const auto& cell : row)
            if (cell.contains('\n') || cell.contains('\r')) std::abort();
    }
    if (wide && platform::ParseCellBlock(platform::FormatCellBlock(rows)) != rows) std::abort();
    return 0;
}
