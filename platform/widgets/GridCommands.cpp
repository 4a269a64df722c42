#include "widgets/GridCommands.h"

#include "widgets/Dialogs.h"

#include <QWidget>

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

} // namespace platform
