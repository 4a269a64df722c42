#include "widgets/GridAccessible.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace platform {

namespace {

// An interface is held under its kind, row and column.
enum class Kind : quint64 { Cell = 0, RowHeader = 1, ColumnHeader = 2 };

quint64 keyOf(Kind kind, int row, int col) {
    return (quint64(kind) << 60) | (quint64(std::uint32_t(row)) << 30) |
           quint64(std::uint32_t(col));
}
Kind kindOf(quint64 key) {
    return Kind(key >> 60);
}
int rowOf(quint64 key) {
    return int((key >> 30) & ((quint64{1} << 30) - 1));
}
int colOf(quint64 key) {
    return int(key & ((quint64{1} << 30) - 1));
}

// Below this many, interfaces are never let go: a reader walking a small grid keeps its cells.
constexpr int kAlwaysHeld = 512;

GridAccessible* gridOf(QTableView* view) {
    return view ? dynamic_cast<GridAccessible*>(QAccessible::queryAccessibleInterface(view))
                : nullptr;
}

bool onScreen(QTableView* view, const QModelIndex& index) {
    return view->isVisible() && view->viewport()->rect().intersects(view->visualRect(index));
}

// One cell of the grid. It stands for a place, (row, column), not for a text: the text is
// read from the model whenever it is asked.
class GridCell : public QAccessibleInterface,
                 public QAccessibleTableCellInterface,
                 public QAccessibleActionInterface {
public:
    GridCell(QTableView* view, int row, int col) : view_(view), row_(row), col_(col) {}

    bool isValid() const override {
        return view_ && view_->model() && row_ < view_->model()->rowCount() &&
               col_ < view_->model()->columnCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        const QModelIndex at = index();
        switch (t) {
        case QAccessible::Name: {
            const QVariant whole = at.data(Qt::AccessibleTextRole);
            return whole.isValid() ? whole.toString() : at.data(Qt::DisplayRole).toString();
        }
        case QAccessible::Description:
            return at.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    // A reader may write a cell as typing does (through the model, so the edit can be undone),
    // but not while the grid is disabled.
    void setText(QAccessible::Text t, const QString& text) override {
        if ((t != QAccessible::Name && t != QAccessible::Value) || !writable()) return;
        view_->model()->setData(index(), text, Qt::EditRole);
    }
    QRect rect() const override {
        if (!isValid() || !view_->isVisible()) return {};
        const QRect r = view_->visualRect(index());
        return r.translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        const QModelIndex at = index();
        const Qt::ItemFlags flags = at.flags();
        st.selectable = (flags & Qt::ItemIsSelectable) != 0;
        st.selected = isSelected();
        st.focusable = true;
        st.focused = view_->hasFocus() && view_->currentIndex() == at;
        st.active = view_->currentIndex() == at;
        st.editable = (flags & Qt::ItemIsEditable) != 0;
        st.disabled = !view_->isEnabled();
        if (!view_->isVisible())
            st.invisible = true;
        else if (!onScreen(view_, at))
            st.offscreen = true;
        return st;
    }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override {
        return isValid() && view_->selectionModel() && view_->selectionModel()->isSelected(index());
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        return headers(Qt::Horizontal, col_);
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        return headers(Qt::Vertical, row_);
    }
    int columnIndex() const override { return col_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface: select or unselect the cell, make it current. None while
    // the grid is disabled.
    QStringList actionNames() const override {
        if (!isValid() || !view_->isEnabled()) return {};
        return {toggleAction(), setFocusAction()};
    }
    void doAction(const QString& name) override {
        if (!isValid() || !view_->isEnabled() || !view_->selectionModel()) return;
        const QModelIndex at = index();
        if (name == toggleAction()) {
            if (view_->selectionMode() == QAbstractItemView::NoSelection) return;
            view_->selectionModel()->select(at, isSelected() ? QItemSelectionModel::Deselect
                                                             : QItemSelectionModel::ClearAndSelect);
        } else if (name == setFocusAction()) {
            view_->setCurrentIndex(at);
            view_->setFocus(Qt::OtherFocusReason);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QModelIndex index() const { return view_->model()->index(row_, col_); }
    bool writable() const {
        return isValid() && view_->isEnabled() && (index().flags() & Qt::ItemIsEditable);
    }
    QList<QAccessibleInterface*> headers(Qt::Orientation orientation, int section) const {
        GridAccessible* grid = isValid() ? gridOf(view_) : nullptr;
        QAccessibleInterface* header = grid ? grid->headerCell(orientation, section) : nullptr;
        return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
    }

    QPointer<QTableView> view_;
    int row_, col_;
};

// The header of a row or a column: its text is the model's header text (the number of the
// row or the column), whether or not the grid shows its headers.
class GridHeaderCell : public QAccessibleInterface {
public:
    GridHeaderCell(QTableView* view, Qt::Orientation orientation, int section)
        : view_(view), orientation_(orientation), section_(section) {}

    bool isValid() const override {
        if (!view_ || !view_->model()) return false;
        return section_ < (orientation_ == Qt::Horizontal ? view_->model()->columnCount()
                                                          : view_->model()->rowCount());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        return view_->model()->headerData(section_, orientation_).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        QHeaderView* header =
            orientation_ == Qt::Horizontal ? view_->horizontalHeader() : view_->verticalHeader();
        if (!header->isVisible()) return {};
        const int at = header->sectionViewportPosition(section_);
        const int size = header->sectionSize(section_);
        const QRect r = orientation_ == Qt::Horizontal ? QRect(at, 0, size, header->height())
                                                       : QRect(0, at, header->width(), size);
        return r.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override {
        return orientation_ == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        QHeaderView* header =
            orientation_ == Qt::Horizontal ? view_->horizontalHeader() : view_->verticalHeader();
        st.invisible = !header->isVisible();
        st.disabled = !view_->isEnabled();
        return st;
    }

private:
    QPointer<QTableView> view_;
    Qt::Orientation orientation_;
    int section_;
};

QAccessibleInterface* gridFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("TStringGrid")) return nullptr;
    if (auto* view = qobject_cast<QTableView*>(object)) return new GridAccessible(view);
    return nullptr;
}

} // namespace

void InstallGridAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    (void)installed;
}

void AnnounceCurrentCell(QTableView* view, const QModelIndex& current) {
    if (!QAccessible::isActive() || !current.isValid() || !view->model()) return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(current.row() * view->model()->columnCount() + current.column());
    QAccessible::updateAccessibility(&event);
}

void AnnounceSelection(QTableView* view, const QItemSelection& selected,
                       const QItemSelection& deselected) {
    if (!QAccessible::isActive() || !view->model()) return;
    const int cols = view->model()->columnCount();
    // The first cell of the first range, as the view names it, without listing the ranges.
    const auto announce = [&](const QItemSelection& ranges, QAccessible::Event type) {
        for (const QItemSelectionRange& range : ranges) {
            if (!range.isValid() || range.isEmpty()) continue;
            QAccessibleEvent event(view, type);
            event.setChild(range.top() * cols + range.left());
            QAccessible::updateAccessibility(&event);
            return;
        }
    };
    announce(selected, QAccessible::SelectionAdd);
    announce(deselected, QAccessible::SelectionRemove);
}

GridAccessible::GridAccessible(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}

GridAccessible::~GridAccessible() {
    for (QAccessible::Id id : std::as_const(held_))
        if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
}

QAccessible::State GridAccessible::state() const {
    QAccessible::State st = QAccessibleWidget::state();
    st.multiSelectable = view()->selectionMode() != QAbstractItemView::NoSelection &&
                         view()->selectionMode() != QAbstractItemView::SingleSelection;
    return st;
}

QTableView* GridAccessible::view() const {
    return static_cast<QTableView*>(widget());
}

void* GridAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

int GridAccessible::rowCount() const {
    return view()->model() ? view()->model()->rowCount() : 0;
}

int GridAccessible::columnCount() const {
    return view()->model() ? view()->model()->columnCount() : 0;
}

int GridAccessible::childCount() const {
    return rowCount() * columnCount();
}

QAccessibleInterface* GridAccessible::child(int index) const {
    const int cols = columnCount();
    if (index < 0 || cols <= 0 || index >= childCount()) return nullptr;
    return cellAt(index / cols, index % cols);
}

int GridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* cell = child ? dynamic_cast<const GridCell*>(child) : nullptr;
    if (!cell || !cell->isValid() || cell->parent() != this) return -1;
    return cell->rowIndex() * columnCount() + cell->columnIndex();
}

QAccessibleInterface* GridAccessible::childAt(int x, int y) const {
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(at);
    return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
}

QAccessibleInterface* GridAccessible::focusChild() const {
    const QModelIndex current = view()->currentIndex();
    if (!view()->hasFocus() || !current.isValid()) return nullptr;
    return cellAt(current.row(), current.column());
}

QAccessibleInterface* GridAccessible::held(quint64 key) const {
    const auto found = held_.constFind(key);
    if (found == held_.constEnd()) return nullptr;
    if (QAccessibleInterface* iface = QAccessible::accessibleInterface(found.value())) return iface;
    held_.erase(found);
    return nullptr;
}

QAccessibleInterface* GridAccessible::hold(quint64 key, QAccessibleInterface* made) const {
    trim();
    held_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

QAccessibleInterface* GridAccessible::cellAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    const quint64 key = keyOf(Kind::Cell, row, column);
    if (QAccessibleInterface* iface = held(key)) return iface;
    return hold(key, new GridCell(view(), row, column));
}

QAccessibleInterface* GridAccessible::headerCell(Qt::Orientation orientation, int section) const {
    const int count = orientation == Qt::Horizontal ? columnCount() : rowCount();
    if (section < 0 || section >= count) return nullptr;
    const quint64 key = orientation == Qt::Horizontal ? keyOf(Kind::ColumnHeader, 0, section)
                                                      : keyOf(Kind::RowHeader, section, 0);
    if (QAccessibleInterface* iface = held(key)) return iface;
    return hold(key, new GridHeaderCell(view(), orientation, section));
}

QRect GridAccessible::VisibleCells() const {
    const int rows = rowCount(), cols = columnCount();
    if (rows <= 0 || cols <= 0) return {};
    const QRect area = view()->viewport()->rect();
    int top = view()->rowAt(area.top()), left = view()->columnAt(area.left());
    if (top < 0 || left < 0) return {};
    int bottom = view()->rowAt(area.bottom()), right = view()->columnAt(area.right());
    if (bottom < 0) bottom = rows - 1;
    if (right < 0) right = cols - 1;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void GridAccessible::trim() const {
    const QRect visible = VisibleCells();
    const qsizetype limit =
        std::max<qsizetype>(kAlwaysHeld, 4 * (qsizetype(visible.width()) * visible.height() +
                                              visible.width() + visible.height()));
    if (held_.size() < limit) return;
    const QModelIndex current = view()->currentIndex();
    for (auto it = held_.begin(); it != held_.end();) {
        const quint64 key = it.key();
        const int row = rowOf(key), col = colOf(key);
        bool keep = false;
        switch (kindOf(key)) {
        case Kind::Cell:
            keep = visible.contains(col, row) || (current.row() == row && current.column() == col);
            break;
        case Kind::RowHeader:
            keep = (row >= visible.top() && row <= visible.bottom()) || current.row() == row;
            break;
        case Kind::ColumnHeader:
            keep = (col >= visible.left() && col <= visible.right()) || current.column() == col;
            break;
        }
        if (keep) {
            ++it;
        } else {
            QAccessible::deleteAccessibleInterface(it.value());
            it = held_.erase(it);
        }
    }
}

void GridAccessible::dropOutside(int rows, int cols) {
    for (auto it = held_.begin(); it != held_.end();) {
        const quint64 key = it.key();
        const bool inside = kindOf(key) == Kind::ColumnHeader ? colOf(key) < cols
                            : kindOf(key) == Kind::RowHeader
                                ? rowOf(key) < rows
                                : rowOf(key) < rows && colOf(key) < cols;
        if (inside) {
            ++it;
        } else {
            QAccessible::deleteAccessibleInterface(it.value());
            it = held_.erase(it);
        }
    }
}

void GridAccessible::modelChange(QAccessibleTableModelChangeEvent* event) {
    // Cells stand for places, so they stay what they are when rows or columns come or go at
    // the end, as the grid's shape changes; those beyond the new shape go.
    switch (event->modelChangeType()) {
    case QAccessibleTableModelChangeEvent::RowsRemoved:
    case QAccessibleTableModelChangeEvent::ColumnsRemoved:
    case QAccessibleTableModelChangeEvent::ModelReset:
        dropOutside(rowCount(), columnCount());
        break;
    default:
        break;
    }
}

int GridAccessible::selectedCellCount() const {
    if (!view()->selectionModel()) return 0;
    qsizetype cells = 0;
    for (const QItemSelectionRange& range : view()->selectionModel()->selection())
        cells += qsizetype(range.width()) * range.height();
    return int(std::min<qsizetype>(cells, std::numeric_limits<int>::max()));
}

QList<QAccessibleInterface*> GridAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    if (!view()->selectionModel()) return cells;
    const QRect visible = VisibleCells();
    for (const QItemSelectionRange& range : view()->selectionModel()->selection()) {
        const QRect on =
            QRect(QPoint(range.left(), range.top()), QPoint(range.right(), range.bottom()))
                .intersected(visible);
        for (int r = on.top(); r <= on.bottom(); ++r)
            for (int c = on.left(); c <= on.right(); ++c)
                if (QAccessibleInterface* cell = cellAt(r, c)) cells << cell;
    }
    return cells;
}

QString GridAccessible::columnDescription(int column) const {
    return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString()
                           : QString();
}

QString GridAccessible::rowDescription(int row) const {
    return view()->model() ? view()->model()->headerData(row, Qt::Vertical).toString() : QString();
}

QList<int> GridAccessible::selectedColumns() const {
    QList<int> columns;
    if (!view()->selectionModel() || rowCount() <= 0) return columns;
    // A column is selected when one range spans all its rows.
    for (const QItemSelectionRange& range : view()->selectionModel()->selection())
        if (range.top() == 0 && range.bottom() == rowCount() - 1)
            for (int c = range.left(); c <= range.right(); ++c)
                columns << c;
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

QList<int> GridAccessible::selectedRows() const {
    QList<int> rows;
    if (!view()->selectionModel() || columnCount() <= 0) return rows;
    for (const QItemSelectionRange& range : view()->selectionModel()->selection())
        if (range.left() == 0 && range.right() == columnCount() - 1)
            for (int r = range.top(); r <= range.bottom(); ++r)
                rows << r;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int GridAccessible::selectedColumnCount() const {
    return int(selectedColumns().size());
}

int GridAccessible::selectedRowCount() const {
    return int(selectedRows().size());
}

bool GridAccessible::isColumnSelected(int column) const {
    return selectedColumns().contains(column);
}

bool GridAccessible::isRowSelected(int row) const {
    return selectedRows().contains(row);
}

namespace {

// Selects or unselects a whole row or column, as a reader asks; refused while the grid is
// disabled or takes no selection.
bool selectBand(QTableView* view, Qt::Orientation orientation, int section, bool on) {
    QAbstractItemModel* model = view->model();
    if (!model || !view->selectionModel() || !view->isEnabled() ||
        view->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    const int count = orientation == Qt::Horizontal ? model->columnCount() : model->rowCount();
    const int across = orientation == Qt::Horizontal ? model->rowCount() : model->columnCount();
    if (section < 0 || section >= count || across <= 0) return false;
    const QModelIndex first =
        orientation == Qt::Horizontal ? model->index(0, section) : model->index(section, 0);
    const QModelIndex last = orientation == Qt::Horizontal ? model->index(across - 1, section)
                                                           : model->index(section, across - 1);
    // One range at a time: the grid's selection is one rectangle.
    view->selectionModel()->select(QItemSelection(first, last),
                                   on ? QItemSelectionModel::ClearAndSelect
                                      : QItemSelectionModel::Deselect);
    return true;
}

} // namespace

bool GridAccessible::selectRow(int row) {
    return selectBand(view(), Qt::Vertical, row, true);
}

bool GridAccessible::selectColumn(int column) {
    return selectBand(view(), Qt::Horizontal, column, true);
}

bool GridAccessible::unselectRow(int row) {
    return isRowSelected(row) && selectBand(view(), Qt::Vertical, row, false);
}

bool GridAccessible::unselectColumn(int column) {
    return isColumnSelected(column) && selectBand(view(), Qt::Horizontal, column, false);
}

} // namespace platform
