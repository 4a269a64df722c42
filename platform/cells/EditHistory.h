#pragma once
// The undo history of a window's grids.

#include "cells/CellModel.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The edits, pastes and clears of a form's grids, undone and redone in order. One history
// serves all grids of a window, so a paste that filled two grids is one step. Not a
// QUndoStack: what limits it is a memory budget, since one paste can hold millions of cells,
// not a count of steps.
//
// A step keeps the grids' blocks of texts, not copies: the blocks a change replaced (memory
// the history holds while the step is done) and those it put in (shared with the grid until
// undone). Undoing and redoing hand the same blocks back and forth.
//
// Every operation makes everything ready before the first cell changes: when it fails (out of
// memory), every grid and the history are as they were.
class EditHistory : public QObject {
    Q_OBJECT

public:
    // At most one change a grid.
    using Step = std::vector<CellChange>;
    // An undo or redo made ready: for each change of the step, the blocks it puts back.
    struct Pending {
        std::uint64_t generation = 0;
        bool redo = false;
        std::vector<RestoredBlocks> blocks;
    };

    explicit EditHistory(QObject* parent = nullptr) : QObject(parent) {}

    // Applies the step and records it; the steps that were undone are dropped. A step without
    // any change is not recorded.
    void Do(Step step);

    // The step that an undo would take back or a redo would bring again, or null.
    const Step* NextUndo() const { return done_ ? &steps_[done_ - 1] : nullptr; }
    const Step* NextRedo() const { return done_ < steps_.size() ? &steps_[done_] : nullptr; }
    // What the undo (redo) puts back. It reads the grids only, so it may run on another
    // thread while nothing writes. Nothing when there is no step or work asked to stop.
    std::optional<Pending> PrepareUndo(CellWork* work = nullptr) const;
    std::optional<Pending> PrepareRedo(CellWork* work = nullptr) const;
    // Puts a prepared undo or redo in; the step undone or redone, or null when the history
    // has changed since it was prepared.
    const Step* Commit(Pending pending);
    // Both halves at once. The step undone or redone, or null when there is none.
    const Step* Undo();
    const Step* Redo();

    // Older steps are dropped while the history holds more than this, but the last step is
    // always kept, however large.
    std::size_t Budget() const { return budget_; }
    void SetBudget(std::size_t bytes);
    // The memory the steps hold beside the grids.
    std::size_t Bytes() const { return bytes_; }
    std::size_t UndoCount() const { return done_; }
    std::size_t RedoCount() const { return steps_.size() - done_; }

private:
    // What a step holds while done (the blocks it replaced) or undone (those it put in).
    static std::size_t held(const Step& step, bool done);
    std::optional<Pending> prepare(bool redo, CellWork* work) const;
    void trim() noexcept;

    std::vector<Step> steps_;
    std::size_t done_ = 0;
    std::size_t bytes_ = 0;
    // Steps hold the blocks they replaced, some 3 to 16 bytes a cell of short numbers: this
    // keeps a million cells and more, as many as copies of the texts used to in four times
    // the memory.
    std::size_t budget_ = std::size_t{16} << 20;
    // Counts the changes of the history, so that a prepared undo or redo is not put in after
    // another.
    std::uint64_t generation_ = 0;
};

} // namespace platform
