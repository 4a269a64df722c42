#pragma once
// Blocks of cell texts as the clipboard carries them between grids, spreadsheets and editors.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

// The texts of a rectangle of cells, packed into one buffer, row by row as a pasted block comes.
// A patch of only empty cells keeps no ends at all, so clearing a large block costs next to
// nothing.
struct CellPatch {
    int col = 0, row = 0, cols = 0, rows = 0;
    std::string bytes;
    std::vector<std::size_t> ends; // end of each cell's text in bytes; empty: all cells empty

    std::string_view Text(int c, int r) const;
    std::size_t Bytes() const { return bytes.size() + ends.size() * sizeof(std::size_t); }
};

// Appends text as UTF-8, without a temporary for the common case of ASCII.
void AppendUtf8(std::string& out, const QString& text);

// What a paste writes: the patch for the grid pasted into and, when the block brings exactly
// one column more than fits, the patch for the grid that takes that column (its column 0).
struct PastePlan {
    CellPatch target;
    std::optional<CellPatch> spill;
};

// Plans the paste of the block text at (col, row) of a grid with fitCols columns and fitRows
// rows from there to its edges; what does not fit is cut. spillRows: the rows from row on of
// the grid that takes a column beyond the right edge, or nullopt when there is none. The block
// is a rectangle: rows shorter than the widest empty the cells they lack. Nothing when the
// text holds no cell.
std::optional<PastePlan> PlanPaste(const QString& text, int col, int row, int fitCols, int fitRows,
                                   std::optional<int> spillRows);

// Rows of tab-separated texts, each row ended by a line break.
QString FormatCellBlock(const CellRows& rows);

} // namespace platform
