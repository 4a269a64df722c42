#pragma once
// What one solve found, laid out for reading: the record that the answer window shows and that
// X's hints are made from. The bridge fills it after every solve, refusals included; the texts
// are final (the program's number format, its Russian words), so whoever shows them only lays
// them out.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace steps {
struct Trace;
}

namespace solver {

// One unknown x_i of the system.
struct AnswerUnknown {
    // The elimination's value as X's cell holds it (at most 15 significant digits); empty when
    // the elimination wrote no answer (a refusal).
    QString elimination;
    // The exact value of the system as typed, a fraction in lowest terms ("-1", "20/7"), whole
    // however long; empty when the exact answer is not known or not unique.
    QString exact;
    // The exact value correctly rounded, in X's format; empty with `exact`.
    QString rounded;
    // How many of `elimination`'s significant digits are correct; -1 when nothing is known.
    int correctDigits = -1;
    // correctDigits is a lower bound from the condition estimate and the backward error, not a
    // count against the exact value.
    bool correctDigitsIsBound = false;
    // A system with infinitely many solutions: this unknown in terms of the free parameters
    // ("20/7 − 3·t1 + t2"), or the parameter itself for a free unknown ("t1"). Empty otherwise.
    QString general;
};

// The kind of answer the exact arithmetic found.
enum class ExactKind {
    Unknown,  // not computed (beyond the order computed by itself, cancelled, out of memory)
    Unique,   // A is non-singular
    None,     // no solution: rank A < rank [A|B]
    Infinite, // infinitely many: rank A = rank [A|B] < n
};

struct Answer {
    int order = 0;
    // X holds the elimination's answer to this system (false after a refusal).
    bool written = false;
    // The elimination's answer may be arbitrarily wrong (X is tinted).
    bool warning = false;
    ExactKind exact = ExactKind::Unknown;
    // The exact ranks of A and [A|B]; -1 when not known.
    int rankA = -1;
    int rankAB = -1;
    std::vector<AnswerUnknown> unknowns; // `order` of them

    // Lines for the head of the window, in the order they are read; each is empty when it does
    // not apply. The first lines are those that X's hint begins with.
    QString zeroCellsLine; // which non-empty cells were not numbers and counted as 0
    QString warningLine;   // "Внимание: …", the warning of X's hint
    QString refusalLine;   // the refusal's message and its details, when the solve refused
    QString checkLine;     // the residual check of the elimination's answer
    QString conditionLine; // the condition estimate
    QString rankLine;      // the exact ranks of A and [A|B]
    QString determinantLine;
    QString classificationLine; // unique / no solution / infinitely many, and why
    QStringList dependences; // true row dependences ("строка 3 = строка 1 + строка 2")
    QString exactStatusLine; // why the exact answer is missing, when it is
    // The run step by step (steps/Trace.h), for the orders the page of steps shows; null above.
    std::shared_ptr<const steps::Trace> steps;

    // The head lines that apply, in order.
    QStringList HeadLines() const {
        QStringList lines;
        for (const QString* s : {&zeroCellsLine, &warningLine, &refusalLine, &checkLine,
                                 &conditionLine, &rankLine, &determinantLine, &classificationLine})
            if (!s->isEmpty()) lines << *s;
        lines << dependences;
        if (!exactStatusLine.isEmpty()) lines << exactStatusLine;
        return lines;
    }
};

} // namespace solver
