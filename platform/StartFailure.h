#pragma once

#include "platform/Dialogs.h"

#include <QString>

namespace platform {

// A start that cannot go on gives its reason on stderr as well as in its box, so that a start
// nobody watches (from a service, a script or a timer) leaves the reason where it is read.
// Returns the box's answer.
int StartFailureBox(const QString& text, MsgKind kind);
// The text of a box on stderr, its line breaks as the terminal's.
void WriteToStderr(const QString& text);

// Qt cannot run without a display: it aborts the program from inside the application object's
// constructor. Called right before that constructor, this ends a start with no display named
// (neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM) at once, and one whose display
// cannot be reached inside the constructor, each with a line on stderr and exit status 1.
// `program` names the program in that line.
void RequireDisplay(const char* program);
// Called right after the constructor: later fatal errors are Qt's own again.
void DisplayReached();

} // namespace platform
