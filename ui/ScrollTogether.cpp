#include "ScrollTogether.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

ScrollTogether::ScrollTogether(std::initializer_list<QTableView*> views, QObject* parent)
    : QObject(parent) {
    for (QTableView* view : views) {
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Set once, the step stays: the view no longer derives it from its height.
        view->verticalScrollBar()->setSingleStep(view->verticalHeader()->defaultSectionSize());
        members_.push_back({view->verticalScrollBar(), view->verticalScrollBar()->maximum()});
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
        QScrollBar* bar = members_[i].bar;
        connect(bar, &QScrollBar::rangeChanged, this,
                [this, i](int, int maximum) { rangeChanged(i, maximum); });
        connect(bar, &QScrollBar::valueChanged, this, [this, i](int value) { scrolled(i, value); });
    }
    widen();
}

void ScrollTogether::rangeChanged(std::size_t who, int maximum) {
    if (busy_) return;
    members_[who].ownMaximum = maximum;
    widen();
}

void ScrollTogether::widen() {
    int widest = 0;
    for (const Member& m : members_)
        widest = std::max(widest, m.ownMaximum);
    busy_ = true;
    for (const Member& m : members_)
        if (m.bar->minimum() != 0 || m.bar->maximum() != widest) m.bar->setRange(0, widest);
    busy_ = false;
    if (!members_.empty()) scrolled(leader_, members_[leader_].bar->value());
}

void ScrollTogether::scrolled(std::size_t who, int value) {
    if (busy_) return;
    leader_ = who;
    busy_ = true;
    for (const Member& m : members_)
        if (m.bar->value() != value) m.bar->setValue(value);
    busy_ = false;
}
