#include "SolveSystem.h"

#include "SolveGrids.h"
#include "Unit1.h"

solver::SolveResult SolveSystem(std::shared_ptr<const solver::Answer>* found) {
    return solver::SolveGrids(Dimension, *Form1->StringGrid1, *Form1->StringGrid3,
                              *Form1->StringGrid2, found);
}
