#pragma once

#include "SolveGrids.h"

// Solves the system of order Dimension typed into the main window Form1; says what X now holds
// and what the solve found (found: the record also when the solve throws).
solver::SolveResult SolveSystem(std::shared_ptr<const solver::Answer>* found = nullptr);
