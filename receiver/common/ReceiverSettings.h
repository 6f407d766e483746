#pragma once

#include <cstdint>
#include <string>

enum TLinkMethod { lmCable = 0, lmInfrared = 1, lmModem = 2 };
enum TReceiveMode { rmManual = 0, rmAfterReception = 1, rmAtTime = 2 };
enum THandshakeMode { hmNone = 0, hmXonXoff = 1, hmHardware = 2 };
enum TParityMode { pmNone = 0, pmOdd = 1, pmEven = 2, pmSpace = 3 };
enum TFileNaming { fnZemrec = 0, fnQalname = 1, fnNummer = 2 };
enum TUmlautMode { umNone = 0, umOemToAnsi = 1, umAnsiToOem = 2 };
enum TConvertMode { cmNone = 1, cmMaker = 2, cmUserDefined = 3 };

// The receiver's settings in memory, filled from the settings file by every settings load.
// Paths are bytes as the file holds them (ANSI), "/" separated.
struct ReceiverSettings {
    int32_t TestPause = 0;
    TUmlautMode Umlauts = umNone;
    int32_t RecordLength = 128;
    bool UniformLength = false;
    std::string LogPath;      // empty: no log
    std::string TempFilePath; // directory + "/quorrin.$$$"
    std::string ReceivePath;  // no trailing "/"
    std::string ComAddress = "COM1";
    bool BridgeMode = false;
    int32_t BaudRate = 38400;
    uint8_t ByteSize = 8;
    uint8_t StopBits = 1;
    TParityMode Parity = pmNone;
    TLinkMethod Method = lmCable;
    TReceiveMode ReceiveMode = rmManual;
    THandshakeMode Handshake = hmNone;
    std::string ModemInit = "ATX3S0=2";
    std::string ModemHook = "ATH";
    bool DeviceSubdirs = false;
    int32_t EndTime = 2200;
    TFileNaming FileNaming = fnQalname;
};
