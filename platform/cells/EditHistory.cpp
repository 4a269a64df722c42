#include "cells/EditHistory.h"

namespace platform {

std::size_t EditHistory::held(const Step& step, bool done) {
    std::size_t bytes = 0;
    for (const CellChange& c : step)
        bytes += c.Held(!done);
    return bytes;
}

void EditHistory::Do(Step step) {
    std::erase_if(step, [](const CellChange& c) { return c.Empty() || !c.model; });
    if (step.empty()) return;
    // Everything that can fail, first.
    std::vector<RestoredBlocks> blocks;
    blocks.reserve(step.size());
    for (const CellChange& c : step)
        blocks.push_back(c.model->Restore(c, true));
    for (const CellChange& c : step)
        c.model->MakeRoom(c);
    steps_.reserve(done_ + 1);

    // Nothing fails from here on.
    while (steps_.size() > done_) {
        bytes_ -= held(steps_.back(), false);
        steps_.pop_back();
    }
    for (std::size_t i = 0; i < step.size(); ++i)
        step[i].model->Install(step[i], blocks[i]);
    bytes_ += held(step, true);
    steps_.push_back(std::move(step));
    done_ = steps_.size();
    ++generation_;
    trim();
}

std::optional<EditHistory::Pending> EditHistory::prepare(bool redo, CellWork* work) const {
    const Step* step = redo ? NextRedo() : NextUndo();
    if (!step) return std::nullopt;
    Pending pending{generation_, redo, {}};
    pending.blocks.reserve(step->size());
    for (const CellChange& c : *step)
        pending.blocks.push_back(c.model ? c.model->Restore(c, redo, work) : RestoredBlocks());
    if (work && work->cancelled.load()) return std::nullopt;
    return pending;
}

std::optional<EditHistory::Pending> EditHistory::PrepareUndo(CellWork* work) const {
    return prepare(false, work);
}

std::optional<EditHistory::Pending> EditHistory::PrepareRedo(CellWork* work) const {
    return prepare(true, work);
}

const EditHistory::Step* EditHistory::Commit(Pending pending) {
    if (pending.generation != generation_) return nullptr;
    if (pending.redo ? done_ == steps_.size() : done_ == 0) return nullptr;
    Step& step = steps_[pending.redo ? done_ : done_ - 1];
    for (const CellChange& c : step)
        if (c.model) c.model->MakeRoom(c);

    // Nothing fails from here on. A step's changes are of different grids: their order does
    // not matter.
    for (std::size_t i = 0; i < step.size(); ++i)
        if (step[i].model) step[i].model->Install(step[i], pending.blocks[i]);
    bytes_ -= held(step, !pending.redo);
    bytes_ += held(step, pending.redo);
    done_ = pending.redo ? done_ + 1 : done_ - 1;
    ++generation_;
    return &step;
}

const EditHistory::Step* EditHistory::Undo() {
    std::optional<Pending> pending = PrepareUndo();
    return pending ? Commit(std::move(*pending)) : nullptr;
}

const EditHistory::Step* EditHistory::Redo() {
    std::optional<Pending> pending = PrepareRedo();
    return pending ? Commit(std::move(*pending)) : nullptr;
}

void EditHistory::SetBudget(std::size_t bytes) {
    budget_ = bytes;
    trim();
}

void EditHistory::trim() noexcept {
    // The oldest steps go first; the redo steps after done_ stay, the newest one always.
    while (bytes_ > budget_ && steps_.size() > 1 && done_ > 0) {
        bytes_ -= held(steps_.front(), true);
        steps_.erase(steps_.begin());
        --done_;
        ++generation_;
    }
}

} // namespace platform
