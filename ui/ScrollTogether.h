#pragma once
// Grids whose rows belong together scroll together.

#include <QObject>

#include <initializer_list>
#include <vector>

class QScrollBar;
class QTableView;

// Keeps the rows of several grids of one row height side by side: scrolling one of them
// vertically, by the wheel, its scroll bar or the keyboard, scrolls the others to the same
// place. They scroll by pixels, a wheel step being a whole row: scrolling by rows would put the
// last row of each grid at its own bottom edge, and A, which gives up part of its height to its
// horizontal scroll bar, would then stand apart from X and B. Their vertical ranges are widened
// to the largest of them, so that X and B follow A to its last row. Horizontal scrolling stays
// each grid's own.
class ScrollTogether : public QObject {
public:
    ScrollTogether(std::initializer_list<QTableView*> views, QObject* parent);

private:
    struct Member {
        QScrollBar* bar;
        int ownMaximum; // the range the grid gave itself
    };
    void rangeChanged(std::size_t who, int maximum);
    void scrolled(std::size_t who, int value);
    void widen();

    std::vector<Member> members_;
    std::size_t leader_ = 0; // the grid scrolled last
    bool busy_ = false;      // our own changes come back as signals
};
