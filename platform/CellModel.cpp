#include "CellModel.h"

#include "SysUtils.h"
#include "Texts.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {
const std::string kEmpty;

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
    case Qt::AccessibleDescriptionRole:
        if (isNonNumber(index.column(), index.row())) return texts::kNonNumberHint;
        return {};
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

CellPatch CellModel::Capture(int col, int row, int cols, int rows) const {
    CellPatch patch{col, row, std::max(0, cols), std::max(0, rows), {}, {}};
    const auto stored = [this](int c, int r) -> std::string_view {
        if (c < 0 || r < 0 || static_cast<std::size_t>(c) >= columns_.size()) return {};
        const auto& column = columns_[static_cast<std::size_t>(c)];
        return static_cast<std::size_t>(r) < column.size() ? column[static_cast<std::size_t>(r)]
                                                           : std::string_view();
    };
    bool any = false;
    for (int r = 0; r < patch.rows && !any; ++r)
        for (int c = 0; c < patch.cols && !any; ++c)
            any = !stored(col + c, row + r).empty();
    if (!any) return patch;
    patch.ends.reserve(static_cast<std::size_t>(patch.cols) * static_cast<std::size_t>(patch.rows));
    for (int r = 0; r < patch.rows; ++r)
        for (int c = 0; c < patch.cols; ++c) {
            patch.bytes += stored(col + c, row + r);
            patch.ends.push_back(patch.bytes.size());
        }
    return patch;
}

void CellModel::Apply(const CellPatch& patch) {
    int first = std::numeric_limits<int>::max(), last = -1, left = first, right = -1;
    // Row by row: the columns written side by side stay in the cache.
    for (int r = 0; r < patch.rows; ++r) {
        const int row = patch.row + r;
        if (row < 0) continue;
        for (int c = 0; c < patch.cols; ++c) {
            const int col = patch.col + c;
            if (col < 0) continue;
            const std::string_view text = patch.Text(c, r);
            if (store(col, row, std::string(text)) && inShape(col, row)) {
                first = std::min(first, row);
                last = std::max(last, row);
                left = std::min(left, col);
                right = std::max(right, col);
            }
        }
    }
    if (last >= 0)
        emit dataChanged(index(first, left), index(last, right), {Qt::DisplayRole, Qt::EditRole});
}

int CellModel::StoredRows(int firstCol, int lastCol) const {
    std::size_t rows = 0;
    for (int c = std::max(0, firstCol);
         c <= lastCol && static_cast<std::size_t>(c) < columns_.size(); ++c)
        rows = std::max(rows, columns_[static_cast<std::size_t>(c)].size());
    return static_cast<int>(rows);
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
