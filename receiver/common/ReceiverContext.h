#pragma once

#include "conversion/KonfigModel.h"
#include "receiver/common/ConversionState.h"
#include "receiver/common/CycleState.h"
#include "receiver/common/MainView.h"
#include "receiver/common/ReceiveLog.h"
#include "receiver/common/ReceiverSettings.h"
#include "receiver/common/StoringState.h"

#include <string>
#include <vector>

class BridgeLink;

namespace platform {
class EventPump;
class SerialPort;
} // namespace platform

// Directories and files fixed at start. Paths are "/" separated; the *Dir fields of StartDir's
// family end with "/", ProgramDir does not.
struct ReceiverDirs {
    std::string ProgramDir;
    std::string StartDir;
    std::string DataDir;
    std::string ConvertDir;
    std::string PresetDir;
    std::string SettingsPath;
    std::string UiLanguage = "DE";
};

// Everything the receiver's collaborators (settings load, serial link, block protocol, cycle,
// analysis, storing, bridge client) share. The main window owns it; tests build one around fakes.
struct ReceiverContext {
    ReceiverSettings settings;
    CycleState state;
    ReceiverDirs dirs;
    std::vector<std::string> params; // command-line parameters, without the program name
    MainView* view = nullptr;
    platform::EventPump* pump = nullptr;
    platform::SerialPort* port = nullptr;
    ReceiveLog log;
    StoringState storing; // device type, ZEMREC numbers in use, RecordPrefix
    // The main window's bridge client; without one no bridge is started.
    BridgeLink* bridge = nullptr;
    ConversionState conversion; // options in use, files of the reception being converted
    // The configuration editor's state. The maker-format conversion builds its configuration on
    // it, so the editor shows next what that build left.
    KonfigModel konfig;

    // "/C" given as the first or the second parameter.
    bool OptionC() const;
};
