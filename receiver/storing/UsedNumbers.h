#pragma once

struct ReceiverContext;

// Fills the set of ZEMREC numbers in use from the receive directory (not its subdirectories).
// Called once at start, after the settings have been loaded.
void CollectUsedNumbers(ReceiverContext& ctx);
