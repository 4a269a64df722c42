#include "CellBlock.h"

#include "SysUtils.h"

#include <QStringView>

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
