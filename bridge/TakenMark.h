#pragma once

#include <string>

namespace bridge {

// The mark beside the local receive file (CP1252 path) that a data file of this copy has left the
// device.
std::string TakenMarkPath(const std::string& receiveFile);

// Writes the mark and pushes it to the disk with its name, before the first data file leaves the
// device: a kill of both programs right after must still find it. It never writes through a link
// nor into another user's file. False when it could not be written; nothing may leave the device
// then.
bool WriteTakenMark(const std::string& receiveFile);

} // namespace bridge
