#pragma once
// Blocks of cell texts as the clipboard carries them between grids, spreadsheets and editors.

#include "cells/TextBlock.h"

#include <QString>

#include <atomic>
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

// Long work on cells as its caller follows it: how far it got, and a request to stop.
struct CellWork {
    std::atomic<bool> cancelled{false};
    std::atomic<int> percent{0};
};

// The texts of a rectangle of cells, column by column in blocks that line up with a grid's own
// (block k holds rows k * kBlockRows onwards), so that a grid takes the blocks a paste made
// without copying them. Rows of a block outside the rectangle are no part of the patch.
struct CellPatch {
    int col = 0, row = 0, cols = 0, rows = 0;
    // Column c's blocks are blocks[c * BlocksPerColumn() + k - FirstBlock()], null where every
    // cell is empty. No blocks at all: every cell of the patch is empty.
    std::vector<TextBlockRef> blocks;

    int FirstBlock() const { return row / kBlockRows; }
    int BlocksPerColumn() const {
        return rows > 0 ? (row + rows - 1) / kBlockRows - FirstBlock() + 1 : 0;
    }
    std::string_view Text(int c, int r) const;
    bool Empty() const;
    std::size_t Bytes() const;
};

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
// text holds no cell, or when work asks to stop. A large text is split into its lines and read
// on all cores, into the same plan as one reading gives.
std::optional<PastePlan> PlanPaste(const QString& text, int col, int row, int fitCols, int fitRows,
                                   std::optional<int> spillRows, CellWork* work = nullptr);

// Rows of tab-separated texts, each row ended by a line break.
QString FormatCellBlock(const CellRows& rows);

} // namespace platform
