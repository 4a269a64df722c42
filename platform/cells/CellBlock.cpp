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

} // namespace

void ForEachCellRow(const QString& text, std::size_t maxRows, std::size_t maxCols,
                    const std::function<void(std::vector<QString>& cells)>& onRow) {
    const Split split = text.contains('\t')  ? Split::Tab
                        : text.contains(';') ? Split::Semicolon
                                             : Split::Blanks;
    const QStringView all(text);
    qsizetype start = 0;
    // Lines without cells before the first one are what editors and web pages put above a
    // table; they would move the block down.
    bool leading = true;
    for (std::size_t rows = 0; start < all.size() && rows < maxRows;) {
        qsizetype end = start;
        while (end < all.size() && all[end] != '\n' && all[end] != '\r')
            ++end;
        const QStringView line = all.mid(start, end - start);
        leading = leading && !hasCells(line, split);
        if (!leading) {
            std::vector<QString> cells = splitLine(line, split, maxCols);
            onRow(cells);
            ++rows;
        }
        if (end < all.size() && all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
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

// A line with a cell and every separator that the whole text holds: a piece of the text read
// after it splits into cells as it does within the whole.
QString leadLine(const QString& text) {
    QString line = QStringLiteral("x");
    if (text.contains('\t')) line += '\t';
    if (text.contains(';')) line += ';';
    line += '\n';
    return line;
}

// Reads rows [first, last) of the block, whose lines start at starts[i], after the lead line;
// false when the parser gave another number of rows than lines, which a reading in pieces
// cannot place.
bool readPiece(QStringView all, const QString& lead, const std::vector<qsizetype>& starts,
               std::size_t first, std::size_t last, std::size_t maxCols, BlockRow& out) {
    QString piece;
    piece.reserve(lead.size() + starts[last] - starts[first]);
    piece += lead;
    piece += all.mid(starts[first], starts[last] - starts[first]);
    bool leadRead = false;
    ForEachCellRow(piece, last - first + 1, maxCols, [&](std::vector<QString>& cells) {
        if (leadRead)
            out.Add(cells);
        else
            leadRead = true;
    });
    return static_cast<std::size_t>(out.Rows()) == last - first;
}

// The lines of the block in a text read in pieces: where each row's line starts, and where the
// line after the last one does. The parser may leave out lines before the first row (blank
// lines above a table): a probe asks it how many, so that every piece lands where a reading
// of the whole puts it.
std::vector<qsizetype> rowStarts(QStringView all, const QString& lead, std::size_t maxRows) {
    std::vector<qsizetype> starts;
    qsizetype at = 0;
    const auto hasCell = [&lead](QStringView line) {
        int rows = 0;
        bool any = false;
        QString probe = lead;
        probe += line;
        ForEachCellRow(probe, 2, 1, [&](std::vector<QString>& cells) {
            if (rows++ == 1) any = !cells.empty();
        });
        return any;
    };
    qsizetype end = lineEnd(all, at);
    while (at < all.size() && !hasCell(all.mid(at, end - at))) {
        starts.push_back(at);
        at = nextLine(all, end);
        end = lineEnd(all, at);
    }
    if (at >= all.size()) return {};
    if (!starts.empty()) {
        const std::size_t before = starts.size();
        QString probe = all.left(end).toString();
        probe += '\n';
        probe += lead;
        std::size_t rows = 0;
        ForEachCellRow(probe, SIZE_MAX, 1, [&rows](std::vector<QString>&) { ++rows; });
        // The lines before the first with a cell, that line itself and the lead line.
        const std::size_t dropped = std::min(before, before + 2 - std::min(rows, before + 2));
        starts.erase(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
    // One start more than rows: the line after the last row, or the end of the text.
    while (at < all.size() && starts.size() <= maxRows) {
        starts.push_back(at);
        at = nextLine(all, lineEnd(all, at));
    }
    if (starts.size() > maxRows)
        starts.resize(maxRows + 1);
    else
        starts.push_back(at);
    return starts;
}

} // namespace

std::optional<PastePlan> PlanPaste(const QString& text, int col, int row, int fitCols, int fitRows,
                                   std::optional<int> spillRows, CellWork* work) {
    if (fitCols <= 0 || fitRows <= 0) return std::nullopt;
    const auto fit = static_cast<std::size_t>(fitCols);
    // One column more than fits tells a block for the spill grid; two more, one that is cut.
    const std::size_t maxCols = spillRows ? fit + 2 : fit;
    const auto stopped = [work] { return work && work->cancelled.load(std::memory_order_relaxed); };
    const int firstBlock = row / kBlockRows;
    // Block rows of the patch, each a column of blocks, as the reading gives them.
    std::vector<std::vector<TextBlockRef>> blockRows;
    int rows = 0;

    const auto readWhole = [&] {
        blockRows.clear();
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
    };

    bool whole = text.size() < kParallelChars;
    if (!whole) {
        const QString lead = leadLine(text);
        const std::vector<qsizetype> starts =
            rowStarts(text, lead, static_cast<std::size_t>(fitRows));
        if (starts.empty()) return std::nullopt;
        rows = static_cast<int>(starts.size() - 1);
        const int pieces = (row + rows - 1) / kBlockRows - firstBlock + 1;
        blockRows.assign(static_cast<std::size_t>(pieces), {});
        std::atomic<bool> misread{false};
        std::atomic<int> done{0};
        ForEachPiece(static_cast<std::size_t>(pieces), [&](std::size_t k) {
            if (stopped() || misread.load(std::memory_order_relaxed)) return;
            const int top = (firstBlock + static_cast<int>(k)) * kBlockRows;
            const int from = std::max(row, top), to = std::min(row + rows, top + kBlockRows);
            BlockRow piece(from - top);
            if (!readPiece(text, lead, starts, static_cast<std::size_t>(from - row),
                           static_cast<std::size_t>(to - row), maxCols, piece)) {
                misread.store(true, std::memory_order_relaxed);
                return;
            }
            blockRows[k] = piece.Finish();
            if (work)
                work->percent.store(90 * (done.fetch_add(1, std::memory_order_relaxed) + 1) /
                                        pieces,
                                    std::memory_order_relaxed);
        });
        // Never expected: the parser split lines in a way that pieces cannot follow.
        whole = misread.load();
    }
    if (stopped()) return std::nullopt;
    if (whole) readWhole();
    if (stopped()) return std::nullopt;

    std::size_t width = 0;
    for (const auto& blocks : blockRows)
        width = std::max(width, blocks.size());
    if (width == 0) return std::nullopt;

    const auto patchOf = [&](int at, std::size_t fromCol, std::size_t cols, int count) {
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
    };
    PastePlan plan{patchOf(col, 0, std::min(width, fit), rows), std::nullopt};
    if (spillRows && width == fit + 1 && *spillRows > 0)
        plan.spill = patchOf(0, fit, 1, std::min(rows, *spillRows));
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
