#pragma once

// The receiving program: creates its forms, switches the interface language, refuses a second
// instance, shows the main window and runs the message loop until the program closes. Returns the
// process's exit code.
int MainProgram(int argc, char** argv);
