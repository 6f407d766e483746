/*
 * Translates between the keys of a settings file and the control values of the settings dialog,
 * without touching a widget. LoadOptions turns stored texts and numbers into item indexes by
 * comparing them with the captions it is given, and SaveOptions turns the indexes back. The save
 * runs in stages: it resolves the path, checks the numbers, queues the writes, carries them out
 * and finally updates the bootstrap file if its entry was changed. ParseWholeNumber, SpinStep and
 * the error texts serve both this save and the form's own handlers.
 */
#include "receiver/forms/OptionsModel.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/WholeNumber.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/forms/DirectoryList.h"

#include <QCoreApplication>
#include <climits>
#include <cstdint>
#include <functional>

const char* const kOptionsSection = "Quorrin";
// The key is spelled in CP1252 bytes, \xE4 being "ä"; the escape keeps it independent of the
// encoding of the source.
const char* const kSatzlaengeKey = "Satzl\xE4nge";

namespace {

int IndexOf(const std::vector<std::string>& items, const std::string& text) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

// The platform's comparison without regard to case works on letters of every language
// ("CÂBLE" equals "Câble"), so it compares the Unicode forms.
int IndexIgnoringCase(const std::vector<std::string>& items, const std::string& text) {
    const QString wanted = platform::AnsiToQString(text);
    for (size_t i = 0; i < items.size(); ++i) {
        if (platform::AnsiToQString(items[i]).compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Pads a single character only: 5 becomes "05", while 123 and -1 stay as they are. SpinStep relies
// on the unpadded "-1".
std::string TwoDigits(long long value) {
    std::string text = std::to_string(value);
    return text.size() == 1 ? "0" + text : text;
}

// Null for -1 and any other index outside the list. The pointer leads into `items` and is valid
// only as long as that list is.
const std::string* Chosen(const std::vector<std::string>& items, int index) {
    return index >= 0 && static_cast<size_t>(index) < items.size() ? &items[index] : nullptr;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::string BootstrapPath(const ReceiverDirs& dirs) {
    return dirs.ProgramDir + "/QUORRIN.INI";
}

std::string DefaultReceivePath(const ReceiverDirs& dirs) {
    return dirs.ProgramDir + "/" + platform::QStringToAnsi(ResStr(65292));
}

// `c` must come in filled: `Umlaute`, `Empfang` and `Methode` keep their values when the file
// holds something that matches no item.
void LoadOptions(OptionsControls& c, const OptionsCaptions& captions,
                 const std::string& settingsPath, const ReceiverDirs& dirs) {
    const platform::IniFile ini(settingsPath);
    const std::string section = kOptionsSection;
    auto text = [&](const char* key, const std::string& def) {
        return ini.ReadString(section, key, def);
    };
    auto number = [&](const char* key, int def) { return ini.ReadInteger(section, key, def); };
    const bool french = dirs.UiLanguage == "FRA";

    // Stored 1, 2 and 0 stand for items 0, 1 and 2; kUmlautValue in SaveOptions is the inverse and
    // has to change along with this.
    switch (number("ANSI", 0)) {
    case 1:
        c.Umlaute = 0;
        break;
    case 2:
        c.Umlaute = 1;
        break;
    case 0:
        c.Umlaute = 2;
        break;
    default:
        break;
    }
    c.BytesEdit = std::to_string(number(kSatzlaengeKey, 128));
    const int uniform = number("Einheitlich", 0);
    // A negative number checks no button, and anything above 1 counts as 1: -3 gives -1, and 5
    // gives 1.
    c.Datensatz = uniform < 0 ? -1 : (uniform >= 1 ? 1 : 0);

    std::error_code error;
    // Listed first as a fallback. If the receive path cannot be listed, the program directory is
    // shown while the path itself is kept and saved back.
    if (const auto programDir = ListDirectory(dirs.ProgramDir, error))
        c.Recpfad = programDir->path;
    std::string receivePath = text("Receivepath", DefaultReceivePath(dirs));
    // The default covers a missing key; a key that is present but empty is treated the same way
    // here.
    if (receivePath.empty())
        receivePath = DefaultReceivePath(dirs);
    if (const auto listed = ListDirectory(receivePath, error)) {
        c.Recpfad = listed->path;
        c.ReceivepathKept.reset();
    } else {
        c.ReceivepathKept = receivePath;
    }

    const std::string com = text("Comaddress", "COM1");
    const int comIndex = IndexIgnoringCase(captions.COM, com);
    // An address that matches no item gives -1 and is kept as text, so that a save does not lose
    // it.
    c.COM = comIndex;
    if (comIndex < 0)
        c.ComaddressKept = com;
    else
        c.ComaddressKept.reset();

    // A number that is not among the captions leaves the list without a selection.
    c.Baudrate = IndexOf(captions.Baudrate, std::to_string(number("Baudrate", 38400)));
    c.Bytesize = IndexOf(captions.Bytesize, std::to_string(number("Bytesize", 8)));
    c.StopBits = IndexOf(captions.StopBits, std::to_string(number("Stopbits", 1)));
    c.Parity = IndexIgnoringCase(captions.Parity, text("Parity", "NO"));
    if (const int i = IndexIgnoringCase(captions.Empfang,
                                        text("Receivemode", french ? "manuelle" : "manuell"));
        i >= 0)
        c.Empfang = i;
    // The literal is split because a hex escape takes in every hex digit that follows, and the "b"
    // of "ble" is one.
    if (const int i = IndexIgnoringCase(captions.Methode, text("Methode", french ? "C\xE2"
                                                                                   "ble"
                                                                                 : "Kabel"));
        i >= 0)
        c.Methode = i;
    c.Handshake = IndexIgnoringCase(captions.Handshake, text("Handshake", "NO"));

    // Hours and minutes share one number: 2200 becomes "22" and "00", 705 becomes "07" and "05".
    const int endTime = number("Automatictime", 2200);
    c.hours = TwoDigits(endTime / 100);
    c.mins = TwoDigits(endTime % 100);

    c.Dateiname = IndexIgnoringCase(captions.Dateiname, text("Filename", "QALNAME"));
    c.Init = text("Init", "ATX3S0=2");
    c.Hook = text("Hook", "ATH");
    c.CheckBox1 = number("Directories", 0) == 1;
    c.Receivelog = text("Receivelog", "quorrin.log");

    const std::string bootstrap = BootstrapPath(dirs);
    c.Edit1 = platform::IniFile(bootstrap).ReadString(section, "activeINI", bootstrap);
    c.Edit2 = settingsPath;
}

SaveOutcome SaveOptions(const OptionsControls& c, const OptionsCaptions& captions,
                        const ReceiverDirs& dirs, const std::string& shownActiveIni) {
    SaveOutcome out;
    if (c.Edit2.empty()) {
        out.error = SaveError::NoSettingsFile;
        return out;
    }
    // Handed back in `out`, so the caller goes on with the resolved path rather than the typed
    // one.
    out.settingsPath = platform::paths::IsAbsolute(c.Edit2)
                           ? c.Edit2
                           : platform::paths::Join(dirs.ProgramDir, c.Edit2);

    // Every number first, in the order of the keys, so that a typing error writes nothing.
    struct Numbers {
        int recordLength = 0, baudRate = 0, endTime = 0;
        std::optional<int> byteSize, stopBits;
    } n;
    // Records the offending text in out.detail for the message; the first failure ends the save.
    auto check = [&](const std::string& text, int& into) {
        const std::optional<int> value = ParseWholeNumber(text);
        if (!value) {
            out.error = SaveError::NotANumber;
            out.detail = text;
            return false;
        }
        into = *value;
        return true;
    };
    // Without a selected baud rate an empty text is checked in its place, whereas a missing byte
    // size or stop bit choice is skipped and its key is not written.
    const std::string* baud = Chosen(captions.Baudrate, c.Baudrate);
    int hours = 0, mins = 0;
    if (!check(c.BytesEdit, n.recordLength) || !check(baud ? *baud : std::string(), n.baudRate))
        return out;
    for (auto [items, index, into] : {std::tuple{&captions.Bytesize, c.Bytesize, &n.byteSize},
                                      std::tuple{&captions.StopBits, c.StopBits, &n.stopBits}}) {
        int value = 0;
        if (const std::string* item = Chosen(*items, index)) {
            if (!check(*item, value))
                return out;
            *into = value;
        }
    }
    if (!check(c.hours, hours) || !check(c.mins, mins))
        return out;
    // Computed in 64 bits because the product can exceed an int: 30000000 hours give 3000000000,
    // above INT_MAX, and are reported with the hours text. Ordinary input such as 22 and 30 gives
    // 2230.
    const std::int64_t endTime = std::int64_t{hours} * 100 + mins;
    if (endTime < INT_MIN || endTime > INT_MAX) {
        out.error = SaveError::NotANumber;
        out.detail = c.hours;
        return out;
    }
    n.endTime = static_cast<int>(endTime);

    platform::IniFile ini(out.settingsPath);
    const std::string section = kOptionsSection;
    // Writes are queued and run later in this order. The lambdas refer to `ini` and `section`, so
    // they must not outlive this function; the values are copied.
    std::vector<std::function<bool()>> writes;
    auto text = [&](const char* key, const std::string& value) {
        writes.push_back(
            [&ini, &section, key, value] { return ini.WriteString(section, key, value); });
    };
    auto number = [&](const char* key, int value) {
        writes.push_back(
            [&ini, &section, key, value] { return ini.WriteInteger(section, key, value); });
    };
    // With nothing chosen no write is queued, which leaves the value in the file as it was.
    auto choice = [&](const char* key, const std::vector<std::string>& items, int index) {
        if (const std::string* item = Chosen(items, index))
            text(key, *item);
    };

    static const int kUmlautValue[] = {1, 2, 0};
    if (c.Umlaute >= 0 && c.Umlaute < 3)
        number("ANSI", kUmlautValue[c.Umlaute]);
    number(kSatzlaengeKey, n.recordLength);
    if (c.Datensatz >= 0)
        number("Einheitlich", c.Datensatz);
    text("Receivelog", c.Receivelog);
    // The kept path goes first, since `Recpfad` then shows a substitute directory.
    text("Receivepath", c.ReceivepathKept ? *c.ReceivepathKept : c.Recpfad);
    if (const std::string* com = Chosen(captions.COM, c.COM))
        text("Comaddress", *com);
    else
        text("Comaddress", c.ComaddressKept.value_or(std::string()));
    number("Baudrate", n.baudRate);
    if (n.byteSize)
        number("Bytesize", *n.byteSize);
    if (n.stopBits)
        number("Stopbits", *n.stopBits);
    choice("Parity", captions.Parity, c.Parity);
    choice("Receivemode", captions.Empfang, c.Empfang);
    choice("Methode", captions.Methode, c.Methode);
    choice("Handshake", captions.Handshake, c.Handshake);
    number("Automatictime", n.endTime);
    choice("Filename", captions.Dateiname, c.Dateiname);
    text("Init", c.Init);
    text("Hook", c.Hook);
    number("Directories", c.CheckBox1 ? 1 : 0);

    for (const auto& write : writes) {
        // The first failure ends the run with keysWritten still false, so the form does not switch
        // to this file.
        if (!write()) {
            out.error = SaveError::WriteFailed;
            out.detail = out.settingsPath;
            return out;
        }
    }
    out.keysWritten = true;

    // Runs after keysWritten is set: a failure here is reported, yet the settings file counts as
    // saved.
    if (c.Edit1 != shownActiveIni) {
        const std::string bootstrap = BootstrapPath(dirs);
        if (!platform::IniFile(bootstrap).WriteString(section, "activeINI", c.Edit1)) {
            out.error = SaveError::WriteFailed;
            out.detail = bootstrap;
        }
    }
    return out;
}

// Strips blanks and tabs at both ends before the strict conversion, so " 128 " is read as 128.
std::optional<int> ParseWholeNumber(const std::string& text) {
    size_t from = 0, to = text.size();
    while (from < to && IsBlank(text[from]))
        ++from;
    while (to > from && IsBlank(text[to - 1]))
        --to;
    return platform::ParseWholeNumber(text.substr(from, to - from));
}

std::string ConversionErrorText(const std::string& text) {
    return platform::QStringToAnsi(FormatText(
        QCoreApplication::translate("TOptionsForm", "'%s' ist kein gültiger ganzzahliger Wert"),
        platform::AnsiToQString(text)));
}

std::string WriteErrorText(const std::string& path) {
    return platform::QStringToAnsi(FormatText(
        QCoreApplication::translate("TOptionsForm", "Fehler beim Schreiben der Datei '%s'"),
        platform::AnsiToQString(path)));
}

// Wraps at the ends: hours go from "24" up to "00" and from "00" down to "24", minutes between
// "59" and "00". Values beyond are just counted on, "30" hours becoming "31". Text that is no
// number gives nullopt.
std::optional<std::string> SpinStep(const std::string& text, bool up, bool isHours) {
    const std::optional<int> value = ParseWholeNumber(text);
    if (!value)
        return std::nullopt;
    // Widened before the step so that the largest and smallest int do not overflow.
    const std::string result = TwoDigits(std::int64_t{*value} + (up ? 1 : -1));
    if (up && result == (isHours ? "25" : "60"))
        return "00";
    if (!up && result == "-1")
        return isHours ? "24" : "59";
    return result;
}

// Keeps the end of the path, where directories differ most: 26 characters stay whole, while 30
// become "..." and the last 26.
QString ShortenedDirectory(const QString& directory) {
    return directory.size() <= 26 ? directory : "..." + directory.right(26);
}
