#pragma once
// What a screen reader is told of a grid: the table, its cells and their row and column
// headers, made as the reader asks for them and kept for the cells on screen only, so that a
// grid of 25 million cells costs a screen reader no more than one of a hundred. Selections and
// the current cell are announced by their first cell, never cell by cell.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelection>
#include <QPointer>
#include <QRect>

class QTableView;

namespace platform {

// Makes the grids of the program (TStringGrid) answer through GridAccessible. Idempotent; the
// grid calls it when it is made.
void InstallGridAccessibility();

// What the grid tells a screen reader of a new current cell and of a change of the selection:
// the first cell of each, at the cost of one cell whatever the size of the ranges.
void AnnounceCurrentCell(QTableView* view, const QModelIndex& current);
void AnnounceSelection(QTableView* view, const QItemSelection& selected,
                       const QItemSelection& deselected);

// The grid as a table. Its children are the cells, row by row (index row × columns + column);
// an interface is made for a cell when a reader asks for it, and those of cells that have left
// the screen are let go once there are more of them than a few screens' worth.
class GridAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit GridAccessible(QTableView* view);
    ~GridAccessible() override;

    void* interface_cast(QAccessible::InterfaceType t) override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    // Every selected cell is counted; those on screen are listed.
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    // Refused while the grid is disabled, as clicks are.
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

    // The header of a row (Qt::Vertical) or a column (Qt::Horizontal), made when asked.
    QAccessibleInterface* headerCell(Qt::Orientation orientation, int section) const;
    // How many cell and header interfaces the grid holds now.
    int HeldInterfaces() const { return int(held_.size()); }
    // The cells on screen: rows top..bottom, columns left..right (empty when none shows).
    QRect VisibleCells() const;

private:
    QTableView* view() const;
    QAccessibleInterface* hold(quint64 key, QAccessibleInterface* made) const;
    QAccessibleInterface* held(quint64 key) const;
    // Lets go of the interfaces of cells and headers that are off screen and not current.
    void trim() const;
    void dropOutside(int rows, int cols);

    mutable QHash<quint64, QAccessible::Id> held_;
};

} // namespace platform
