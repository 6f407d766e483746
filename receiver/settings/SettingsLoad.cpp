/*
 * Reads the settings file into ctx.settings, replaces directories that cannot be used, and then
 * sets up the log, the port or the bridge, and the window's labels from the result. The steps in
 * LoadSettings depend on each other: the log is open before the refused uniform length is written
 * to it, and the link is set up before the labels show whether the port failed. Message boxes can
 * appear on the way, so Closing is tested between steps. SettingsFileProblem stands apart: it only
 * inspects a file and returns the text of what is wrong with it, or nothing.
 */
#include "receiver/settings/SettingsLoad.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/InOutError.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/SerialPort.h"
#include "receiver/common/BridgeLink.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/settings/PathVariables.h"

#include <QCoreApplication>
#include <QTime>
#include <cerrno>
#include <sys/stat.h>

namespace {

using platform::AnsiToQString;
using platform::QStringToAnsi;
namespace paths = platform::paths;

const char* const kSection = "Quorrin";
const char* const kTempFileName = "quorrin.$$$";

std::string Ansi(int id) {
    return QStringToAnsi(ResStr(id));
}

void ErrorBox(const QString& text) {
    platform::MessageDlg(text, platform::MsgKind::Error, platform::mbOK);
}

// Up to, not including, the last "/"; a path without one has no directory (so an empty
// Tempfilepath is caught instead of meaning the root).
std::string DirectoryBeforeLastSlash(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Any language other than exactly "FRA" gets the German words.
bool IsFrench(const ReceiverContext& ctx) {
    return ctx.dirs.UiLanguage == "FRA";
}

TParityMode ParityFromWord(const std::string& word) {
    if (word == "SPACE")
        return pmSpace;
    if (word == "EVEN")
        return pmEven;
    if (word == "ODD")
        return pmOdd;
    return pmNone;
}

const char* ParityWord(TParityMode parity) {
    switch (parity) {
    case pmOdd:
        return "ODD";
    case pmEven:
        return "EVEN";
    case pmSpace:
        return "SPACE";
    case pmNone:
        break;
    }
    return "NO";
}

const char* HandshakeWord(THandshakeMode handshake) {
    switch (handshake) {
    case hmXonXoff:
        return "Xon/Xoff";
    case hmHardware:
        return "Hardware";
    case hmNone:
        break;
    }
    return "NO";
}

// A missing key gives the default named in its call. Besides ctx.settings this also sets DtsLayout
// and the conversion menu's check marks. timeOfDay is hour * 100 + minute, the form of the end
// time.
void ReadFile(ReceiverContext& ctx, const platform::IniFile& ini, int timeOfDay) {
    ReceiverSettings& s = ctx.settings;
    const std::string& programDir = ctx.dirs.ProgramDir;
    const bool french = IsFrench(ctx);

    s.TestPause = ini.ReadInteger(kSection, "TestPause", 0);
    switch (ini.ReadInteger(kSection, "ANSI", 0)) {
    case 1:
        s.Umlauts = umOemToAnsi;
        break;
    case 2:
        s.Umlauts = umAnsiToOem;
        break;
    default:
        s.Umlauts = umNone;
    }
    // The key holds 0xE4, the CP1252 byte for ä; a UTF-8 spelling would be two other bytes and
    // would not match the file's key.
    s.RecordLength = ini.ReadInteger(kSection, "Satzl\xE4nge", 128);
    s.UniformLength = ini.ReadInteger(kSection, "Einheitlich", 0) == 1;

    s.LogPath = ExpandPathVariables(ini.ReadString(kSection, "Receivelog", "quorrin.log"));
    // The file name is added before the expansion: "%TMP%" becomes "%TMP%/quorrin.$$$" and then,
    // with TMP set to /var/tmp, "/var/tmp/quorrin.$$$". CheckDirectories later cuts the name off
    // again to test the directory.
    s.TempFilePath = ExpandPathVariables(ini.ReadString(kSection, "Tempfilepath", programDir) +
                                         "/" + kTempFileName);

    const std::string defaultReceivePath = programDir + "/" + Ansi(65292);
    std::string receivePath = ini.ReadString(kSection, "Receivepath", defaultReceivePath);
    if (receivePath.empty())
        receivePath = defaultReceivePath;
    // A missing default directory gives way to the program directory without a message. A missing
    // directory of another name is left for CheckDirectories, which reports it.
    if (receivePath == defaultReceivePath && !paths::DirectoryExists(receivePath))
        receivePath = programDir;
    // The root keeps its slash: cut, it would name no directory at all.
    if (receivePath.size() > 1 && receivePath.back() == '/')
        receivePath.pop_back();
    s.ReceivePath = ExpandPathVariables(receivePath);

    s.ComAddress = ini.ReadString(kSection, "Comaddress", "COM1");
    // Compared in lower case, so "ActiveSync" counts as well. DtsLayout is set here but not
    // cleared: a load in serial mode leaves it as it was.
    s.BridgeMode = paths::AsciiLower(s.ComAddress) == "activesync";
    if (s.BridgeMode)
        ctx.state.DtsLayout = true;

    s.BaudRate = ini.ReadInteger(kSection, "Baudrate", 38400);
    s.ByteSize = static_cast<uint8_t>(ini.ReadInteger(kSection, "Bytesize", 8));
    s.StopBits = static_cast<uint8_t>(ini.ReadInteger(kSection, "Stopbits", 1));
    s.Parity = ParityFromWord(ini.ReadString(kSection, "Parity", "NO"));

    // The choice words are those of the interface language, as the file holds them (CP1252).
    const std::string cableWord = french ? "C\342ble" : "Kabel";
    const std::string method = ini.ReadString(kSection, "Methode", cableWord);
    s.Method = method == cableWord ? lmCable : method == "Modem" ? lmModem : lmInfrared;

    const std::string mode =
        ini.ReadString(kSection, "Receivemode", french ? "manuelle" : "manuell");
    // The accents are octal because a hex escape runs on over following hex digits: in
    // "\xE9ception" it would take in the "ce".
    const std::string afterReception =
        french ? "automatique apr\350s r\351ception" : "automatisch nach Empfang";
    const std::string atTime = french ? "automatique \xE0:" : "automatisch um:";
    s.ReceiveMode = mode == afterReception ? rmAfterReception
                    : mode == atTime       ? rmAtTime
                                           : rmManual;

    const std::string handshake = ini.ReadString(kSection, "Handshake", "NO");
    s.Handshake = handshake == "Hardware"   ? hmHardware
                  : handshake == "Xon/Xoff" ? hmXonXoff
                                            : hmNone;

    s.ModemInit = ini.ReadString(kSection, "Init", "ATX3S0=2");
    s.ModemHook = ini.ReadString(kSection, "Hook", "ATH");
    s.DeviceSubdirs = ini.ReadInteger(kSection, "Directories", 0) == 1;

    // An end time already passed today lies tomorrow; the cycle takes the 10000 off after midnight.
    s.EndTime = ini.ReadInteger(kSection, "Automatictime", 2200);
    // At 22:15 an end time of 2200 becomes 12200, and so it does at exactly 22:00; at 21:59 it
    // stays 2200.
    if (timeOfDay >= s.EndTime)
        s.EndTime += 10000;

    const std::string naming = ini.ReadString(kSection, "Filename", "QALNAME");
    s.FileNaming = naming == "ZEMREC" ? fnZemrec : naming == "QALNAME" ? fnQalname : fnNummer;

    MainView& view = *ctx.view;
    // All three marks go first, so that at most one is set afterwards; a number outside the cases
    // leaves none. ReadFile keeps this choice in the menu only, not in ctx.settings.
    view.SetMenuChecked(MenuItem::keine1, false);
    view.SetMenuChecked(MenuItem::automatischHarnveld1, false);
    view.SetMenuChecked(MenuItem::automatischbenutzerdefiniert1, false);
    switch (ini.ReadInteger(kSection, "Convert", 1)) {
    case cmNone:
        view.SetMenuChecked(MenuItem::keine1, true);
        break;
    case cmMaker:
        view.SetMenuChecked(MenuItem::automatischHarnveld1, true);
        break;
    case cmUserDefined:
        view.SetMenuChecked(MenuItem::automatischbenutzerdefiniert1, true);
        break;
    default:
        break;
    }
}

// The replacements go into ctx.settings only; the settings file keeps its values, so the boxes
// return at the next load while a directory is missing. The program directory itself is not
// tested.
void CheckDirectories(ReceiverContext& ctx) {
    ReceiverSettings& s = ctx.settings;
    if (!paths::DirectoryExists(DirectoryBeforeLastSlash(s.TempFilePath))) {
        ErrorBox(ResStr(65327));
        s.TempFilePath = ctx.dirs.ProgramDir + "/" + kTempFileName;
    }
    if (!paths::DirectoryExists(s.ReceivePath)) {
        ErrorBox(AnsiToQString(s.ReceivePath));
        ErrorBox(ResStr(65325));
        s.ReceivePath = ctx.dirs.ProgramDir;
        ctx.view->SetMenuEnabled(MenuItem::Optionen, true);
    }
}

// A uniform length of 2 or less would leave no character of any received line: it is not
// applied, the lines are kept as received. The text for the log naming the value, when so.
std::optional<QString> RefuseEmptyUniformLength(ReceiverSettings& s) {
    if (!s.UniformLength || s.RecordLength > 2)
        return std::nullopt;
    // RecordLength keeps its value, which the text names. The text is returned, not logged,
    // because the log is opened only later in the load.
    s.UniformLength = false;
    return QCoreApplication::translate("SettingsLoad",
                                       "Satzlänge=%1 ließe von keiner Zeile ein Zeichen übrig: "
                                       "Einheitlich=1 wird nicht angewandt, die Zeilen bleiben "
                                       "wie empfangen.")
        .arg(s.RecordLength);
}

// Example: "COM1:  38400 baud;  8 bits;  1 stopbits;  NO parity;  RS232". A modem shows RS232 too.
// The stop bits are made into one character, which gives a digit for 0 to 9.
std::string IntfaceLine(const ReceiverSettings& s) {
    if (s.BridgeMode)
        return "Microsoft ActiveSync";
    return s.ComAddress + ":  " + std::to_string(s.BaudRate) + " baud;  " +
           std::to_string(s.ByteSize) + " bits;  " +
           std::string(1, static_cast<char>('0' + s.StopBits)) + " stopbits;  " +
           ParityWord(s.Parity) + " parity;  " + (s.Method == lmInfrared ? "IR" : "RS232");
}

// A path shown in its label: whole up to 45 characters, else "..." and its last 45.
std::string ShortPath(const std::string& path) {
    // A path of 46 characters therefore grows to 48, and one of 200 shrinks to 48.
    if (path.size() <= 45)
        return path;
    return "..." + path.substr(path.size() - 45);
}

// StartDir is joined to a relative path without a separator, so it must end in a slash.
void OpenLog(ReceiverContext& ctx) {
    std::string& logPath = ctx.settings.LogPath;
    // Relative to where the program was started, whatever the current directory is now.
    if (!logPath.empty() && !paths::IsAbsolute(logPath))
        logPath = ctx.dirs.StartDir + logPath;
    logPath = paths::Absolute(logPath);
    // An empty LogPath means that there is no log. A failed open empties it, and
    // SerialLink::PortLost then writes no error line.
    if (!logPath.empty() && !ctx.log.Open(logPath))
        logPath.clear();
}

platform::SerialParity PortParity(TParityMode parity) {
    switch (parity) {
    case pmOdd:
        return platform::SerialParity::Odd;
    case pmEven:
        return platform::SerialParity::Even;
    case pmSpace:
        return platform::SerialParity::Space;
    case pmNone:
        break;
    }
    return platform::SerialParity::None;
}

// False when there is no port or the open failed. SetUpLink turns that into PortFailed, and
// SerialLink::ReopenLostPort tries again while it is set.
bool OpenPort(ReceiverContext& ctx) {
    const ReceiverSettings& s = ctx.settings;
    platform::SerialPort* port = ctx.port;
    // A context without a port has nothing that could open.
    if (port == nullptr)
        return false;
    try {
        port->SetDeviceName(s.ComAddress);
    } catch (...) {
        // A name the port refuses shows up as a failed open below.
    }
    // Numbers outside the lists keep the port's previous value.
    switch (s.BaudRate) {
    case 300:
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
        port->SetBaudrate(s.BaudRate);
        break;
    default:
        break;
    }
    port->SetParity(PortParity(s.Parity));
    if (s.StopBits == 1 || s.StopBits == 2)
        port->SetStopbits(s.StopBits);
    if (s.ByteSize == 7 || s.ByteSize == 8)
        port->SetDatabits(s.ByteSize);
    bool opened = true;
    try {
        port->Open();
    } catch (...) {
        opened = false;
    }
    port->SetDTR(true);
    port->SetRTS(true);
    return opened;
}

// PortFailed is cleared first in both modes, so a failure from an earlier load does not linger in
// the status line. PortErrorText is left as it is, since ShowLabels uses it only when PortFailed
// is set.
void SetUpLink(ReceiverContext& ctx) {
    CycleState& state = ctx.state;
    if (ctx.settings.BridgeMode) {
        state.PortFailed = false;
        ctx.view->SetHandshakeLabel(QString());
        return;
    }
    state.PortFailed = false;
    if (!OpenPort(ctx)) {
        state.PortErrorText = ResStr(65296);
        state.PortFailed = true;
        ctx.view->SetMenuEnabled(MenuItem::Optionen, true);
    }
    ctx.view->SetHandshakeLabel(QString("Handshake:  ") + HandshakeWord(ctx.settings.Handshake) +
                                ";  Protocol: BSC");
}

void ShowLabels(ReceiverContext& ctx) {
    const ReceiverSettings& s = ctx.settings;
    MainView& view = *ctx.view;
    view.SetState(ctx.state.PortFailed ? ctx.state.PortErrorText : ResStr(65311));
    view.SetCounter(QString(20, QChar(' ')));
    const std::string shown = ShortPath(s.ReceivePath);
    // The root already ends in a slash and gets no second one. The second argument carries the
    // path uncut beside the shortened label.
    view.SetReceivePathLabel(AnsiToQString(shown.ends_with('/') ? shown : shown + "/"),
                             AnsiToQString(s.ReceivePath));
    view.SetLogLabel(AnsiToQString(ShortPath(s.LogPath)), AnsiToQString(s.LogPath));
    view.SetVersion(ResStr(65309).left(7));
    view.SetCaption("Quorrin32 [" + AnsiToQString(paths::FileNamePart(ctx.dirs.SettingsPath)) +
                    "]");
}

} // namespace

void LoadSettings(ReceiverContext& ctx) {
    const QTime now = QTime::currentTime();
    LoadSettings(ctx, now.hour() * 100 + now.minute());
}

void LoadSettings(ReceiverContext& ctx, int timeOfDay) {
    {
        // A missing file gives every default; nothing is created.
        const platform::IniFile ini(ctx.dirs.SettingsPath);
        ReadFile(ctx, ini, timeOfDay);
    }
    const std::optional<QString> uniformLengthRefused = RefuseEmptyUniformLength(ctx.settings);
    // A box of the load may see the program end (a termination signal): nothing more is done.
    CheckDirectories(ctx);
    if (ctx.state.Closing)
        return;
    ctx.view->SetIntface(AnsiToQString(IntfaceLine(ctx.settings)));
    OpenLog(ctx);
    if (ctx.state.Closing)
        return;
    if (uniformLengthRefused && ctx.log.IsOpen())
        ctx.log.WriteErrorLine(*uniformLengthRefused);
    SetUpLink(ctx);
    ShowLabels(ctx);
    // Comes last, because from StartBridge on the bridge's status messages reach the receiver, and
    // settings, log and labels are in place by then.
    if (ctx.settings.BridgeMode)
        StartBridge(ctx);
    else
        RestoreSavedWindowProc(ctx);
}

std::optional<QString> SettingsFileProblem(const std::string& path) {
    struct stat st {};
    // A directory counts as missing. Other stat failures, such as EACCES, do not: they go on to
    // CheckReadable, whose error text becomes the result.
    const bool missing = ::stat(paths::FromAnsi(path).c_str(), &st) != 0
                             ? errno == ENOENT || errno == ENOTDIR
                             : S_ISDIR(st.st_mode);
    if (missing) {
        // The default name may be missing, in whatever case it is written, since a load then runs
        // on the defaults; a missing file of another name is reported.
        if (paths::AsciiUpper(paths::FileNamePart(path)) == "QUORRIN.INI")
            return std::nullopt;
        return FormatText(ResStr(65304), AnsiToQString(path));
    }
    try {
        platform::IniFile(path).CheckReadable();
    } catch (const platform::InOutError& error) {
        return AnsiToQString(error.what());
    }
    return std::nullopt;
}
