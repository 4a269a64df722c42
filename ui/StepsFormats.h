#pragma once
// The page of steps: the traced run laid out as sections a reader follows (the system, the row
// check, each elimination step, the back substitution), and the forms it is copied in: plain
// text, HTML and LaTeX. Decimals are the program's (15 digits at most), fractions are exact in
// lowest terms; the two stand side by side on the page. Pure functions of the trace.

#include "steps/Trace.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace stepsview {

// A piece of a line: words, or a formula (a number, "R3 − 0,5·R1 → R3") that has a LaTeX form
// of its own.
struct Span {
    QString text;
    QString latex; // empty: words, written as text in LaTeX
};
using Line = std::vector<Span>;

// [A | B] in decimals and, with the exact track, in fractions; the entries that the step
// changed are marked.
struct MatrixBlock {
    QString caption;
    steps::Matrix<QString> decimals;
    steps::Matrix<bool> changed;
    steps::Matrix<QString> fractions; // empty without the exact track
    steps::Matrix<bool> fractionsChanged;
};

struct Block {
    Line line;                         // a line of words and formulas, or
    std::optional<MatrixBlock> matrix; // a matrix
};

struct Section {
    QString title;
    std::vector<Block> blocks;
};

std::vector<Section> Sections(const steps::Trace& trace);

// Why the page shows no steps for an answer of this order (above steps::kMaxOrder).
QString NoStepsText(int order);

// Forms of the sections given by index (all of them, or one). Text ends each line with '\n'.
QString PlainText(const std::vector<Section>& sections, const std::vector<int>& which);
// forScreen: the page's own rendering, where long entries get break points that a pasted
// copy must not carry.
QString Html(const std::vector<Section>& sections, const std::vector<int>& which,
             bool forScreen = false);
// A fragment for a document with Cyrillic text set up (babel's russian): each section a
// \paragraph, matrices as \left(\begin{array}{cc…c|c} … \end{array}\right), changed entries
// underlined, formulas in math mode.
QString Latex(const std::vector<Section>& sections, const std::vector<int>& which);

std::vector<int> AllSections(const std::vector<Section>& sections);

} // namespace stepsview
