#pragma once

#include <string>

namespace bridge {

// A worker's message box: shown by the user-interface thread (the only one that may show
// windows) while the calling worker waits for it to be dismissed. Information icon, caption
// "Fehler!".
void ShowWorkerBox(const std::string& text);

} // namespace bridge
