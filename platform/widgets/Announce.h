#pragma once
// Telling assistive technology an outcome that appears away from the focus: a screen reader
// speaks what happens to the focused control, and an answer written into another grid, or a
// box's details opened below its buttons, would otherwise pass without a word.

#include <QString>

class QWidget;

namespace platform {

// Makes a screen reader say `text`, wherever the focus is. The window of `near` holds one
// notification object, without size or drawing; it takes the text as its name and is shown
// anew, and readers present a notification that shows (Orca speaks it and keeps it in its
// list of notifications). In the active window that is at once; in another, once it is active
// again (or a second later, if it does not become active), so that what a reader says of the
// window's return does not cut the text short; a later text takes the place of one that waits.
// Nothing happens while the window is hidden.
void Announce(QWidget* near, const QString& text);

// The object of near's window that carries the last text announced there, or nullptr when
// nothing was announced there yet.
QWidget* Announcer(const QWidget* near);

// Announces `text` each time `part` is shown: details that a box opens on request.
void AnnounceWhenShown(QWidget* part, const QString& text);

} // namespace platform
