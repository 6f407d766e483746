#pragma once

#include <QString>
#include <optional>
#include <string>

struct ReceiverContext;

// Reads the settings file ctx.dirs.SettingsPath into ctx.settings, checks the temp and receive
// directories, opens the receive log (start line), fills the main window's labels, conversion
// check marks and caption, then opens the serial port or starts the bridge. Needs ProgramDir,
// StartDir, SettingsPath and UiLanguage set, the port and the log closed. Every failure is shown
// and the load runs to its end.
void LoadSettings(ReceiverContext& ctx);

// The same at a given time of day (hours * 100 + minutes), which decides whether the end time of
// "automatisch um:" lies today or tomorrow.
void LoadSettings(ReceiverContext& ctx, int timeOfDay);

// Why start-up cannot go on with the settings file at `path`, as the text of its error box; none
// when it can. A file that is missing (or a directory) is text 65304, unless its name is the
// bootstrap file's, which may be absent; one that exists but cannot be read, or is no regular
// file (a FIFO, a device), is the platform's error naming it.
std::optional<QString> SettingsFileProblem(const std::string& path);
