#pragma once
// Answers built by hand, as the bridge would record them, for the answer window's tests.

#include "Answer.h"

namespace testsupport {

// Three unknowns with fractions (20/7 and −9/7, as x/2 + y/3 = 1, x/4 − y = 2 gives them), the
// textbook system's −0,999999999999999 whose correct rounding is −1, and a count of digits that
// is only a bound.
inline solver::Answer uniqueWithFractions() {
    solver::Answer a;
    a.order = 3;
    a.written = true;
    a.exact = solver::ExactKind::Unique;
    a.unknowns = {
        solver::AnswerUnknown{"2,85714285714286", "20/7", "2,85714285714286", 15, false, {}},
        solver::AnswerUnknown{"-1,28571428571429", "-9/7", "-1,28571428571429", 15, false, {}},
        solver::AnswerUnknown{"-0,999999999999999", "-1", "-1", 9, true, {}},
    };
    a.checkLine = "Проверка: наибольшая |A·X − B| = 4,44E-16, относительно размеров A, X и B: "
                  "2,2E-17";
    a.conditionLine = "Число обусловленности (оценка по 1-норме): 12,5";
    a.rankLine = "Ранг A = 3, ранг [A|B] = 3";
    a.determinantLine = "Определитель: 7/4";
    a.classificationLine = "Единственное решение";
    return a;
}

// [[1,2,3],[4,5,6],[5,7,9]] with B = (1, 2, 3): refused by the row check, rank 2, one parameter.
inline solver::Answer generalSolution() {
    solver::Answer a;
    a.order = 3;
    a.exact = solver::ExactKind::Infinite;
    a.unknowns.resize(3);
    a.unknowns[0].general = "-1/3 + t1";
    a.unknowns[1].general = "2/3 − 2·t1";
    a.unknowns[2].general = "t1";
    a.refusalLine = "Линейная зависимость, поэтому решать не хочу.\nСтроки 1 и 2: разность 3.";
    a.rankLine = "Ранг A = 2, ранг [A|B] = 2";
    a.classificationLine = "Бесконечно много решений, параметр t1 = x3";
    a.dependences = {"строка 3 = строка 1 + строка 2"};
    return a;
}

} // namespace testsupport
