#pragma once

#include "SolveGrids.h"

// Solves the system of order Dimension typed into the main window Form1; says what X now holds
// and what the solve found.
solver::SolveResult SolveSystem();
