#include "EditHistory.h"

#include <QWidget>

namespace platform {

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
