#pragma once

#include <QString>
#include <string>

// The globals that steer the receive cycle and its waits. Handlers nested in a wait (menu,
// receive notification, bridge status, close) set them; the waits test them after each dispatch.
struct CycleState {
    bool Closing = false;
    bool StopRequest = false;
    bool InTransfer = false;
    int BridgeStatus = 0;
    std::string DeviceKindCode = "  ";
    bool PortFailed = false;
    QString PortErrorText;
    bool ModemInitialised = false;
    bool ModemReady = false;
    bool FirstIdle = true;
    // Data in the layout of the "TD" devices: set by a block starting so, and by every settings
    // load in bridge mode; cleared before each poll; read by the storing.
    bool DtsLayout = false;
};
