#pragma once
// Every modal box of the program goes through ShowModalBox, so that tests can answer them.

#include <QString>

#include <functional>

// A modal box with the text and one button; returns when the user closes it.
void ShowMessage(const QString& text);

namespace platform {

enum class BoxKind { Message, Error };

void ShowModalBox(BoxKind kind, const QString& text);

// While a handler is set, boxes are handed to it instead of shown: no blocking, no timers.
using BoxHandler = std::function<void(BoxKind, const QString&)>;
void SetBoxHandler(BoxHandler handler);

} // namespace platform
