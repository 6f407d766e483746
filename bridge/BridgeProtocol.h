#pragma once

#include <cstdint>

namespace bridge {

// wParam of the status message; lParam is the percentage for STATUS_PROGRESS, else 0.
enum BridgeStatusCode : int {
    STATUS_PROGRESS = 0,
    STATUS_DONE = 1,
    STATUS_CONNECTED = 2,
    STATUS_NOT_CONNECTED = 3,
    STATUS_ERROR = 4,
};

enum BridgeMode : int { MODE_NONE = 0, MODE_RECEIVE = 2, MODE_SEND = 3 };

inline constexpr char kPeerMessageName[] = "WM_TESSALY_MESSAGE";
inline constexpr char kDialogCaption[] = "Tessaly Server";
// The class of a dialog window, by which nobody looks for the bridge (peers use the caption).
inline constexpr char kDialogClass[] = "#32770";
inline constexpr char kReceivePeerClass[] = "TRecForm";
inline constexpr char kSendPeerClass[] = "TSendForm";

// The dialog's own messages.
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_STATUS_TICK = WM_USER + 2;
inline constexpr int IDT_STATUS = 1;
inline constexpr int kStatusPeriodMs = 3000;

// The device's folders and marker files.
inline constexpr char kExportDir[] = "\\Export\\";
inline constexpr char kImportDir[] = "\\Import\\";
inline constexpr char kExportMarker[] = "export.tmp";
inline constexpr char kImportMarker[] = "import.tmp";
inline constexpr char kStartMarker[] = "start.tmp";
inline constexpr char kEndMarker[] = "end.tmp";
inline constexpr char kDataPattern[] = "*.dat";

// Beside the local receive file: a data file of this copy has left the device, so what the
// receive file holds may be found nowhere else. The receiver keeps such a file rather than empty
// it; it removes the mark before the next bridge writes the file anew.
inline constexpr char kTakenMarkSuffix[] = ".taken";

inline constexpr uint32_t kChunkSize = 100;
inline constexpr int kMarkerPollMs = 1000;

inline constexpr char kCommunicationErrorText[] = "*** Fehler bei der Kommunikation! ***";
inline constexpr char kNoFilesText[] = "*** Keine Dateien wurden markiert! ***";
inline constexpr char kBoxCaption[] = "Fehler!";

} // namespace bridge
