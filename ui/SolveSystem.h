#pragma once

// Solves the system of order Dimension typed into the main window Form1.
void SolveSystem();
