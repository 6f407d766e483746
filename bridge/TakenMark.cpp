#include "bridge/TakenMark.h"

#include "bridge/BridgeProtocol.h"
#include "platform/DiskSync.h"
#include "platform/Paths.h"

namespace bridge {

std::string TakenMarkPath(const std::string& receiveFile) {
    return receiveFile + kTakenMarkSuffix;
}

bool WriteTakenMark(const std::string& receiveFile) {
    return platform::CreateSyncedMark(platform::paths::FromAnsi(TakenMarkPath(receiveFile))) == 0;
}

} // namespace bridge
