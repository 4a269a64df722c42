#pragma once
// Every modal box of the program goes through ShowModalBox, so that tests can answer them.

#include <QString>

#include <functional>

// A modal box with the text and one button; returns when the user closes it.
void ShowMessage(const QString& text);
// The same with details, which the user can open with a button of the box.
void ShowMessage(const QString& text, const QString& details);

namespace platform {

enum class BoxKind { Message, Error };

// details, when not empty, are shown behind a button of the box.
void ShowModalBox(BoxKind kind, const QString& text, const QString& details = {});

// The same box with a second button, `action`, beside OK. OK stays the default button, so
// Enter and Escape close the box as they close any other. True when the user chose the action.
bool ShowModalBoxWithAction(BoxKind kind, const QString& text, const QString& details,
                            const QString& action);

// While a handler is set, boxes are handed to it instead of shown: no blocking, no timers.
using BoxHandler = std::function<void(BoxKind, const QString& text, const QString& details)>;
void SetBoxHandler(BoxHandler handler);
// With the box handler: whether a box with an action has it chosen (no chooser: OK).
using ActionChooser = std::function<bool(const QString& action)>;
void SetActionChooser(ActionChooser chooser);

// What a long piece of work reports of itself.
struct ProgressState {
    QString phase;   // what it is doing, for the user
    int percent = 0; // of the whole work
};

// Runs `work` on another thread. While it runs, the program's windows keep painting but take
// no input; when it lasts longer than half a second, a small modal window shows the phase and
// the percentage, with a Cancel button that calls `cancel` (work should then end soon).
// Returns when the work has ended; false when the user cancelled it. An exception that
// escapes `work` is thrown again here.
bool RunWithProgress(const std::function<void()>& work, const std::function<ProgressState()>& poll,
                     const std::function<void()>& cancel);

// Test seam: while a handler is set, no window is shown; the handler sees each state polled
// and returns false to cancel. Returns the handler set before.
using ProgressHandler = std::function<bool(const ProgressState&)>;
ProgressHandler SetProgressHandler(ProgressHandler handler);

} // namespace platform
