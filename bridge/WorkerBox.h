#pragma once

#include <atomic>
#include <string>

namespace bridge {

// A worker's message box: shown by the user-interface thread (the only one that may show
// windows) while the calling worker waits for it to be dismissed. Information icon, caption
// "Fehler!". Once `ending` is set no box is shown, and a worker whose box was open waits for the
// process to end instead of going on: the workers end with the bridge, saying nothing more.
void ShowWorkerBox(const std::string& text, const std::atomic<bool>& ending);

// A failure that keeps the bridge from starting: an error box captioned "Fehler!", shown by the
// user-interface thread before the dialog exists.
void ShowStartFailure(const std::string& text);

// The bridge ends: sets `ending` and closes the box that is open, whose loop would otherwise
// keep the dialog from ending until the user dismissed it.
void EndWorkerBoxes(std::atomic<bool>& ending);

} // namespace bridge
