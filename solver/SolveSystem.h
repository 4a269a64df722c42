#pragma once
// The bridge between the window's grids and the numerical core.

class TStringGrid;

// The order of the system, set by the window's order command.
extern int Dimension;

namespace solver {

struct SystemGrids {
    TStringGrid* A; // n×n coefficients, cell (c, r) holds A[r][c]
    TStringGrid* B; // right-hand side in column 0
    TStringGrid* X; // receives the solution in column 0
};

// The grids of the main window; the window layer defines it.
SystemGrids WindowGrids();

// Reads the system of order n from a and b and writes the solution into x,
// or shows why it will not solve. a and b are never changed; x only on success.
void SolveGrids(int n, const TStringGrid& a, const TStringGrid& b, TStringGrid& x);

} // namespace solver

// Solves the system of order Dimension typed into the main window.
void SolveSystem();
