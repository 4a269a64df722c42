#pragma once
// The bridge between the window's grids and the numerical core.

class TStringGrid;

namespace solver {

// Reads the system of order n from a (n×n, cell (c, r) holds A[r][c]) and b (column 0), and
// writes the solution into column 0 of x, or shows why it will not solve. a and b are never
// changed; x only on success.
void SolveGrids(int n, const TStringGrid& a, const TStringGrid& b, TStringGrid& x);

} // namespace solver
