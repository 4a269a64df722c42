#pragma once
// The string grid: a table view over one model of cell texts.

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>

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

    std::vector<std::vector<std::string>> columns_;
    int rows_ = 0;
    int cols_ = 0;
    bool editable_ = true;
};

} // namespace platform

class TStringGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(int colCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int rowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(bool editable READ Editable WRITE SetEditable)
    Q_PROPERTY(bool rangeSelect READ RangeSelect WRITE SetRangeSelect)
    Q_PROPERTY(int defaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int defaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    // The colour of fixed cells; kept for the layout although the grids have none.
    Q_PROPERTY(QColor fixedColor READ FixedColor WRITE SetFixedColor)

public:
    explicit TStringGrid(QWidget* parent = nullptr);

    // Column first, then row; a cell never set, or outside the shape, reads "".
    QString Cells(int col, int row) const;
    // Cells outside the shape are not written.
    void SetCells(int col, int row, const QString& text);
    // The UTF-8 text, valid until the cell or the shape changes. Reading from several threads
    // at once is safe while nothing writes.
    std::string_view CellUtf8(int col, int row) const { return model_->Utf8(col, row); }
    // Rows 0..texts.size()-1 of one column (those inside the shape), with one dataChanged that
    // spans the rows whose text changed.
    void SetColumnTexts(int col, const std::vector<QString>& texts);

    int RowCount() const { return model_->rowCount(); }
    void SetRowCount(int rows) { model_->SetRows(rows); }
    int ColCount() const { return model_->columnCount(); }
    void SetColCount(int cols) { model_->SetCols(cols); }

    bool Editable() const { return model_->Editable(); }
    void SetEditable(bool on);
    bool RangeSelect() const;
    void SetRangeSelect(bool on);
    int DefaultColWidth() const;
    void SetDefaultColWidth(int px);
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int px);
    QColor FixedColor() const { return fixedColor_; }
    void SetFixedColor(const QColor& c) { fixedColor_ = c; }

    platform::CellModel& Model() { return *model_; }

protected slots:
    // Tab in a cell's editor keeps the text and moves on to the next control, as Tab does
    // elsewhere in the grid, instead of opening the next cell.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    platform::CellModel* model_; // owned as a child
    QColor fixedColor_;
};
