#pragma once
// The progress window's seam, set for as long as the guard lives: long work shows no window,
// and each state it reports goes to the answer, which returns false to cancel. The handler
// set before comes back when the guard ends, however the test left its scope.

#include "widgets/Dialogs.h"

#include <utility>

namespace testsupport {

class AnsweredProgress {
public:
    // By default every state is answered "go on".
    explicit AnsweredProgress(platform::ProgressHandler answer =
                                  [](const platform::ProgressState&) { return true; })
        : before_(platform::SetProgressHandler(std::move(answer))) {}
    ~AnsweredProgress() { platform::SetProgressHandler(std::move(before_)); }
    AnsweredProgress(const AnsweredProgress&) = delete;
    AnsweredProgress& operator=(const AnsweredProgress&) = delete;

private:
    platform::ProgressHandler before_;
};

} // namespace testsupport
