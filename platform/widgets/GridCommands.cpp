#include "widgets/GridCommands.h"

#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Grids.h"

#include <QWidget>

#include <algorithm>
#include <optional>

namespace platform {

EditHistory& HistoryOf(QWidget* w) {
    QWidget* window = w->window();
    if (auto* h = window->findChild<EditHistory*>(QString(), Qt::FindDirectChildrenOnly)) return *h;
    return *new EditHistory(window);
}

bool RunCellWork(bool large, const QString& phase, const std::function<void(CellWork&)>& work) {
    CellWork state;
    if (!large) {
        work(state);
        return true;
    }
    const bool finished = RunWithProgress(
        [&] { work(state); },
        [&] {
            return ProgressState{phase, state.percent.load(std::memory_order_relaxed)};
        },
        [&] { state.cancelled.store(true, std::memory_order_relaxed); });
    return finished && !state.cancelled.load();
}

namespace {

// From this many characters a paste, and from this many blocks an undo or redo, runs beside
// the event loop with the progress window: below, it is over before the window could show.
constexpr qsizetype kLongPaste = qsizetype{1} << 18;
constexpr std::size_t kLongStep = std::size_t{1} << 14;

// What undoing or redoing the next step puts back; nothing when there is no step or the user
// cancelled.
std::optional<EditHistory::Pending> prepareStep(EditHistory& history, bool redo) {
    const EditHistory::Step* step = redo ? history.NextRedo() : history.NextUndo();
    if (!step) return std::nullopt;
    std::size_t blocks = 0;
    for (const auto& change : *step)
        blocks += change.entries.size();
    std::optional<EditHistory::Pending> pending;
    const bool finished =
        RunCellWork(blocks >= kLongStep, redo ? texts::kPhaseRedoing : texts::kPhaseUndoing,
                    [&](CellWork& work) {
                        pending = redo ? history.PrepareRedo(&work) : history.PrepareUndo(&work);
                    });
    if (!finished) return std::nullopt;
    return pending;
}

// Whether the text holds a value: anything but blanks, line breaks and the separator that
// splits its lines (tabs when it holds one, else semicolons, else blanks), as a paste splits
// them; a semicolon in a text split by tabs is a value.
bool holdsValue(const QString& text) {
    const QChar separator = text.contains(QLatin1Char('\t')) ? QLatin1Char('\t') : QLatin1Char(';');
    return std::any_of(text.begin(), text.end(),
                       [separator](QChar c) { return !c.isSpace() && c != separator; });
}

} // namespace

void RecordEdit(TStringGrid& grid, int col, int row, const QString& text) {
    EditHistory::Step step;
    step.push_back(grid.Model().PrepareText(col, row, text));
    HistoryOf(&grid).Do(std::move(step));
}

bool PasteText(TStringGrid& grid, const QString& text) {
    if (!grid.Editable() || grid.ColCount() <= 0 || grid.RowCount() <= 0) return true;
    if (!holdsValue(text)) return false;
    const QModelIndex at = grid.currentIndex();
    const int col0 = at.isValid() ? at.column() : 0, row0 = at.isValid() ? at.row() : 0;
    TStringGrid* spill = col0 == 0 ? grid.SpillTarget() : nullptr;
    const int fitCols = grid.ColCount() - col0, fitRows = grid.RowCount() - row0;
    const std::optional<int> spillRows =
        spill ? std::optional<int>(spill->RowCount() - row0) : std::nullopt;
    EditHistory& history = HistoryOf(&grid);
    // The text is read into blocks of cells beside the event loop, so the window keeps
    // painting; the grids change afterwards, here, in a step that cannot fail.
    std::optional<PastePlan> plan;
    EditHistory::Step step;
    const bool finished =
        RunCellWork(text.size() >= kLongPaste, texts::kPhasePasting, [&](CellWork& work) {
            plan = PlanPaste(text, col0, row0, fitCols, fitRows, spillRows, &work);
            if (!plan) return;
            step.push_back(grid.Model().PreparePatch(plan->target, &work));
            if (plan->spill) step.push_back(spill->Model().PreparePatch(*plan->spill, &work));
        });
    if (!finished || !plan) return true;
    // The current cell moves first: that may fail, which it must not once the cells changed.
    grid.SettleAfterPaste(plan->target.col, plan->target.row);
    plan.reset();
    history.Do(std::move(step));
    return true;
}

void ClearSelection(TStringGrid& grid) {
    if (!grid.Editable()) return;
    QPoint tl, br;
    if (!grid.SelectedRect(tl, br)) return;
    EditHistory::Step step;
    step.push_back(
        grid.Model().PrepareClear(tl.x(), tl.y(), br.x() - tl.x() + 1, br.y() - tl.y() + 1));
    HistoryOf(&grid).Do(std::move(step));
}

void ReplayStep(TStringGrid& grid, bool redo) {
    if (!grid.Editable()) return;
    EditHistory& history = HistoryOf(&grid);
    const EditHistory::Step* step = redo ? history.NextRedo() : history.NextUndo();
    std::optional<EditHistory::Pending> pending = prepareStep(history, redo);
    if (!pending) return;
    // The cells the step writes become the selection, before they change.
    for (const auto& change : *step)
        if (change.model == &grid.Model())
            grid.SelectCells(change.col, change.row, change.cols, change.rows);
    history.Commit(std::move(*pending));
}

} // namespace platform
