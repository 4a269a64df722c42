#pragma once
// The string grid: a table view over one model of cell texts.

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QTableView>

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The texts of a rectangle of cells, packed into one buffer, row by row as a pasted block comes.
// A patch of only empty cells keeps no ends at all, so clearing a large block costs next to
// nothing.
struct CellPatch {
    int col = 0, row = 0, cols = 0, rows = 0;
    std::string bytes;
    std::vector<std::size_t> ends; // end of each cell's text in bytes; empty: all cells empty

    std::string_view Text(int c, int r) const;
    std::size_t Bytes() const { return bytes.size() + ends.size() * sizeof(std::size_t); }
};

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

// The edits, pastes and clears of a form's grids, undone and redone in order. One history
// serves all grids of a window, so a paste that filled two grids is one step.
class EditHistory : public QObject {
    Q_OBJECT

public:
    struct Change {
        QPointer<CellModel> model;
        CellPatch before, after;
    };
    using Step = std::vector<Change>;

    explicit EditHistory(QObject* parent = nullptr) : QObject(parent) {}

    // The history of w's window, made on first use.
    static EditHistory& Of(QWidget* w);

    // Applies the step and records it; the steps that were undone are dropped.
    void Do(Step step);
    // The step undone or redone, or null when there is none.
    const Step* Undo();
    const Step* Redo();

    // Older steps are dropped while the history holds more than this, but the last step is
    // always kept, however large.
    std::size_t Budget() const { return budget_; }
    void SetBudget(std::size_t bytes);
    std::size_t Bytes() const { return bytes_; }
    std::size_t UndoCount() const { return done_; }
    std::size_t RedoCount() const { return steps_.size() - done_; }

private:
    static std::size_t bytesOf(const Step& step);
    void trim();

    std::deque<Step> steps_;
    std::size_t done_ = 0;
    std::size_t bytes_ = 0;
    std::size_t budget_ = std::size_t{64} << 20;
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
    // The grid, among the window's, that takes the column a paste brings beyond this grid's
    // right edge: A's spill grid is B, so a block of n rows of n + 1 values fills the system.
    Q_PROPERTY(QString spillGrid READ SpillGrid WRITE SetSpillGrid)
    Q_PROPERTY(bool markNonNumbers READ MarkNonNumbers WRITE SetMarkNonNumbers)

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
    QString SpillGrid() const { return spillGrid_; }
    void SetSpillGrid(const QString& name) { spillGrid_ = name; }
    bool MarkNonNumbers() const { return model_->MarkNonNumbers(); }
    void SetMarkNonNumbers(bool on);

    platform::CellModel& Model() { return *model_; }

    // The commands of the keys, for callers other than the keyboard.
    // The selected cells (their bounding rectangle) as tab-separated rows.
    void CopySelection();
    // A block from the clipboard into the cells from the current one, cut at the edges.
    void PasteClipboard();
    // Empties the selected cells.
    void DeleteSelected();
    void Undo();
    void Redo();

signals:
    // A key reached the grid; a handler's exception goes to the standard error box.
    void OnKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;

protected slots:
    // Tab in a cell's editor keeps the text and moves on to the next control, as Tab does
    // elsewhere in the grid, instead of opening the next cell.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool command(QKeyEvent* event);
    // (col, row) of the top-left and bottom-right cells of the selection, or of the current
    // cell when nothing is selected; false when there is neither.
    bool selectedRect(QPoint& topLeft, QPoint& bottomRight) const;
    TStringGrid* spillTarget() const;
    void recordEdit(int col, int row, const QString& text);
    void select(const platform::CellPatch& patch);

    platform::CellModel* model_; // owned as a child
    QColor fixedColor_;
    QString spillGrid_;
};
