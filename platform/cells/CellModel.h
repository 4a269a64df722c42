#pragma once
// The cell texts of a string grid, as a table model.

#include "cells/CellBlock.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class CellModel;

// A change of one grid's cells made ready before any cell changes: the blocks it replaces and
// the blocks it puts in, for the blocks whose texts differ. Both sides are shared with the grid
// where they can be: a paste hands its blocks over, and a step keeps the grid's old ones.
struct CellChange {
    struct Entry {
        int col = -1, block = 0; // col < 0: no entry
        TextBlockRef before, after;
    };
    QPointer<CellModel> model;
    // The rectangle written (hidden cells included); only its cells change.
    int col = 0, row = 0, cols = 0, rows = 0;
    std::vector<Entry> entries; // by column, then block
    std::size_t beforeBytes = 0, afterBytes = 0;

    bool Empty() const { return entries.empty(); }
    // The memory that each side holds, beside the entries themselves.
    std::size_t Held(bool after) const {
        return (after ? afterBytes : beforeBytes) + entries.capacity() * sizeof(Entry);
    }
};

// What putting one side of a change back gives each of its entries: the blocks, and the
// Sum() of each, read where the block is at hand (on the threads that make them ready).
struct RestoredBlocks {
    std::vector<TextBlockRef> blocks;
    std::vector<std::uint64_t> sums;
};

// Cell texts by column, in blocks of kBlockRows rows (see TextBlock), kept as UTF-8. Only
// blocks that hold a text take memory, so an empty grid of any shape costs next to nothing.
// Shrinking the shape only hides cells: their texts come back when the shape grows again.
//
// Every change is made ready first, which may fail, and then put in, which cannot; so a
// failure leaves the cells as they were.
class CellModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The value a cell's text stands for with all its digits (a double), where the program
    // wrote the text as a rounding of it; none once the text has changed since.
    static constexpr int ExactValueRole = Qt::UserRole;
    // Lines the program gives about a cell's value (of an answer: its exact value, how many of
    // its digits are right), shown when the cell is hovered; none once the text has changed.
    static constexpr int ValueNoteRole = Qt::UserRole + 1;

    explicit CellModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The text, valid until a cell of the same column and block of kBlockRows rows changes (a
    // change of shape leaves it). Several threads may read at once while nothing writes.
    std::string_view Utf8(int col, int row) const {
        if (!inShape(col, row)) return {};
        return blockAt(col, row / kBlockRows).Text(row % kBlockRows);
    }
    void SetText(int col, int row, const QString& text);
    // Edits from the view go here instead of straight into the cell, so they can be undone.
    using EditHandler = std::function<void(int col, int row, const QString& text)>;
    void SetEditHandler(EditHandler handler) { editHandler_ = std::move(handler); }
    // Cells whose text is not a number get a warning background and tooltip.
    bool MarkNonNumbers() const { return markNonNumbers_; }
    void SetMarkNonNumbers(bool on) { markNonNumbers_ = on; }
    // The grid's state told cell by cell: a line that every cell holding a text adds to its
    // accessible description, after its own hint, so that a screen reader moving through the
    // cells hears what their tint or greying shows.
    void SetCellNote(const QString& note) { cellNote_ = note; }
    // Rows 0..texts.size()-1 of one column (those inside the shape), with one dataChanged that
    // spans the rows whose text changed. exact: the values the texts stand for, if they round
    // them (ExactValueRole), and notes: what the program says of each value (ValueNoteRole),
    // both until their texts change.
    void SetColumn(int col, const std::vector<QString>& texts,
                   const std::vector<double>& exact = {}, const std::vector<QString>& notes = {});
    // The notes of rows 0..notes.size()-1 of one column, the texts unchanged.
    void SetNotes(int col, const std::vector<QString>& notes);
    void SetRows(int rows);
    void SetCols(int cols);
    bool Editable() const { return editable_; }
    void SetEditable(bool on) { editable_ = on; }

    // Changes made ready: they only read the cells, so they may run on another thread while
    // nothing writes. Each writes every cell of its rectangle, hidden ones included.
    CellChange PrepareText(int col, int row, const QString& text);
    CellChange PreparePatch(const CellPatch& patch, CellWork* work = nullptr);
    CellChange PrepareClear(int col, int row, int cols, int rows);
    // What putting one side of the change back gives each entry's block: that side's block
    // when the cells are as the other side left them, else the cells with the change's
    // rectangle taken from that side.
    RestoredBlocks Restore(const CellChange& change, bool after, CellWork* work = nullptr) const;
    // Makes room for the change's blocks; changes no text, but may fail.
    void MakeRoom(const CellChange& change);
    // Puts the blocks of Restore in, after MakeRoom, and tells the views.
    void Install(const CellChange& change, RestoredBlocks& restored) noexcept;

    // What the cells take from the heap: blocks and their tables.
    std::size_t Memory() const;

    // A fingerprint of the texts of the cells inside the shape: the same texts at the same
    // places give the same fingerprint however they came there (typed, pasted, undone, or
    // hidden and shown by the shape), other texts another one but for a chance of about 2^-64.
    // Kept by every change of a text or of the shape at the cost of the blocks it touches.
    std::uint64_t Fingerprint() const { return fingerprint_; }

private:
    bool inShape(int col, int row) const {
        return col >= 0 && row >= 0 && col < cols_ && row < rows_;
    }
    const TextBlockRef& blockAt(int col, int block) const {
        static const TextBlockRef none;
        if (static_cast<std::size_t>(col) >= columns_.size()) return none;
        const auto& blocks = columns_[static_cast<std::size_t>(col)];
        return static_cast<std::size_t>(block) < blocks.size()
                   ? blocks[static_cast<std::size_t>(block)]
                   : none;
    }
    CellChange prepare(int col, int row, int cols, int rows, const CellPatch* patch,
                       CellWork* work);
    void notify(int left, int top, int right, int bottom) noexcept;

    bool isNonNumber(int col, int row) const;
    // What a block adds to the fingerprint at (col, block) with the shape's rows; sum: the
    // block's Sum(), kept in sums_ so that a change of many blocks reads them in a row.
    static std::uint64_t placed(int col, int block, const TextBlockRef& texts, std::uint64_t sum,
                                int rows) noexcept;
    // The sum of placed over the stored blocks of columns [colFrom, colTo) and blocks
    // [blockFrom, blockTo] with the shape's rows.
    std::uint64_t placedSum(int colFrom, int colTo, int blockFrom, int blockTo,
                            int rows) const noexcept;

    std::vector<std::vector<TextBlockRef>> columns_;
    std::vector<std::vector<std::uint64_t>> sums_; // the Sum() of each block of columns_
    int rows_ = 0;
    int cols_ = 0;
    bool editable_ = true;
    bool markNonNumbers_ = false;
    QString cellNote_;
    EditHandler editHandler_;
    // By column, then row; NaN where no value was given or the text has changed since.
    std::vector<std::vector<double>> exact_;
    std::vector<std::vector<QString>> notes_; // by column, then row; empty: none
    std::uint64_t fingerprint_ = 0;           // the sum of placed over the cells in the shape
};

} // namespace platform
