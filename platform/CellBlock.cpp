#include "CellBlock.h"

#include "SysUtils.h"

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
    if (ends.empty()) return {};
    const std::size_t i =
        static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
    const std::size_t from = i ? ends[i - 1] : 0;
    return std::string_view(bytes).substr(from, ends[i] - from);
}

void AppendUtf8(std::string& out, const QString& text) {
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = p[i].unicode() < 0x80;
    if (ascii) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<char>(p[i].unicode());
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::optional<PastePlan> PlanPaste(const QString& text, int col, int row, int fitCols, int fitRows,
                                   std::optional<int> spillRows) {
    if (fitCols <= 0 || fitRows <= 0) return std::nullopt;
    const auto fit = static_cast<std::size_t>(fitCols);
    // One column more than fits tells a block for the spill grid; two more, one that is cut.
    // Kept as UTF-8 row by row: a block of millions of cells would cost several times more
    // as texts.
    struct Row {
        std::string bytes;
        std::vector<std::size_t> ends;
    };
    std::vector<Row> block;
    std::size_t width = 0;
    ForEachCellRow(text, static_cast<std::size_t>(fitRows), spillRows ? fit + 2 : fit,
                   [&](std::vector<QString>& cells) {
                       Row r;
                       r.ends.reserve(cells.size());
                       for (const QString& cell : cells) {
                           AppendUtf8(r.bytes, cell);
                           r.ends.push_back(r.bytes.size());
                       }
                       width = std::max(width, cells.size());
                       block.push_back(std::move(r));
                   });
    if (width == 0) return std::nullopt;
    const int rows = static_cast<int>(block.size());

    const auto patchOf = [&](int at, int cols, int count, std::size_t fromCol) {
        CellPatch p{at, row, cols, count, {}, {}};
        p.ends.reserve(static_cast<std::size_t>(cols) * static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            const Row& source = block[static_cast<std::size_t>(r)];
            for (int c = 0; c < cols; ++c) {
                const std::size_t bc = fromCol + static_cast<std::size_t>(c);
                if (bc < source.ends.size()) {
                    const std::size_t from = bc == 0 ? 0 : source.ends[bc - 1];
                    p.bytes.append(source.bytes, from, source.ends[bc] - from);
                }
                p.ends.push_back(p.bytes.size());
            }
        }
        if (p.bytes.empty()) p.ends.clear();
        return p;
    };
    PastePlan plan{patchOf(col, static_cast<int>(std::min(width, fit)), rows, 0), std::nullopt};
    if (spillRows && width == fit + 1 && *spillRows > 0)
        plan.spill = patchOf(0, 1, std::min(rows, *spillRows), fit);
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
