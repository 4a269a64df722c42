#include "CellBlock.h"

#include <QStringView>

namespace platform {
namespace {

enum class Split { Tab, Semicolon, Blanks };

bool isBlank(QChar c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::vector<QString> splitLine(QStringView line, Split split, std::size_t maxCols) {
    std::vector<QString> cells;
    if (maxCols == 0) return cells;
    const QChar sep = split == Split::Tab ? QChar('\t') : QChar(';');
    if (line.trimmed().isEmpty() && (split == Split::Blanks || !line.contains(sep))) return cells;
    if (split == Split::Blanks) {
        qsizetype i = 0;
        while (i < line.size()) {
            while (i < line.size() && isBlank(line[i]))
                ++i;
            const qsizetype start = i;
            while (i < line.size() && !isBlank(line[i]))
                ++i;
            if (i > start) cells.push_back(line.mid(start, i - start).toString());
            if (cells.size() == maxCols) break;
        }
        return cells;
    }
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
    for (std::size_t rows = 0; start < all.size() && rows < maxRows; ++rows) {
        qsizetype end = start;
        while (end < all.size() && all[end] != '\n' && all[end] != '\r')
            ++end;
        std::vector<QString> cells = splitLine(all.mid(start, end - start), split, maxCols);
        onRow(cells);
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
