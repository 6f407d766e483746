#pragma once

struct ReceiverContext;

// At start: the scratch files that a run killed while it stored or converted has left in the
// receive directory, its device subdirectories and ConvertDir go. Their data are in the receive
// temp file, which the start keeps.
void RemoveStaleScratchFilesAtStart(const ReceiverContext& ctx);
