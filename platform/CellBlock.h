#pragma once
// Blocks of cell texts as the clipboard carries them between grids, spreadsheets and editors.

#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace platform {

using CellRows = std::vector<std::vector<QString>>;

// One row a line (\n, \r\n or \r; a final line break ends the last row). Within the block,
// cells are split by tabs when there is a tab anywhere, else by semicolons when there is one,
// else by runs of blanks (any space character; leading and trailing blanks of a line do not
// make cells). A no-break space (U+00A0, U+202F) between a digit and a group of exactly three
// digits is no blank but belongs to the number ("1 234,5"). A line of blanks only is
// a row without cells; such lines before the first row with cells are dropped.
// Only the first maxRows rows and maxCols cells of each row are kept, so a block far larger
// than a grid costs no more than the part that fits.
CellRows ParseCellBlock(const QString& text, std::size_t maxRows = SIZE_MAX,
                        std::size_t maxCols = SIZE_MAX);

// The rows ParseCellBlock would give, handed over one at a time, so that a large block never
// needs all its cells at once.
void ForEachCellRow(const QString& text, std::size_t maxRows, std::size_t maxCols,
                    const std::function<void(std::vector<QString>& cells)>& onRow);

// Rows of tab-separated texts, each row ended by a line break.
QString FormatCellBlock(const CellRows& rows);

} // namespace platform
