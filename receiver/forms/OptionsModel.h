#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

struct ReceiverDirs;

// The settings dialog without its widgets: which key fills which control at a show, and which
// control writes which key at a save. Texts are ANSI bytes as the settings file holds them.

// The captions of the dialog's choices, in the interface language (a save writes them).
struct OptionsCaptions {
    std::vector<std::string> COM, Baudrate, Bytesize, StopBits, Parity, Empfang, Methode, Handshake,
        Dateiname;
};

// The controls' states; an index of -1 means that no item is chosen. `Umlaute` counts its items
// as shown: 0 "DOS -> Windows", 1 "Windows -> DOS", 2 "keine Konvertierung".
struct OptionsControls {
    int Umlaute = -1;
    std::string BytesEdit;
    int Datensatz = -1;
    std::string Receivelog;
    std::string Recpfad; // the directory list's directory (file-system bytes)
    // The stored text while the list shows a fallback for it (a placeholder, a directory that
    // cannot be opened) and the user has not chosen a directory since.
    std::optional<std::string> ReceivepathKept;
    int COM = -1;
    // The stored text while no item of `COM` matches it and the user has not picked one.
    std::optional<std::string> ComaddressKept;
    int Baudrate = -1;
    int Bytesize = -1;
    int StopBits = -1;
    int Parity = -1;
    int Empfang = 0;
    int Methode = 0;
    int Handshake = -1;
    std::string hours, mins;
    int Dateiname = -1;
    std::string Init, Hook;
    bool CheckBox1 = false;
    std::string Edit1, Edit2;
};

extern const char* const kOptionsSection;                 // "Quorrin"
extern const char* const kSatzlaengeKey;                  // "Satzlänge" in ANSI
std::string BootstrapPath(const ReceiverDirs& dirs);      // ProgramDir + "/QUORRIN.INI"
std::string DefaultReceivePath(const ReceiverDirs& dirs); // ProgramDir + "/" + "Daten"

// A show: loads the controls from `settingsPath` and `Edit1` from the bootstrap file. A control
// whose stored word matches none of its items keeps its state where the dialog keeps it.
void LoadOptions(OptionsControls& controls, const OptionsCaptions& captions,
                 const std::string& settingsPath, const ReceiverDirs& dirs);

enum class SaveError { None, NoSettingsFile, NotANumber, WriteFailed };
struct SaveOutcome {
    SaveError error = SaveError::None;
    std::string detail;       // the text that is no number, or the file that cannot be written
    std::string settingsPath; // the file saved into (`Edit2`, relative to ProgramDir)
    bool keysWritten = false; // every key of the settings file is written
};

// A save into the file named by `Edit2`, then `activeINI` into the bootstrap file when `Edit1`
// differs from `shownActiveIni`. Every number is checked before the first key is written; a
// radio group without a choice leaves its key as it is.
SaveOutcome SaveOptions(const OptionsControls& controls, const OptionsCaptions& captions,
                        const ReceiverDirs& dirs, const std::string& shownActiveIni);

// A whole number by the rules of the settings file: blanks around it ignored, an optional sign,
// decimal, or hexadecimal after "0x" or "$".
std::optional<int> ParseWholeNumber(const std::string& text);
// The platform's message for a text that is no whole number, and for a file that cannot be
// written.
std::string ConversionErrorText(const std::string& text);
std::string WriteErrorText(const std::string& path);

// One step of the end-time spin button on the text of `hours` (wraps 00..24) or `mins`
// (00..59). Nothing when the text is no whole number.
std::optional<std::string> SpinStep(const std::string& text, bool up, bool isHours);

// The receive directory as its label shows it: whole up to 26 characters, else "..." and the
// last 26.
QString ShortenedDirectory(const QString& directory);
