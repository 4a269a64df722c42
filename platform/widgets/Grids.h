#pragma once
// The string grid: a table view over one model of cell texts, with the keys of a spreadsheet.
// What the keys do to the cells is in GridCommands, what the clipboard carries in
// cells/Clipboard, what hovering shows in CellToolTip.

#include "cells/CellModel.h"
#include "widgets/CellDelegate.h"

#include <QTableView>

#include <string_view>
#include <vector>

class TStringGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(int colCount READ ColCount WRITE SetColCount)
    Q_PROPERTY(int rowCount READ RowCount WRITE SetRowCount)
    Q_PROPERTY(bool editable READ Editable WRITE SetEditable)
    Q_PROPERTY(bool rangeSelect READ RangeSelect WRITE SetRangeSelect)
    Q_PROPERTY(int defaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
    Q_PROPERTY(int defaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
    // The grid, among the window's, that takes the column a paste brings beyond this grid's
    // right edge: A's spill grid is B, so a block of n rows of n + 1 values fills the system.
    Q_PROPERTY(QString spillGrid READ SpillGrid WRITE SetSpillGrid)
    Q_PROPERTY(bool markNonNumbers READ MarkNonNumbers WRITE SetMarkNonNumbers)
    Q_PROPERTY(bool warning READ Warning WRITE SetWarning)
    Q_PROPERTY(bool zeroCells READ ZeroCells WRITE SetZeroCells)
    Q_PROPERTY(bool stale READ Stale WRITE SetStale)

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
    // spans the rows whose text changed. This is how the program writes its answer into a
    // grid: the texts are current and trusted again, so the stale and warning states end.
    // exact: the values the texts stand for, if they round them (the model's ExactValueRole);
    // hovering a cell shows its value with all its digits until its text changes, and the
    // cell's note (ValueNoteRole), when given.
    void SetColumnTexts(int col, const std::vector<QString>& texts,
                        const std::vector<double>& exact = {},
                        const std::vector<QString>& notes = {});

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
    QString SpillGrid() const { return spillGrid_; }
    void SetSpillGrid(const QString& name) { spillGrid_ = name; }
    bool MarkNonNumbers() const { return model_->MarkNonNumbers(); }
    void SetMarkNonNumbers(bool on);

    // The answer's states. A warning tints every cell that has no background of its own: the
    // answer may be arbitrarily wrong. firstLine, when given and not already the first line
    // of the grid's tooltip, is put before it and before the accessible description.
    bool Warning() const { return warning_; }
    void SetWarning(bool on, const QString& firstLine = {});
    // The answer counted cells of its system that are not numbers as 0: a tint of its own.
    bool ZeroCells() const { return zeroCells_; }
    void SetZeroCells(bool on);
    // Stale: the texts belong to a system that has changed since (grey italics); the tooltip
    // and the accessible description say so first. A grid that holds no text is never stale.
    bool Stale() const { return stale_; }
    void SetStale(bool on);

    platform::CellModel& Model() { return *model_; }
    platform::CellDelegate& Delegate() { return *delegate_; }

    // What the user sees of a cell: the text it is drawn as (the cell's text, or a form of it
    // that fits its width) and what hovering it shows.
    QString DrawnText(int col, int row) const;
    QString CellToolTip(int col, int row) const;
    // The style option the grid paints the cell with.
    QStyleOptionViewItem CellOption(int col, int row) const;

    // The commands of the keys, for callers other than the keyboard.
    // The selected cells (their bounding rectangle) as tab-separated rows and, so that
    // spreadsheets take them as cells, as an HTML table.
    void CopySelection();
    // A block from the clipboard into the cells from the current one, cut at the edges; the
    // block's top-left cell is current after it, with nothing selected. A clipboard with no
    // value to paste (no text, or only separators) changes nothing and is said to hold none.
    void PasteClipboard();
    // Empties the selected cells.
    void DeleteSelected();
    void Undo();
    void Redo();

    // What the commands of GridCommands ask of the view.
    // (col, row) of the top-left and bottom-right cells of the selection, or of the current
    // cell when nothing is selected; false when there is neither.
    bool SelectedRect(QPoint& topLeft, QPoint& bottomRight) const;
    // The window's grid named by spillGrid when it takes edits, else null.
    TStringGrid* SpillTarget() const;
    // The cells of the rectangle (cut at the shape) become the selection, its top-left current.
    void SelectCells(int col, int row, int cols, int rows);
    // After a paste at (col, row): that cell is current, nothing is selected, and it is shown.
    void SettleAfterPaste(int col, int row);

signals:
    // A key reached the grid; a handler's exception goes to the standard error box.
    void OnKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

protected slots:
    // Tab in a cell's editor keeps the text and moves on to the next control, as Tab does
    // elsewhere in the grid, instead of opening the next cell.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    // A screen reader hears of the current cell and of a selection by their first cell
    // (GridAccessible), not by a list of every selected cell, which the table view would make.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    bool command(QKeyEvent* event);
    // Enter: the next cell to the right, wrapping to the next row's first; back: the other way.
    void moveByEnter(bool back);
    // Puts the lines of the stale and warning states before the tooltip and the description
    // that the program set, in place of the lines put there before.
    void showState();

    platform::CellModel* model_;       // owned as a child
    platform::CellDelegate* delegate_; // owned as a child
    QString spillGrid_;
    bool warning_ = false;
    bool zeroCells_ = false;
    bool stale_ = false;
    QString warningLine_;
    QStringList stateLines_; // the lines showState put before the program's hint
};
