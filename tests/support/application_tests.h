#pragma once
// The main() of the test programs that need the program's own application object.

#include "answered_progress.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"

#include <QtTest>

#include <optional>

namespace testsupport {

enum class ProgressWindows { Shown, Answered };

template <class Tests> int runOne(int argc, char** argv) {
    Tests tests;
    return QTest::qExec(&tests, argc, argv);
}

// Runs each test object in turn inside the application object, on the offscreen platform
// unless another is asked for. With Answered, long solves report to a seam that lets them go
// on instead of showing their window. Returns the number of failures.
template <class... Tests>
int RunInApplication(int argc, char** argv, ProgressWindows progress = ProgressWindows::Shown) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::SetArguments(argc, argv);
    Application->Initialize();
    std::optional<AnsweredProgress> answered;
    if (progress == ProgressWindows::Answered) answered.emplace();
    int failed = 0;
    ((failed += runOne<Tests>(argc, argv)), ...);
    answered.reset();
    Application->Finalize();
    return failed;
}

} // namespace testsupport
