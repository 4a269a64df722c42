#include "Grids.h"

#include "CellBlock.h"
#include "Forms.h"
#include "SysUtils.h"
#include "Texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {
const std::string kEmpty;

constexpr std::size_t kShownBytes = 4096;

// Light amber, the usual hue of a warning, dark text stays readable on it.
const QColor kNonNumberBackground(255, 232, 170);

// Appends text as UTF-8 without a temporary for the common case of ASCII.
void appendUtf8(std::string& out, const QString& text) {
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    bool ascii = true;
    for (qsizetype i = 0; i < n && ascii; ++i)
        ascii = p[i].unicode() < 0x80;
    if (ascii) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n));
        for (qsizetype i = 0; i < n; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<char>(p[i].unicode());
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    out.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}
} // namespace

std::string_view CellPatch::Text(int c, int r) const {
    if (ends.empty()) return {};
    const std::size_t i =
        static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c);
    const std::size_t from = i ? ends[i - 1] : 0;
    return std::string_view(bytes).substr(from, ends[i] - from);
}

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

EditHistory& EditHistory::Of(QWidget* w) {
    QWidget* window = w->window();
    if (auto* h = window->findChild<EditHistory*>(QString(), Qt::FindDirectChildrenOnly)) return *h;
    return *new EditHistory(window);
}

std::size_t EditHistory::bytesOf(const Step& step) {
    std::size_t bytes = 0;
    for (const Change& c : step)
        bytes += c.before.Bytes() + c.after.Bytes();
    return bytes;
}

void EditHistory::Do(Step step) {
    while (steps_.size() > done_) {
        bytes_ -= bytesOf(steps_.back());
        steps_.pop_back();
    }
    for (const Change& c : step)
        if (c.model) c.model->Apply(c.after);
    bytes_ += bytesOf(step);
    steps_.push_back(std::move(step));
    done_ = steps_.size();
    trim();
}

const EditHistory::Step* EditHistory::Undo() {
    if (done_ == 0) return nullptr;
    const Step& step = steps_[--done_];
    for (auto it = step.rbegin(); it != step.rend(); ++it)
        if (it->model) it->model->Apply(it->before);
    return &step;
}

const EditHistory::Step* EditHistory::Redo() {
    if (done_ == steps_.size()) return nullptr;
    const Step& step = steps_[done_++];
    for (const Change& c : step)
        if (c.model) c.model->Apply(c.after);
    return &step;
}

void EditHistory::SetBudget(std::size_t bytes) {
    budget_ = bytes;
    trim();
}

void EditHistory::trim() {
    // The oldest steps go first; the redo steps after done_ stay, the newest one always.
    while (bytes_ > budget_ && steps_.size() > 1 && done_ > 0) {
        bytes_ -= bytesOf(steps_.front());
        steps_.pop_front();
        --done_;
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
    model_->SetEditHandler(
        [this](int col, int row, const QString& text) { recordEdit(col, row, text); });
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

void TStringGrid::SetMarkNonNumbers(bool on) {
    model_->SetMarkNonNumbers(on);
    viewport()->update();
}

void TStringGrid::recordEdit(int col, int row, const QString& text) {
    // Called from the delegate, deep in Qt's frames: nothing may leave here by exception.
    try {
        platform::CellPatch after{col, row, 1, 1, {}, {}};
        if (!text.isEmpty()) {
            platform::appendUtf8(after.bytes, text);
            after.ends.push_back(after.bytes.size());
        }
        platform::CellPatch before = model_->Capture(col, row, 1, 1);
        if (before.Text(0, 0) == after.Text(0, 0)) return;
        platform::EditHistory::Step step;
        step.push_back({model_, std::move(before), std::move(after)});
        platform::EditHistory::Of(this).Do(std::move(step));
    } catch (...) {
        Application->HandleException();
    }
}

bool TStringGrid::selectedRect(QPoint& topLeft, QPoint& bottomRight) const {
    const QItemSelection selection = selectionModel()->selection();
    if (selection.isEmpty()) {
        const QModelIndex at = currentIndex();
        if (!at.isValid()) return false;
        topLeft = bottomRight = QPoint(at.column(), at.row());
        return true;
    }
    int left = std::numeric_limits<int>::max(), top = left, right = -1, bottom = -1;
    for (const QItemSelectionRange& range : selection) {
        left = std::min(left, range.left());
        top = std::min(top, range.top());
        right = std::max(right, range.right());
        bottom = std::max(bottom, range.bottom());
    }
    if (right < 0 || bottom < 0) return false;
    topLeft = QPoint(left, top);
    bottomRight = QPoint(right, bottom);
    return true;
}

TStringGrid* TStringGrid::spillTarget() const {
    if (spillGrid_.isEmpty()) return nullptr;
    auto* grid = window()->findChild<TStringGrid*>(spillGrid_);
    return grid && grid != this && grid->Editable() ? grid : nullptr;
}

void TStringGrid::select(const platform::CellPatch& patch) {
    if (patch.cols <= 0 || patch.rows <= 0) return;
    const int right = std::min(patch.col + patch.cols, ColCount()) - 1;
    const int bottom = std::min(patch.row + patch.rows, RowCount()) - 1;
    if (patch.col > right || patch.row > bottom) return;
    const QModelIndex tl = model_->index(patch.row, patch.col);
    selectionModel()->setCurrentIndex(tl, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(tl, model_->index(bottom, right)),
                             QItemSelectionModel::ClearAndSelect);
}

void TStringGrid::CopySelection() {
    QPoint tl, br;
    if (!selectedRect(tl, br)) return;
    // Row by row, so that a large block needs the text and one row of cells, not every cell.
    QString text;
    platform::CellRows row(1);
    for (int r = tl.y(); r <= br.y(); ++r) {
        row[0].clear();
        for (int c = tl.x(); c <= br.x(); ++c)
            row[0].push_back(Cells(c, r));
        text += platform::FormatCellBlock(row);
    }
    QGuiApplication::clipboard()->setText(text);
}

void TStringGrid::PasteClipboard() {
    if (!Editable() || ColCount() <= 0 || RowCount() <= 0) return;
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    const QModelIndex at = currentIndex();
    const int col0 = at.isValid() ? at.column() : 0, row0 = at.isValid() ? at.row() : 0;
    TStringGrid* spill = col0 == 0 ? spillTarget() : nullptr;
    const auto fitCols = static_cast<std::size_t>(ColCount() - col0);
    const auto fitRows = static_cast<std::size_t>(RowCount() - row0);
    // One column more than fits tells a block for the spill grid; two more, one that is cut.
    // Kept as UTF-8 row by row: a block of millions of cells would cost several times more
    // as texts.
    struct Row {
        std::string bytes;
        std::vector<std::size_t> ends;
    };
    std::vector<Row> block;
    std::size_t width = 0;
    platform::ForEachCellRow(text, fitRows, spill ? fitCols + 2 : fitCols,
                             [&](std::vector<QString>& cells) {
                                 Row row;
                                 row.ends.reserve(cells.size());
                                 for (const QString& cell : cells) {
                                     platform::appendUtf8(row.bytes, cell);
                                     row.ends.push_back(row.bytes.size());
                                 }
                                 width = std::max(width, cells.size());
                                 block.push_back(std::move(row));
                             });
    if (width == 0) return;
    const bool spills = spill && width == fitCols + 1;
    const int rows = static_cast<int>(block.size());

    // The block is a rectangle: rows shorter than the widest empty the cells they lack.
    const auto patchOf = [&](int col, int cols, std::size_t fromCol) {
        platform::CellPatch p{col, row0, cols, rows, {}, {}};
        p.ends.reserve(static_cast<std::size_t>(cols) * block.size());
        for (const Row& row : block)
            for (int c = 0; c < cols; ++c) {
                const std::size_t bc = fromCol + static_cast<std::size_t>(c);
                if (bc < row.ends.size()) {
                    const std::size_t from = bc == 0 ? 0 : row.ends[bc - 1];
                    p.bytes.append(row.bytes, from, row.ends[bc] - from);
                }
                p.ends.push_back(p.bytes.size());
            }
        if (p.bytes.empty()) p.ends.clear();
        return p;
    };
    platform::EditHistory::Step step;
    const int cols = static_cast<int>(std::min(width, fitCols));
    platform::CellPatch mine = patchOf(col0, cols, 0);
    step.push_back({model_, model_->Capture(col0, row0, cols, rows), std::move(mine)});
    if (spills) {
        const int spillRows = std::min(rows, spill->RowCount() - row0);
        if (spillRows > 0) {
            platform::CellPatch theirs = patchOf(0, 1, fitCols);
            theirs.rows = spillRows;
            if (!theirs.ends.empty()) theirs.ends.resize(static_cast<std::size_t>(spillRows));
            theirs.bytes.resize(theirs.ends.empty() ? 0 : theirs.ends.back());
            step.push_back({&spill->Model(), spill->Model().Capture(0, row0, 1, spillRows),
                            std::move(theirs)});
        }
    }
    platform::EditHistory::Of(this).Do(std::move(step));
    select(platform::CellPatch{col0, row0, cols, rows, {}, {}});
}

void TStringGrid::DeleteSelected() {
    if (!Editable()) return;
    QPoint tl, br;
    if (!selectedRect(tl, br)) return;
    // Cells past the last text ever stored are empty already: a whole large grid clears at
    // the cost of the part that holds texts.
    const int right = std::min(br.x(), model_->StoredCols() - 1);
    const int bottom = std::min(br.y(), model_->StoredRows(tl.x(), right) - 1);
    if (right < tl.x() || bottom < tl.y()) return;
    const int cols = right - tl.x() + 1, rows = bottom - tl.y() + 1;
    platform::CellPatch before = model_->Capture(tl.x(), tl.y(), cols, rows);
    if (before.ends.empty()) return;
    platform::EditHistory::Step step;
    step.push_back(
        {model_, std::move(before), platform::CellPatch{tl.x(), tl.y(), cols, rows, {}, {}}});
    platform::EditHistory::Of(this).Do(std::move(step));
}

void TStringGrid::Undo() {
    if (!Editable()) return;
    if (const auto* step = platform::EditHistory::Of(this).Undo())
        for (const auto& change : *step)
            if (change.model == model_) select(change.before);
}

void TStringGrid::Redo() {
    if (!Editable()) return;
    if (const auto* step = platform::EditHistory::Of(this).Redo())
        for (const auto& change : *step)
            if (change.model == model_) select(change.after);
}

bool TStringGrid::command(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    // Both redo keys of Linux desktops, whatever the platform theme binds.
    if (event->matches(QKeySequence::Redo) || (ctrl && event->key() == Qt::Key_Y) ||
        (ctrlShift && event->key() == Qt::Key_Z)) {
        Redo();
    } else if (event->matches(QKeySequence::Undo)) {
        Undo();
    } else if (event->matches(QKeySequence::Copy)) {
        CopySelection();
    } else if (event->matches(QKeySequence::Paste)) {
        PasteClipboard();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
        DeleteSelected();
    } else {
        return false;
    }
    return true;
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    // Whatever a handler or a command throws stops here: unwinding through Qt's frames would
    // skip their clean-up.
    try {
        emit OnKeyDown(event->key(), event->modifiers());
        if (command(event)) {
            event->accept();
            return;
        }
    } catch (...) {
        event->accept();
        Application->HandleException();
        return;
    }
    QTableView::keyPressEvent(event);
}
