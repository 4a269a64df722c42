#pragma once
// The undo history of a window's grids.

#include "CellModel.h"

#include <QObject>
#include <QPointer>

#include <cstddef>
#include <deque>
#include <vector>

class QWidget;

namespace platform {

// The edits, pastes and clears of a form's grids, undone and redone in order. One history
// serves all grids of a window, so a paste that filled two grids is one step. Not a
// QUndoStack: what limits it is a memory budget, since one paste can hold millions of cells,
// not a count of steps.
class EditHistory : public QObject {
    Q_OBJECT

public:
    struct Change {
        QPointer<CellModel> model;
        CellPatch before, after;
    };
    using Step = std::vector<Change>;

    explicit EditHistory(QObject* parent = nullptr) : QObject(parent) {}

    // The history of w's window, made on first use.
    static EditHistory& Of(QWidget* w);

    // Applies the step and records it; the steps that were undone are dropped.
    void Do(Step step);
    // The step undone or redone, or null when there is none.
    const Step* Undo();
    const Step* Redo();

    // Older steps are dropped while the history holds more than this, but the last step is
    // always kept, however large.
    std::size_t Budget() const { return budget_; }
    void SetBudget(std::size_t bytes);
    std::size_t Bytes() const { return bytes_; }
    std::size_t UndoCount() const { return done_; }

private:
    static std::size_t bytesOf(const Step& step);
    void trim();

    std::deque<Step> steps_;
    std::size_t done_ = 0;
    std::size_t bytes_ = 0;
    std::size_t budget_ = std::size_t{64} << 20;
};

} // namespace platform
