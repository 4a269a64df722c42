#include "platform/Grids.h"

#include <QHeaderView>

#include <algorithm>

namespace platform {

namespace {
const std::string kEmpty;
}

CellModel::CellModel(QObject* parent) : QAbstractTableModel(parent) {}

int CellModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int CellModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant CellModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const std::string_view text = Utf8(index.column(), index.row());
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool CellModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!editable_ || role != Qt::EditRole || !index.isValid() || index.model() != this)
        return false;
    SetText(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags CellModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (editable_) f |= Qt::ItemIsEditable;
    return f;
}

std::string_view CellModel::Utf8(int col, int row) const {
    if (!inShape(col, row) || static_cast<std::size_t>(col) >= columns_.size()) return kEmpty;
    const auto& column = columns_[static_cast<std::size_t>(col)];
    return static_cast<std::size_t>(row) < column.size() ? column[static_cast<std::size_t>(row)]
                                                         : kEmpty;
}

bool CellModel::store(int col, int row, std::string&& utf8) {
    const auto c = static_cast<std::size_t>(col), r = static_cast<std::size_t>(row);
    if (c >= columns_.size()) {
        if (utf8.empty()) return false;
        columns_.resize(c + 1);
    }
    auto& column = columns_[c];
    if (r >= column.size()) {
        if (utf8.empty()) return false;
        column.resize(r + 1);
    }
    if (column[r] == utf8) return false;
    column[r] = std::move(utf8);
    return true;
}

void CellModel::SetText(int col, int row, const QString& text) {
    if (!inShape(col, row)) return;
    if (store(col, row, text.toStdString())) {
        const QModelIndex at = index(row, col);
        emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
    }
}

void CellModel::SetColumn(int col, const std::vector<QString>& texts) {
    if (col < 0 || col >= cols_) return;
    const int count = static_cast<int>(std::min<std::size_t>(texts.size(), rows_));
    int first = count, last = -1;
    for (int r = 0; r < count; ++r) {
        if (store(col, r, texts[static_cast<std::size_t>(r)].toStdString())) {
            first = std::min(first, r);
            last = r;
        }
    }
    if (last >= 0)
        emit dataChanged(index(first, col), index(last, col), {Qt::DisplayRole, Qt::EditRole});
}

void CellModel::SetRows(int rows) {
    rows = std::max(0, rows);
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

TStringGrid::TStringGrid(QWidget* parent)
    : QTableView(parent), model_(new platform::CellModel(this)) {
    model_->SetRows(5);
    model_->SetCols(5);
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    for (QHeaderView* h : {horizontalHeader(), verticalHeader()}) {
        h->setMinimumSectionSize(1);
        h->setSectionResizeMode(QHeaderView::Fixed);
    }
    SetDefaultColWidth(64);
    SetDefaultRowHeight(24);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(true);
    setWordWrap(false);
    // Text wider than its cell is cut at the cell edge, not shortened with an ellipsis.
    setTextElideMode(Qt::ElideNone);
    // Tab leaves the grid for the next control instead of walking its cells.
    setTabKeyNavigation(false);
    SetEditable(true);
    SetRangeSelect(true);
}

QString TStringGrid::Cells(int col, int row) const {
    const std::string_view text = model_->Utf8(col, row);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void TStringGrid::SetCells(int col, int row, const QString& text) {
    model_->SetText(col, row, text);
}

void TStringGrid::SetColumnTexts(int col, const std::vector<QString>& texts) {
    model_->SetColumn(col, texts);
}

void TStringGrid::SetEditable(bool on) {
    model_->SetEditable(on);
    // Typing into a cell starts editing, as in a spreadsheet.
    setEditTriggers(on ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                             QAbstractItemView::EditKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

bool TStringGrid::RangeSelect() const {
    return selectionMode() == QAbstractItemView::ContiguousSelection;
}

void TStringGrid::SetRangeSelect(bool on) {
    setSelectionMode(on ? QAbstractItemView::ContiguousSelection
                        : QAbstractItemView::SingleSelection);
}

int TStringGrid::DefaultColWidth() const {
    return horizontalHeader()->defaultSectionSize();
}

void TStringGrid::SetDefaultColWidth(int px) {
    horizontalHeader()->setDefaultSectionSize(px);
}

int TStringGrid::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

void TStringGrid::SetDefaultRowHeight(int px) {
    verticalHeader()->setDefaultSectionSize(px);
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const bool tab = hint == QAbstractItemDelegate::EditNextItem ||
                     hint == QAbstractItemDelegate::EditPreviousItem;
    if (!tab || tabKeyNavigation()) return QTableView::closeEditor(editor, hint);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}
