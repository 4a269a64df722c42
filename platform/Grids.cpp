#include "Grids.h"

#include "CellBlock.h"
#include "EditHistory.h"
#include "Forms.h"
#include "Texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

TStringGrid::TStringGrid(QWidget* parent)
    : QTableView(parent), model_(new platform::CellModel(this)),
      delegate_(new platform::CellDelegate(this)) {
    model_->SetRows(5);
    model_->SetCols(5);
    setModel(model_);
    // Numbers too wide for their cell are drawn rounded, other texts shortened with "…".
    setItemDelegate(delegate_);
    connect(delegate_, &platform::CellDelegate::EnterPressed, this,
            [this](bool back) { moveByEnter(back); });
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
    // Tab leaves the grid for the next control instead of walking its cells.
    setTabKeyNavigation(false);
    SetEditable(true);
    SetRangeSelect(true);
    model_->SetEditHandler(
        [this](int col, int row, const QString& text) { recordEdit(col, row, text); });
    // A value stands for its text only as long as the text is the one written with it.
    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& tl, const QModelIndex& br) {
                if (writingExact_) return;
                for (int c = tl.column(); c <= br.column(); ++c) {
                    if (static_cast<std::size_t>(c) >= exact_.size()) break;
                    auto& values = exact_[static_cast<std::size_t>(c)];
                    for (int r = tl.row();
                         r <= br.row() && static_cast<std::size_t>(r) < values.size(); ++r)
                        values[static_cast<std::size_t>(r)] =
                            std::numeric_limits<double>::quiet_NaN();
                }
            });
}

QString TStringGrid::Cells(int col, int row) const {
    const std::string_view text = model_->Utf8(col, row);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void TStringGrid::SetCells(int col, int row, const QString& text) {
    model_->SetText(col, row, text);
}

void TStringGrid::SetColumnTexts(int col, const std::vector<QString>& texts,
                                 const std::vector<double>& exact) {
    writingExact_ = true;
    model_->SetColumn(col, texts);
    writingExact_ = false;
    if (col >= 0 && col < ColCount()) {
        const std::size_t rows = std::min<std::size_t>(texts.size(), RowCount());
        if (exact_.size() <= static_cast<std::size_t>(col)) exact_.resize(col + 1);
        std::vector<double>& values = exact_[static_cast<std::size_t>(col)];
        if (values.size() < rows) values.resize(rows, std::numeric_limits<double>::quiet_NaN());
        for (std::size_t r = 0; r < rows; ++r)
            values[r] = r < exact.size() ? exact[r] : std::numeric_limits<double>::quiet_NaN();
    }
    if (stale_ || warning_) {
        stale_ = warning_ = false;
        warningLine_.clear();
        showState();
    }
}

namespace {

QString withoutLines(const QString& text, const QStringList& lines) {
    if (lines.isEmpty()) return text;
    const QString head = lines.join(QChar('\n'));
    if (text == head) return {};
    if (text.startsWith(head + QChar('\n'))) return text.mid(head.size() + 1);
    // The program has set a hint of its own since.
    return text;
}

QString withLines(const QString& text, QStringList lines) {
    if (!text.isEmpty()) lines << text;
    return lines.join(QChar('\n'));
}

} // namespace

void TStringGrid::showState() {
    const QString tip = withoutLines(toolTip(), stateLines_);
    const QString description = withoutLines(accessibleDescription(), stateLines_);
    QStringList lines;
    if (stale_) lines << texts::kStaleAnswer;
    if (warning_ && !warningLine_.isEmpty() && !tip.startsWith(warningLine_)) lines << warningLine_;
    stateLines_ = lines;
    setToolTip(withLines(tip, lines));
    setAccessibleDescription(withLines(description, lines));
    QStringList cellLines;
    if (stale_) cellLines << texts::kStaleCell;
    if (warning_) cellLines << texts::kDoubtfulCell;
    model_->SetCellNote(cellLines.join(QChar('\n')));
    delegate_->SetStale(stale_);
    delegate_->SetWarning(warning_);
    viewport()->update();
}

void TStringGrid::SetWarning(bool on, const QString& firstLine) {
    warning_ = on;
    warningLine_ = on ? firstLine : QString();
    showState();
}

void TStringGrid::SetStale(bool on) {
    if (on == stale_) return;
    if (on) {
        // An empty grid holds no answer to call stale.
        bool any = false;
        for (int c = 0; c < ColCount() && !any; ++c)
            for (int r = 0; r < RowCount() && !any; ++r)
                any = !model_->Utf8(c, r).empty();
        if (!any) return;
    }
    stale_ = on;
    showState();
}

QStyleOptionViewItem TStringGrid::CellOption(int col, int row) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex at = model_->index(row, col);
    option.rect = visualRect(at);
    if (selectionModel()->isSelected(at)) option.state |= QStyle::State_Selected;
    if (at == currentIndex()) option.state |= QStyle::State_HasFocus;
    return option;
}

QString TStringGrid::DrawnText(int col, int row) const {
    return delegate_->DrawnText(CellOption(col, row), model_->index(row, col), viewport());
}

QString TStringGrid::CellToolTip(int col, int row) const {
    std::optional<double> exact;
    if (col >= 0 && row >= 0 && static_cast<std::size_t>(col) < exact_.size() &&
        static_cast<std::size_t>(row) < exact_[static_cast<std::size_t>(col)].size()) {
        const double v = exact_[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
        if (!std::isnan(v)) exact = v;
    }
    return delegate_->ToolTipText(this, CellOption(col, row), model_->index(row, col), exact);
}

bool TStringGrid::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTableView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex at = indexAt(help->pos());
    QString tip;
    platform::Guarded([&] { tip = at.isValid() ? CellToolTip(at.column(), at.row()) : toolTip(); });
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // A cell's text is shown as typed, even when it looks like markup.
    QToolTip::showText(
        help->globalPos(),
        Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap) : tip,
        viewport(), at.isValid() ? visualRect(at) : QRect());
    return true;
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
    platform::Guarded([&] {
        platform::EditHistory::Step step;
        step.push_back(model_->PrepareText(col, row, text));
        platform::EditHistory::Of(this).Do(std::move(step));
    });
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

void TStringGrid::settleAfterPaste(const platform::CellPatch& patch) {
    const QModelIndex tl = model_->index(patch.row, patch.col);
    if (!tl.isValid()) return;
    // Nothing stays selected, so that the marks of the cells just pasted show.
    selectionModel()->setCurrentIndex(tl, QItemSelectionModel::Clear);
    scrollTo(tl);
}

void TStringGrid::moveByEnter(bool back) {
    const QModelIndex at = currentIndex();
    if (!at.isValid() || ColCount() <= 0) return;
    int col = at.column(), row = at.row();
    // The first and the last cell end the walk: going round would start overwriting the top.
    if (back) {
        if (col > 0) {
            --col;
        } else if (row > 0) {
            --row;
            col = ColCount() - 1;
        }
    } else if (col + 1 < ColCount()) {
        ++col;
    } else if (row + 1 < RowCount()) {
        ++row;
        col = 0;
    }
    const QModelIndex next = model_->index(row, col);
    selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
    scrollTo(next);
}

namespace {
// Beyond this many cells the HTML form is left out: no spreadsheet takes such a block, and
// it would be several times the size of the text.
constexpr qint64 kHtmlCells = 1'000'000;
} // namespace

void TStringGrid::CopySelection() {
    QPoint tl, br;
    if (!selectedRect(tl, br)) return;
    const bool html = qint64(br.x() - tl.x() + 1) * qint64(br.y() - tl.y() + 1) <= kHtmlCells;
    // Row by row, so that a large block needs the text and one row of cells, not every cell.
    QString text, table;
    if (html) table = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>");
    platform::CellRows row(1);
    for (int r = tl.y(); r <= br.y(); ++r) {
        row[0].clear();
        for (int c = tl.x(); c <= br.x(); ++c)
            row[0].push_back(Cells(c, r));
        text += platform::FormatCellBlock(row);
        if (!html) continue;
        table += QStringLiteral("<tr>");
        for (const QString& cell : row[0])
            table += QStringLiteral("<td>") + cell.toHtmlEscaped() + QStringLiteral("</td>");
        table += QStringLiteral("</tr>");
    }
    auto* data = new QMimeData;
    data->setText(text);
    if (html) data->setHtml(table + QStringLiteral("</table></body></html>"));
    QGuiApplication::clipboard()->setMimeData(data);
}

namespace {

// From this many characters a paste, and from this many blocks an undo or redo, runs beside
// the event loop with the progress window: below, it is over before the window could show.
constexpr qsizetype kLongPaste = qsizetype{1} << 18;
constexpr std::size_t kLongStep = std::size_t{1} << 14;

// What undoing or redoing the next step puts back; nothing when there is no step or the user
// cancelled.
std::optional<platform::EditHistory::Pending> prepareStep(platform::EditHistory& history,
                                                          bool redo) {
    const platform::EditHistory::Step* step = redo ? history.NextRedo() : history.NextUndo();
    if (!step) return std::nullopt;
    std::size_t blocks = 0;
    for (const auto& change : *step)
        blocks += change.entries.size();
    std::optional<platform::EditHistory::Pending> pending;
    const bool finished = platform::RunCellWork(
        blocks >= kLongStep, redo ? texts::kPhaseRedoing : texts::kPhaseUndoing,
        [&](platform::CellWork& work) {
            pending = redo ? history.PrepareRedo(&work) : history.PrepareUndo(&work);
        });
    if (!finished) return std::nullopt;
    return pending;
}

} // namespace

void TStringGrid::PasteClipboard() {
    if (!Editable() || ColCount() <= 0 || RowCount() <= 0) return;
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    const QModelIndex at = currentIndex();
    const int col0 = at.isValid() ? at.column() : 0, row0 = at.isValid() ? at.row() : 0;
    TStringGrid* spill = col0 == 0 ? spillTarget() : nullptr;
    const int fitCols = ColCount() - col0, fitRows = RowCount() - row0;
    const std::optional<int> spillRows =
        spill ? std::optional<int>(spill->RowCount() - row0) : std::nullopt;
    platform::EditHistory& history = platform::EditHistory::Of(this);
    // The text is read into blocks of cells beside the event loop, so the window keeps
    // painting; the grids change afterwards, here, in a step that cannot fail.
    std::optional<platform::PastePlan> plan;
    platform::EditHistory::Step step;
    const bool finished = platform::RunCellWork(
        text.size() >= kLongPaste, texts::kPhasePasting, [&](platform::CellWork& work) {
            plan = platform::PlanPaste(text, col0, row0, fitCols, fitRows, spillRows, &work);
            if (!plan) return;
            step.push_back(model_->PreparePatch(plan->target, &work));
            if (plan->spill) step.push_back(spill->Model().PreparePatch(*plan->spill, &work));
        });
    if (!finished || !plan) return;
    // The current cell moves first: that may fail, which it must not once the cells changed.
    settleAfterPaste(platform::CellPatch{
        plan->target.col, plan->target.row, plan->target.cols, plan->target.rows, {}});
    plan.reset();
    history.Do(std::move(step));
}

void TStringGrid::DeleteSelected() {
    if (!Editable()) return;
    QPoint tl, br;
    if (!selectedRect(tl, br)) return;
    platform::EditHistory::Step step;
    step.push_back(model_->PrepareClear(tl.x(), tl.y(), br.x() - tl.x() + 1, br.y() - tl.y() + 1));
    platform::EditHistory::Of(this).Do(std::move(step));
}

void TStringGrid::Undo() {
    replay(false);
}

void TStringGrid::Redo() {
    replay(true);
}

void TStringGrid::replay(bool redo) {
    if (!Editable()) return;
    platform::EditHistory& history = platform::EditHistory::Of(this);
    const platform::EditHistory::Step* step = redo ? history.NextRedo() : history.NextUndo();
    std::optional<platform::EditHistory::Pending> pending = prepareStep(history, redo);
    if (!pending) return;
    // The cells the step writes become the selection, before they change.
    for (const auto& change : *step)
        if (change.model == model_)
            select(platform::CellPatch{change.col, change.row, change.cols, change.rows, {}});
    history.Commit(std::move(*pending));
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
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        moveByEnter(mods == Qt::ShiftModifier);
    } else {
        return false;
    }
    return true;
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    // Whatever a handler or a command throws stops here: unwinding through Qt's frames would
    // skip their clean-up.
    bool handled = false;
    if (!platform::Guarded([&] {
            emit OnKeyDown(event->key(), event->modifiers());
            handled = command(event);
        }))
        handled = true;
    if (handled)
        event->accept();
    else
        QTableView::keyPressEvent(event);
}
