#include "cells/CellBlock.h"

#include "cells/Parallel.h"
#include "text/SysUtils.h"

#include <QStringView>

#include <algorithm>

namespace platform {
namespace {

enum class Split { Tab, Semicolon, Blanks };

// Blanks that separate values in a block split by blanks: every space character, so that a
// cell never starts or ends with one. A no-break space between digits may group them instead
// ("1 234,5" as spreadsheets write it in many locales).
bool isBlank(QStringView line, qsizetype i) {
    return line[i].isSpace() && !IsDigitGroupSpace(line, i);
}

// A line of blanks only gives a row without cells, unless a separator makes empty cells.
bool hasCells(QStringView line, Split split) {
    return !line.trimmed().isEmpty() ||
           (split != Split::Blanks && line.contains(split == Split::Tab ? '\t' : ';'));
}

std::vector<QString> splitLine(QStringView line, Split split, std::size_t maxCols) {
    std::vector<QString> cells;
    if (maxCols == 0 || !hasCells(line, split)) return cells;
    if (split == Split::Blanks) {
        qsizetype i = 0;
        while (i < line.size()) {
            while (i < line.size() && isBlank(line, i))
                ++i;
            const qsizetype start = i;
            while (i < line.size() && !isBlank(line, i))
                ++i;
            if (i > start) cells.push_back(line.mid(start, i - start).toString());
            if (cells.size() == maxCols) break;
        }
        return cells;
    }
    const QChar sep = split == Split::Tab ? QChar('\t') : QChar(';');
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == sep) {
            cells.push_back(line.mid(start, i - start).trimmed().toString());
            if (cells.size() == maxCols) break;
            start = i + 1;
        }
    }
    return cells;
}

// The separator that splits every line of a block: tabs when the text holds one, else
// semicolons when it holds one, else blanks.
Split splitOf(QStringView text) {
    return text.contains('\t') ? Split::Tab : text.contains(';') ? Split::Semicolon : Split::Blanks;
}

qsizetype lineEnd(QStringView all, qsizetype from) {
    while (from < all.size() && all[from] != '\n' && all[from] != '\r')
        ++from;
    return from;
}

// Where the line after the one that ends at `end` starts; the size of the text at its end.
qsizetype nextLine(QStringView all, qsizetype end) {
    if (end + 1 < all.size() && all[end] == '\r' && all[end + 1] == '\n') return end + 2;
    return std::min(end + 1, all.size());
}

// Calls line(start, end) for the lines of the block's rows, at most maxRows of them, each
// from its start to its line break. Lines without cells before the first one are what
// editors and web pages put above a table; they would move the block down: skipLeading
// leaves them out.
template <class Line>
void forEachRowLine(QStringView all, Split split, bool skipLeading, std::size_t maxRows,
                    Line line) {
    bool leading = skipLeading;
    for (qsizetype start = 0, rows = 0;
         start < all.size() && static_cast<std::size_t>(rows) < maxRows;) {
        const qsizetype end = lineEnd(all, start);
        leading = leading && !hasCells(all.mid(start, end - start), split);
        if (!leading) {
            line(start, end);
            ++rows;
        }
        start = nextLine(all, end);
    }
}

void forEachRow(QStringView all, Split split, bool skipLeading, std::size_t maxRows,
                std::size_t maxCols,
                const std::function<void(std::vector<QString>& cells)>& onRow) {
    forEachRowLine(all, split, skipLeading, maxRows, [&](qsizetype start, qsizetype end) {
        std::vector<QString> cells = splitLine(all.mid(start, end - start), split, maxCols);
        onRow(cells);
    });
}

} // namespace

void ForEachCellRow(const QString& text, std::size_t maxRows, std::size_t maxCols,
                    const std::function<void(std::vector<QString>& cells)>& onRow) {
    forEachRow(text, splitOf(text), true, maxRows, maxCols, onRow);
}

CellRows ParseCellBlock(const QString& text, std::size_t maxRows, std::size_t maxCols) {
    CellRows rows;
    ForEachCellRow(text, maxRows, maxCols,
                   [&rows](std::vector<QString>& cells) { rows.push_back(std::move(cells)); });
    return rows;
}

std::string_view CellPatch::Text(int c, int r) const {
    if (blocks.empty()) return {};
    const int at = row + r;
    const std::size_t i =
        static_cast<std::size_t>(c) * static_cast<std::size_t>(BlocksPerColumn()) +
        static_cast<std::size_t>(at / kBlockRows - FirstBlock());
    return blocks[i].Text(at % kBlockRows);
}

bool CellPatch::Empty() const {
    return std::none_of(blocks.begin(), blocks.end(),
                        [](const TextBlockRef& b) { return static_cast<bool>(b); });
}

std::size_t CellPatch::Bytes() const {
    std::size_t bytes = blocks.capacity() * sizeof(TextBlockRef);
    for (const TextBlockRef& b : blocks)
        bytes += b.Memory();
    return bytes;
}

namespace {

// From this size on a text is read in pieces on all cores; below it, threads cost more than
// they save.
constexpr qsizetype kParallelChars = qsizetype{1} << 18;

// The cells of one block row of the patch, kept as a block a column, filled row by row.
class BlockRow {
public:
    // skip: the rows of the block above the patch.
    explicit BlockRow(int skip) : skip_(skip) {}

    void Add(const std::vector<QString>& cells) {
        if (cells.size() > columns_.size()) {
            const std::size_t had = columns_.size();
            columns_.resize(cells.size());
            for (std::size_t c = had; c < columns_.size(); ++c)
                columns_[c].AppendEmpty(skip_ + rows_);
        }
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (c < cells.size())
                columns_[c].Append(cells[c]);
            else
                columns_[c].AppendEmpty(1);
        }
        ++rows_;
    }
    int Rows() const { return rows_; }
    std::vector<TextBlockRef> Finish() {
        std::vector<TextBlockRef> blocks(columns_.size());
        for (std::size_t c = 0; c < columns_.size(); ++c)
            blocks[c] = columns_[c].Build();
        return blocks;
    }

private:
    int skip_;
    int rows_ = 0;
    std::vector<TextBlockBuilder> columns_;
};

// Where the line of each row of the block starts, and where the line after the last one does:
// the lines the parser reads as rows, at most maxRows of them. Empty when there is no row.
std::vector<qsizetype> rowStarts(QStringView all, Split split, std::size_t maxRows) {
    std::vector<qsizetype> starts;
    qsizetype after = 0;
    forEachRowLine(all, split, true, maxRows, [&](qsizetype start, qsizetype end) {
        starts.push_back(start);
        after = nextLine(all, end);
    });
    if (!starts.empty()) starts.push_back(after);
    return starts;
}

// Block rows of a paste: for each block of kBlockRows grid rows the patch touches, a block a
// column, as the reading gives them.
using BlockRows = std::vector<std::vector<TextBlockRef>>;

bool stopped(const CellWork* work) {
    return work && work->cancelled.load(std::memory_order_relaxed);
}

// The whole text read at once, from grid row `row` on; the rows read go to rows.
BlockRows readWhole(const QString& text, int row, int fitRows, std::size_t maxCols, int& rows) {
    BlockRows blockRows;
    rows = 0;
    std::optional<BlockRow> current;
    ForEachCellRow(text, static_cast<std::size_t>(fitRows), maxCols,
                   [&](std::vector<QString>& cells) {
                       const int at = row + rows;
                       if (!current || at % kBlockRows == 0) {
                           if (current) blockRows.push_back(current->Finish());
                           current.emplace(at % kBlockRows);
                       }
                       current->Add(cells);
                       ++rows;
                   });
    if (current) blockRows.push_back(current->Finish());
    return blockRows;
}

// The text split into its rows' lines and read a block row a piece on all cores, into what
// one reading gives; nothing when the text holds no row, when work asks to stop or when a
// piece did not read as the lines said (never expected: the caller then reads the whole).
std::optional<BlockRows> readInPieces(const QString& text, int row, int fitRows,
                                      std::size_t maxCols, CellWork* work, int& rows,
                                      bool& misread) {
    const Split split = splitOf(text);
    const std::vector<qsizetype> starts = rowStarts(text, split, static_cast<std::size_t>(fitRows));
    misread = false;
    if (starts.empty()) return std::nullopt;
    rows = static_cast<int>(starts.size() - 1);
    const int firstBlock = row / kBlockRows;
    const int pieces = (row + rows - 1) / kBlockRows - firstBlock + 1;
    BlockRows blockRows(static_cast<std::size_t>(pieces));
    std::atomic<bool> wrong{false};
    std::atomic<int> done{0};
    const QStringView all(text);
    ForEachPiece(static_cast<std::size_t>(pieces), [&](std::size_t k) {
        if (stopped(work) || wrong.load(std::memory_order_relaxed)) return;
        const int top = (firstBlock + static_cast<int>(k)) * kBlockRows;
        const int from = std::max(row, top), to = std::min(row + rows, top + kBlockRows);
        const qsizetype begin = starts[static_cast<std::size_t>(from - row)];
        const qsizetype end = starts[static_cast<std::size_t>(to - row)];
        BlockRow piece(from - top);
        // The piece's lines are rows already: none of them is left out as leading.
        forEachRow(all.mid(begin, end - begin), split, false, static_cast<std::size_t>(to - from),
                   maxCols, [&piece](std::vector<QString>& cells) { piece.Add(cells); });
        if (piece.Rows() != to - from) {
            wrong.store(true, std::memory_order_relaxed);
            return;
        }
        blockRows[k] = piece.Finish();
        if (work)
            work->percent.store(90 * (done.fetch_add(1, std::memory_order_relaxed) + 1) / pieces,
                                std::memory_order_relaxed);
    });
    misread = wrong.load();
    if (misread || stopped(work)) return std::nullopt;
    return blockRows;
}

// The patch at grid column `at` of `cols` columns of the block rows from column fromCol on,
// `count` rows from row; the blocks are moved out of blockRows.
CellPatch patchOf(BlockRows& blockRows, int at, int row, std::size_t fromCol, std::size_t cols,
                  int count) {
    CellPatch p{at, row, static_cast<int>(cols), count, {}};
    const auto perColumn = static_cast<std::size_t>(p.BlocksPerColumn());
    p.blocks.resize(cols * perColumn);
    for (std::size_t k = 0; k < perColumn; ++k) {
        auto& source = blockRows[k];
        for (std::size_t c = 0; c < cols && fromCol + c < source.size(); ++c)
            p.blocks[c * perColumn + k] = std::move(source[fromCol + c]);
    }
    if (p.Empty()) p.blocks.clear();
    return p;
}

} // namespace

std::optional<PastePlan> PlanPaste(const QString& text, int col, int row, int fitCols, int fitRows,
                                   std::optional<int> spillRows, CellWork* work) {
    if (fitCols <= 0 || fitRows <= 0) return std::nullopt;
    const auto fit = static_cast<std::size_t>(fitCols);
    // One column more than fits tells a block for the spill grid; two more, one that is cut.
    const std::size_t maxCols = spillRows ? fit + 2 : fit;

    int rows = 0;
    std::optional<BlockRows> blockRows;
    bool whole = text.size() < kParallelChars;
    if (!whole) {
        bool misread = false;
        blockRows = readInPieces(text, row, fitRows, maxCols, work, rows, misread);
        if (!blockRows && !misread) return std::nullopt;
        whole = misread;
    }
    if (stopped(work)) return std::nullopt;
    if (whole) blockRows = readWhole(text, row, fitRows, maxCols, rows);
    if (stopped(work)) return std::nullopt;

    std::size_t width = 0;
    for (const auto& blocks : *blockRows)
        width = std::max(width, blocks.size());
    if (width == 0) return std::nullopt;

    PastePlan plan{patchOf(*blockRows, col, row, 0, std::min(width, fit), rows), std::nullopt};
    if (spillRows && width == fit + 1 && *spillRows > 0)
        plan.spill = patchOf(*blockRows, 0, row, fit, 1, std::min(rows, *spillRows));
    if (work) work->percent.store(90, std::memory_order_relaxed);
    return plan;
}

QString FormatCellBlock(const CellRows& rows) {
    QString out;
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) out += '\t';
            out += row[c];
        }
        out += '\n';
    }
    return out;
}

} // namespace platform
