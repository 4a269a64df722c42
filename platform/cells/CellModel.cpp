#include "cells/CellModel.h"

#include "cells/Parallel.h"
#include "text/SysUtils.h"
#include "text/Texts.h"

#include <QColor>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace platform {

namespace {
constexpr std::size_t kShownBytes = 4096;

// Light amber, the usual hue of a warning, dark text stays readable on it.
const QColor kNonNumberBackground(255, 232, 170);
} // namespace

CellModel::CellModel(QObject* parent) : QAbstractTableModel(parent) {}

int CellModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int CellModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

bool CellModel::isNonNumber(int col, int row) const {
    if (!markNonNumbers_) return false;
    const std::string_view text = Utf8(col, row);
    return !text.empty() &&
           std::isnan(StrToFloatDef(text, std::numeric_limits<double>::quiet_NaN()));
}

QVariant CellModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole: {
        // A cell shows a few characters; laying out a megabyte on every paint would stall the
        // window, so only the start of a long text is shown (the editor gets all of it).
        std::string_view text = Utf8(index.column(), index.row());
        if (text.size() > kShownBytes) {
            std::size_t cut = kShownBytes;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;
            text = text.substr(0, cut);
        }
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    // A screen reader reads the whole text, never the drawing that fits the cell.
    case Qt::AccessibleTextRole:
    case Qt::EditRole: {
        const std::string_view text = Utf8(index.column(), index.row());
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    // Only the cells on screen are asked, so the check costs nothing for a large grid.
    case Qt::BackgroundRole:
        if (isNonNumber(index.column(), index.row())) return kNonNumberBackground;
        return {};
    case Qt::ToolTipRole:
        if (isNonNumber(index.column(), index.row())) return texts::kNonNumberHint;
        return {};
    case ExactValueRole: {
        const auto col = static_cast<std::size_t>(index.column());
        const auto row = static_cast<std::size_t>(index.row());
        if (col >= exact_.size() || row >= exact_[col].size() || std::isnan(exact_[col][row]))
            return {};
        return exact_[col][row];
    }
    case ValueNoteRole: {
        const auto col = static_cast<std::size_t>(index.column());
        const auto row = static_cast<std::size_t>(index.row());
        if (col >= notes_.size() || row >= notes_[col].size() || notes_[col][row].isEmpty())
            return {};
        return notes_[col][row];
    }
    case Qt::AccessibleDescriptionRole: {
        QString lines;
        if (isNonNumber(index.column(), index.row())) lines = texts::kNonNumberHint;
        if (!cellNote_.isEmpty() && !Utf8(index.column(), index.row()).empty())
            lines += (lines.isEmpty() ? QString() : QStringLiteral("\n")) + cellNote_;
        // And what the program says of the cell's value, as hovering shows it.
        const QVariant note = data(index, ValueNoteRole);
        if (note.isValid())
            lines += (lines.isEmpty() ? QString() : QStringLiteral("\n")) + note.toString();
        if (lines.isEmpty()) return {};
        return lines;
    }
    default:
        return {};
    }
}

bool CellModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!editable_ || role != Qt::EditRole || !index.isValid() || index.model() != this)
        return false;
    if (editHandler_)
        editHandler_(index.column(), index.row(), value.toString());
    else
        SetText(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags CellModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (editable_) f |= Qt::ItemIsEditable;
    return f;
}

void CellModel::SetText(int col, int row, const QString& text) {
    if (!inShape(col, row)) return;
    const CellChange change = PrepareText(col, row, text);
    if (change.Empty()) return;
    RestoredBlocks blocks = Restore(change, true);
    MakeRoom(change);
    Install(change, blocks);
}

void CellModel::SetColumn(int col, const std::vector<QString>& texts,
                          const std::vector<double>& exact, const std::vector<QString>& notes) {
    if (col < 0 || col >= cols_) return;
    const int count = static_cast<int>(std::min<std::size_t>(texts.size(), rows_));
    // Room for the values first: once the texts are in, nothing may fail.
    if (exact_.size() <= static_cast<std::size_t>(col)) exact_.resize(col + 1);
    std::vector<double>& values = exact_[static_cast<std::size_t>(col)];
    if (values.size() < static_cast<std::size_t>(count))
        values.resize(count, std::numeric_limits<double>::quiet_NaN());
    if (notes_.size() <= static_cast<std::size_t>(col)) notes_.resize(col + 1);
    std::vector<QString>& said = notes_[static_cast<std::size_t>(col)];
    if (said.size() < static_cast<std::size_t>(count)) said.resize(count);
    CellChange change;
    change.model = this;
    change.col = col;
    change.cols = 1;
    int first = count, last = -1;
    for (int b = 0; b * kBlockRows < count; ++b) {
        const TextBlockRef& current = blockAt(col, b);
        TextBlockBuilder builder;
        for (int r = 0; r < kBlockRows; ++r) {
            const int at = b * kBlockRows + r;
            if (at < count)
                builder.Append(texts[static_cast<std::size_t>(at)]);
            else
                builder.Append(current.Text(r));
        }
        TextBlockRef next = builder.Build();
        for (int r = 0; r < kBlockRows && b * kBlockRows + r < count; ++r) {
            if (next.Text(r) != current.Text(r)) {
                first = std::min(first, b * kBlockRows + r);
                last = b * kBlockRows + r;
            }
        }
        if (TextBlock::SameTexts(current.get(), next.get())) continue;
        change.beforeBytes += current.Memory();
        change.afterBytes += next.Memory();
        change.entries.push_back({col, b, current, std::move(next)});
    }
    if (!change.Empty()) {
        // The rows that changed, for the views.
        change.row = first;
        change.rows = last - first + 1;
        RestoredBlocks blocks = Restore(change, true);
        MakeRoom(change);
        Install(change, blocks);
    }
    for (std::size_t r = 0; r < static_cast<std::size_t>(count); ++r) {
        values[r] = r < exact.size() ? exact[r] : std::numeric_limits<double>::quiet_NaN();
        said[r] = r < notes.size() ? notes[r] : QString();
    }
}

void CellModel::SetNotes(int col, const std::vector<QString>& notes) {
    if (col < 0 || col >= cols_) return;
    const auto count = std::min<std::size_t>(notes.size(), static_cast<std::size_t>(rows_));
    if (notes_.size() <= static_cast<std::size_t>(col)) notes_.resize(col + 1);
    std::vector<QString>& said = notes_[static_cast<std::size_t>(col)];
    if (said.size() < count) said.resize(count);
    std::copy_n(notes.begin(), count, said.begin());
}

CellChange CellModel::PrepareText(int col, int row, const QString& text) {
    CellChange change;
    change.model = this;
    change.col = col;
    change.row = row;
    change.cols = change.rows = 1;
    if (col < 0 || row < 0) return change;
    const int b = row / kBlockRows, r = row % kBlockRows;
    const TextBlockRef& current = blockAt(col, b);
    const QByteArray utf8 = text.toUtf8();
    const std::string_view typed(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (current.Text(r) == typed) return change;
    TextBlockBuilder builder;
    builder.AppendFrom(current.get(), 0, r);
    builder.Append(typed);
    builder.AppendFrom(current.get(), r + 1, kBlockRows);
    TextBlockRef next = builder.Build();
    change.beforeBytes = current.Memory();
    change.afterBytes = next.Memory();
    change.entries.push_back({col, b, current, std::move(next)});
    return change;
}

CellChange CellModel::PreparePatch(const CellPatch& patch, CellWork* work) {
    return prepare(patch.col, patch.row, patch.cols, patch.rows, &patch, work);
}

CellChange CellModel::PrepareClear(int col, int row, int cols, int rows) {
    return prepare(col, row, cols, rows, nullptr, nullptr);
}

CellChange CellModel::prepare(int col, int row, int cols, int rows, const CellPatch* patch,
                              CellWork* work) {
    CellChange change;
    change.model = this;
    change.col = col;
    change.row = row;
    change.cols = std::max(0, cols);
    change.rows = std::max(0, rows);
    if (col < 0 || row < 0 || cols <= 0 || rows <= 0) return change;
    const int first = row / kBlockRows, last = (row + rows - 1) / kBlockRows;
    const auto perColumn = static_cast<std::size_t>(last - first + 1);
    // The entry for column c, block b of the rectangle; col < 0 when the block stays as it is.
    const auto entryOf = [&](int c, int b, CellChange::Entry& e) {
        e.col = -1;
        const TextBlockRef& current = blockAt(c, b);
        if (!patch && !current) return;
        const int top = b * kBlockRows;
        TextBlockRef put;
        if (patch && !patch->blocks.empty())
            put = patch->blocks[static_cast<std::size_t>(c - col) * perColumn +
                                static_cast<std::size_t>(b - first)];
        TextBlockRef merged = MergeBlocks(current, put, std::max(row, top) - top,
                                          std::min(row + rows, top + kBlockRows) - top);
        if (TextBlock::SameTexts(current.get(), merged.get())) return;
        e = {c, b, current, std::move(merged)};
    };

    std::vector<CellChange::Entry>& entries = change.entries;
    if (!patch) {
        // Cells past the last block ever stored are empty already: a whole large grid clears
        // at the cost of the part that holds texts.
        const std::size_t end = std::min(columns_.size(), static_cast<std::size_t>(col) +
                                                              static_cast<std::size_t>(cols));
        CellChange::Entry e;
        for (auto c = static_cast<std::size_t>(col); c < end; ++c) {
            const int stored = std::min(last + 1, static_cast<int>(columns_[c].size()));
            for (int b = first; b < stored; ++b) {
                entryOf(static_cast<int>(c), b, e);
                if (e.col >= 0) entries.push_back(std::move(e));
            }
        }
    } else {
        // Every block of the rectangle, column by column on all cores, then those that change.
        entries.resize(static_cast<std::size_t>(cols) * perColumn);
        constexpr std::size_t kColumnsAPiece = 16;
        const std::size_t pieces =
            (static_cast<std::size_t>(cols) + kColumnsAPiece - 1) / kColumnsAPiece;
        std::atomic<std::size_t> done{0};
        ForEachPiece(
            pieces,
            [&](std::size_t piece) {
                if (work && work->cancelled.load(std::memory_order_relaxed)) return;
                const std::size_t to =
                    std::min(static_cast<std::size_t>(cols), (piece + 1) * kColumnsAPiece);
                for (std::size_t c = piece * kColumnsAPiece; c < to; ++c)
                    for (std::size_t k = 0; k < perColumn; ++k)
                        entryOf(col + static_cast<int>(c), first + static_cast<int>(k),
                                entries[c * perColumn + k]);
                if (work)
                    work->percent.store(
                        90 + static_cast<int>(
                                 9 * (done.fetch_add(1, std::memory_order_relaxed) + 1) / pieces),
                        std::memory_order_relaxed);
            },
            entries.size() < (std::size_t{1} << 14) ? 1 : 0);
        std::erase_if(entries, [](const CellChange::Entry& e) { return e.col < 0; });
        if (entries.capacity() > 2 * entries.size()) entries.shrink_to_fit();
    }
    for (const CellChange::Entry& e : entries) {
        change.beforeBytes += e.before.Memory();
        change.afterBytes += e.after.Memory();
    }
    return change;
}

RestoredBlocks CellModel::Restore(const CellChange& change, bool after, CellWork* work) const {
    RestoredBlocks restored;
    restored.sums.resize(change.entries.size());
    restored.blocks.resize(change.entries.size());
    std::vector<TextBlockRef>& blocks = restored.blocks;
    constexpr std::size_t kEntriesAPiece = 1024;
    const std::size_t pieces = (blocks.size() + kEntriesAPiece - 1) / kEntriesAPiece;
    std::atomic<std::size_t> done{0};
    ForEachPiece(
        pieces,
        [&](std::size_t piece) {
            if (work && work->cancelled.load(std::memory_order_relaxed)) return;
            const std::size_t to = std::min(blocks.size(), (piece + 1) * kEntriesAPiece);
            for (std::size_t i = piece * kEntriesAPiece; i < to; ++i) {
                const CellChange::Entry& e = change.entries[i];
                const TextBlockRef& want = after ? e.after : e.before;
                const TextBlockRef& other = after ? e.before : e.after;
                const TextBlockRef& current = blockAt(e.col, e.block);
                if (current == other || current == want) {
                    blocks[i] = want;
                } else {
                    // The cells changed since, by a write the history does not know: only the
                    // change's own rows go back.
                    const int top = e.block * kBlockRows;
                    blocks[i] =
                        MergeBlocks(current, want, std::max(change.row, top) - top,
                                    std::min(change.row + change.rows, top + kBlockRows) - top);
                }
                restored.sums[i] = blocks[i].Sum();
            }
            if (work)
                work->percent.store(
                    static_cast<int>(99 * (done.fetch_add(1, std::memory_order_relaxed) + 1) /
                                     pieces),
                    std::memory_order_relaxed);
        },
        blocks.size() < (std::size_t{1} << 14) ? 1 : 0);
    return restored;
}

void CellModel::MakeRoom(const CellChange& change) {
    if (change.entries.empty()) return;
    const auto cols = static_cast<std::size_t>(change.entries.back().col) + 1;
    if (columns_.size() < cols) {
        sums_.resize(cols);
        columns_.resize(cols);
    }
    // Entries go by column, then block: the last of a column is its lowest block.
    for (std::size_t i = 0; i < change.entries.size(); ++i) {
        const CellChange::Entry& e = change.entries[i];
        if (i + 1 < change.entries.size() && change.entries[i + 1].col == e.col) continue;
        const auto col = static_cast<std::size_t>(e.col);
        const auto need = static_cast<std::size_t>(e.block) + 1;
        if (columns_[col].size() < need) {
            sums_[col].resize(need);
            columns_[col].resize(need);
        }
    }
}

void CellModel::Install(const CellChange& change, RestoredBlocks& restored) noexcept {
    std::vector<TextBlockRef>& blocks = restored.blocks;
    if (change.entries.empty()) return;
    int left = std::numeric_limits<int>::max(), right = -1;
    for (std::size_t i = 0; i < change.entries.size(); ++i) {
        const CellChange::Entry& e = change.entries[i];
        // The blocks a large change replaces were last touched on other threads: the one
        // that lets go of them asks for them ahead of their turn.
        constexpr std::size_t kAhead = 16;
        if (i + kAhead < blocks.size()) {
            const CellChange::Entry& later = change.entries[i + kAhead];
            __builtin_prefetch(blockAt(later.col, later.block).get());
        }
        const auto col = static_cast<std::size_t>(e.col);
        const auto block = static_cast<std::size_t>(e.block);
        TextBlockRef& slot = columns_[col][block];
        std::uint64_t& sum = sums_[col][block];
        const std::uint64_t next = restored.sums[i];
        if (e.col < cols_)
            fingerprint_ += placed(e.col, e.block, blocks[i], next, rows_) -
                            placed(e.col, e.block, slot, sum, rows_);
        sum = next;
        slot = std::move(blocks[i]);
        left = std::min(left, e.col);
        right = std::max(right, e.col);
    }
    notify(left, change.row, right, change.row + change.rows - 1);
}

void CellModel::notify(int left, int top, int right, int bottom) noexcept {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, cols_ - 1);
    bottom = std::min(bottom, rows_ - 1);
    if (left > right || top > bottom) return;
    // A value stands for its text only as long as the text is the one written with it.
    for (int c = left; c <= right && static_cast<std::size_t>(c) < exact_.size(); ++c) {
        std::vector<double>& values = exact_[static_cast<std::size_t>(c)];
        for (int r = top; r <= bottom && static_cast<std::size_t>(r) < values.size(); ++r)
            values[static_cast<std::size_t>(r)] = std::numeric_limits<double>::quiet_NaN();
    }
    for (int c = left; c <= right && static_cast<std::size_t>(c) < notes_.size(); ++c) {
        std::vector<QString>& said = notes_[static_cast<std::size_t>(c)];
        for (int r = top; r <= bottom && static_cast<std::size_t>(r) < said.size(); ++r)
            said[static_cast<std::size_t>(r)].clear();
    }
    // The cells are in by now. A view that fails to take note of them (its own bookkeeping
    // out of memory) shows them at its next repaint: that failure is no reason to report the
    // change as not made.
    try {
        static const QList<int> roles{Qt::DisplayRole, Qt::EditRole};
        emit dataChanged(index(top, left), index(bottom, right), roles);
    } catch (...) {
    }
}

std::size_t CellModel::Memory() const {
    std::size_t bytes = columns_.capacity() * sizeof(columns_[0]);
    bytes += sums_.capacity() * sizeof(sums_[0]);
    for (const auto& sums : sums_)
        bytes += sums.capacity() * sizeof(std::uint64_t);
    for (const auto& blocks : columns_) {
        bytes += blocks.capacity() * sizeof(TextBlockRef);
        for (const TextBlockRef& b : blocks)
            bytes += b.Memory();
    }
    return bytes;
}

std::uint64_t CellModel::placed(int col, int block, const TextBlockRef& texts, std::uint64_t sum,
                                int rows) noexcept {
    const int inShape = rows - block * kBlockRows;
    if (inShape <= 0 || !texts) return 0;
    // Only the last block of the shape's rows may be cut: its rows are hashed afresh.
    if (inShape < kBlockRows) sum = texts.SumOfRows(inShape);
    if (sum == 0) return 0;
    // The block's place goes in through the mix, so equal blocks at two places add different
    // terms and a text moved to another cell changes the sum.
    const std::uint64_t place =
        ((static_cast<std::uint64_t>(col) << 32) | static_cast<std::uint32_t>(block)) *
        0x9e3779b97f4a7c15ULL;
    return MixHash(sum ^ place);
}

std::uint64_t CellModel::placedSum(int colFrom, int colTo, int blockFrom, int blockTo,
                                   int rows) const noexcept {
    std::uint64_t sum = 0;
    const auto end = std::min(columns_.size(), static_cast<std::size_t>(std::max(colTo, 0)));
    for (auto c = static_cast<std::size_t>(std::max(colFrom, 0)); c < end; ++c) {
        const auto& blocks = columns_[c];
        const auto& sums = sums_[c];
        const auto last = std::min(blocks.size(), static_cast<std::size_t>(blockTo + 1));
        for (auto b = static_cast<std::size_t>(std::max(blockFrom, 0)); b < last; ++b)
            if (sums[b])
                sum += placed(static_cast<int>(c), static_cast<int>(b), blocks[b], sums[b], rows);
    }
    return sum;
}

void CellModel::SetRows(int rows) {
    rows = std::max(0, rows);
    if (rows != rows_) {
        // Only the blocks between the old and the new last row change what they show.
        const int from = std::min(rows, rows_) / kBlockRows;
        const int to = (std::max(rows, rows_) - 1) / kBlockRows;
        fingerprint_ += placedSum(0, cols_, from, to, rows) - placedSum(0, cols_, from, to, rows_);
    }
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
}

void CellModel::SetCols(int cols) {
    cols = std::max(0, cols);
    if (rows_ > 0) {
        const int lastBlock = (rows_ - 1) / kBlockRows;
        if (cols > cols_)
            fingerprint_ += placedSum(cols_, cols, 0, lastBlock, rows_);
        else
            fingerprint_ -= placedSum(cols, cols_, 0, lastBlock, rows_);
    }
    if (cols > cols_) {
        beginInsertColumns({}, cols_, cols - 1);
        cols_ = cols;
        endInsertColumns();
    } else if (cols < cols_) {
        beginRemoveColumns({}, cols, cols_ - 1);
        cols_ = cols;
        endRemoveColumns();
    }
}

} // namespace platform
