#pragma once
// The cell texts of a string grid, as a table model.

#include "CellBlock.h"

#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Cell texts by column, then row, kept as UTF-8. A column stores only up to the last row ever
// written, so an empty grid of any shape costs next to nothing. Shrinking the shape only hides
// cells: their texts come back when the shape grows again.
class CellModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit CellModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    std::string_view Utf8(int col, int row) const;
    void SetText(int col, int row, const QString& text);
    // The stored texts of a rectangle, hidden ones included.
    CellPatch Capture(int col, int row, int cols, int rows) const;
    // Writes every cell of the patch, hidden ones included, with one dataChanged over the
    // visible cells that changed.
    void Apply(const CellPatch& patch);
    // The columns, and the rows of the given columns, up to the last text ever stored.
    int StoredCols() const { return static_cast<int>(columns_.size()); }
    int StoredRows(int firstCol, int lastCol) const;
    // Edits from the view go here instead of straight into the cell, so they can be undone.
    using EditHandler = std::function<void(int col, int row, const QString& text)>;
    void SetEditHandler(EditHandler handler) { editHandler_ = std::move(handler); }
    // Cells whose text is not a number get a warning background and tooltip.
    bool MarkNonNumbers() const { return markNonNumbers_; }
    void SetMarkNonNumbers(bool on) { markNonNumbers_ = on; }
    void SetColumn(int col, const std::vector<QString>& texts);
    void SetRows(int rows);
    void SetCols(int cols);
    bool Editable() const { return editable_; }
    void SetEditable(bool on) { editable_ = on; }

private:
    bool inShape(int col, int row) const {
        return col >= 0 && row >= 0 && col < cols_ && row < rows_;
    }
    // Stores the text; false when the cell already held it.
    bool store(int col, int row, std::string&& utf8);

    bool isNonNumber(int col, int row) const;

    std::vector<std::vector<std::string>> columns_;
    int rows_ = 0;
    int cols_ = 0;
    bool editable_ = true;
    bool markNonNumbers_ = false;
    EditHandler editHandler_;
};

} // namespace platform
