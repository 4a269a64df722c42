#include "widgets/Grids.h"

#include "cells/Clipboard.h"
#include "cells/SpreadsheetCopy.h"
#include "text/Texts.h"
#include "widgets/CellToolTip.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"
#include "widgets/GridAccessible.h"
#include "widgets/GridCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <limits>

TStringGrid::TStringGrid(QWidget* parent)
    : QTableView(parent), model_(new platform::CellModel(this)),
      delegate_(new platform::CellDelegate(this)) {
    platform::InstallGridAccessibility();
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
    model_->SetEditHandler([this](int col, int row, const QString& text) {
        // Called from the delegate, deep in Qt's frames: nothing may leave by exception.
        platform::Guarded([&] { platform::RecordEdit(*this, col, row, text); });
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
                                 const std::vector<double>& exact,
                                 const std::vector<QString>& notes) {
    model_->SetColumn(col, texts, exact, notes);
    if (stale_ || warning_ || zeroCells_) {
        stale_ = warning_ = zeroCells_ = false;
        warningLine_.clear();
        showState();
    }
}

void TStringGrid::showState() {
    const QString tip = platform::WithoutLeadingLines(toolTip(), stateLines_);
    const QString description = platform::WithoutLeadingLines(accessibleDescription(), stateLines_);
    QStringList lines;
    if (stale_) lines << texts::kStaleAnswer;
    if (warning_ && !warningLine_.isEmpty() && !tip.startsWith(warningLine_)) lines << warningLine_;
    stateLines_ = lines;
    setToolTip(platform::WithLeadingLines(tip, lines));
    setAccessibleDescription(platform::WithLeadingLines(description, lines));
    QStringList cellLines;
    if (stale_) cellLines << texts::kStaleCell;
    if (zeroCells_) cellLines << texts::kZeroCellsCell;
    if (warning_) cellLines << texts::kDoubtfulCell;
    model_->SetCellNote(cellLines.join(QChar('\n')));
    delegate_->SetStale(stale_);
    delegate_->SetWarning(warning_);
    delegate_->SetZeroCells(zeroCells_);
    viewport()->update();
}

void TStringGrid::SetZeroCells(bool on) {
    zeroCells_ = on;
    showState();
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
    return platform::CellToolTipText(this, *delegate_, CellOption(col, row),
                                     model_->index(row, col));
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

void TStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    platform::AnnounceCurrentCell(this, current);
    QAbstractItemView::currentChanged(current, previous);
}

void TStringGrid::selectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
    platform::AnnounceSelection(this, selected, deselected);
    QAbstractItemView::selectionChanged(selected, deselected);
}

void TStringGrid::SetMarkNonNumbers(bool on) {
    model_->SetMarkNonNumbers(on);
    viewport()->update();
}

bool TStringGrid::SelectedRect(QPoint& topLeft, QPoint& bottomRight) const {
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

TStringGrid* TStringGrid::SpillTarget() const {
    if (spillGrid_.isEmpty()) return nullptr;
    auto* grid = window()->findChild<TStringGrid*>(spillGrid_);
    return grid && grid != this && grid->Editable() ? grid : nullptr;
}

void TStringGrid::SelectCells(int col, int row, int cols, int rows) {
    if (cols <= 0 || rows <= 0) return;
    const int right = std::min(col + cols, ColCount()) - 1;
    const int bottom = std::min(row + rows, RowCount()) - 1;
    if (col > right || row > bottom) return;
    const QModelIndex tl = model_->index(row, col);
    selectionModel()->setCurrentIndex(tl, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(tl, model_->index(bottom, right)),
                             QItemSelectionModel::ClearAndSelect);
}

void TStringGrid::SettleAfterPaste(int col, int row) {
    const QModelIndex tl = model_->index(row, col);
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

void TStringGrid::CopySelection() {
    QPoint tl, br;
    if (!SelectedRect(tl, br)) return;
    const platform::ClipboardTexts texts =
        platform::FormatClipboard(*model_, tl.x(), tl.y(), br.x(), br.y());
    auto* data = new QMimeData;
    data->setText(texts.text);
    if (!texts.sylk.isEmpty()) data->setData(platform::kSylkMimeType, texts.sylk);
    QGuiApplication::clipboard()->setMimeData(data);
}

void TStringGrid::PasteClipboard() {
    if (!Editable() || ColCount() <= 0 || RowCount() <= 0) return;
    const QString text = QGuiApplication::clipboard()->text();
    // A paste that finds no value says so rather than do nothing without a word.
    if (!platform::PasteText(*this, text))
        ShowMessage(text.isEmpty() ? texts::kPasteNoText : texts::kPasteNoValues);
}

void TStringGrid::DeleteSelected() {
    platform::ClearSelection(*this);
}

void TStringGrid::Undo() {
    platform::ReplayStep(*this, false);
}

void TStringGrid::Redo() {
    platform::ReplayStep(*this, true);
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
