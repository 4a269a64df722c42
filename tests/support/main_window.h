#pragma once
// The main window as the program starts it, made afresh for each test and taken down after.

#include "Unit1.h"

namespace testsupport {

inline void OpenMainWindow() {
    Dimension = 3;
    Form1 = new TForm1;
    Form1->show();
}

inline void CloseMainWindow() {
    delete Form1;
    Form1 = nullptr;
}

} // namespace testsupport
