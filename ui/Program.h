#pragma once

// The whole program: start-up, the window's event loop, and the end. Always returns 0.
int RunProgram(int argc, char** argv);
