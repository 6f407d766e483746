#include "bridge/TakenMark.h"

#include "bridge/BridgeProtocol.h"
#include "platform/DiskSync.h"

namespace bridge {

std::string TakenMarkPath(const std::string& receiveFile) {
    return receiveFile + kTakenMarkSuffix;
}

bool WriteTakenMark(const std::string& receiveFile) {
    return platform::CreateSyncedMark(TakenMarkPath(receiveFile)) == 0;
}

} // namespace bridge
