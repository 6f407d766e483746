#pragma once

#include "conversion/DescriptionLookup.h"
#include "receiver/common/MainView.h"
#include "receiver/storing/ConversionCalls.h"

#include <QString>
#include <string>

struct ReceiverContext;
class QWidget;

// The receive-log lines of a run: a file found under the converted file's name was kept under
// another; the additional converter ended without an answer.
QString KeptConvertedText(const std::string& target, const std::string& kept);
QString ConverterEndedText(const std::string& convertedPath);

// The conversion run: whether, how and with which configuration a stored file is converted,
// after a reception (the store step) or on demand (the menu), with the follow-up steps (message,
// the additional converter KONVERT.EXE, deleting the stored file). The mode is the check state of
// the main window's three mode items. It keeps nothing itself: what outlives a call lives in
// ctx.conversion and, for the maker format, in the configuration editor's state ctx.konfig, so
// the cycle's run and the menu's share it. Failures are shown here and never reach the caller.
class ConversionRun : public ConversionCalls {
public:
    explicit ConversionRun(ReceiverContext& ctx) : ctx_(ctx) {}

    // ConversionCalls
    void PrepareConversion(const std::string& firstLine) override;
    void ConvertFile(const std::string& storedPath, bool manual) override;
    TConvertMode ConvertMode() const override;
    bool OneFile() const override;
    std::string Separator() const override;

    // A click on one of the mode items keine1, automatischHarnveld1,
    // automatischbenutzerdefiniert1. On an item that was checked already nothing happens (it
    // stays checked); otherwise it becomes the only checked one and the mode is saved.
    void ModeItemClick(MenuItem item, bool wasChecked);
    // Writes "Convert" (1, 2 or 3) for the checked mode item.
    void SaveConvertMode();
    // The menu's "manuell...": refused with 65305 while no conversion is chosen; otherwise a file
    // is chosen (starting in the data directory, later at the file chosen last) and converted.
    void ManualConversion(QWidget* parent);

    // Steps of a run, each with the names of the main form's operations.
    // Builds the complete maker-format configuration "ini.txt" in the conversion directory from
    // the description `descriptionName` on the editor's state; returns "ini.txt".
    std::string BuildMakerConfig(const std::string& descriptionName);
    // Writes the converted file of `storedPath` with the options loaded; its path, or empty when
    // the conversion failed (65321 shown). Within a reception (`inReception`) no converted file
    // replaces a file stored or converted earlier in it: it takes NAME_2.EXT, ... (65323 shown).
    // Any other file under its name is kept beside it, and the receive log names the kept file.
    std::string ConvertRecords(const std::string& storedPath, const std::string& configName,
                               TDescriptionKind kind, bool inReception);
    // Starts ProgramDir/KONVERT.EXE on the converted file and waits for its answer in section
    // "Konvert" of the settings file; on "OK" deletes the stored file when `deleteOriginal`, and
    // in a manual run says so (65297). A converter that has ended without an answer is given up
    // 10 s later: nothing is deleted, the section stays, and the receive log says so.
    void RunExtraConversion(const std::string& convertedPath, const std::string& configName,
                            const std::string& storedPath, bool manual, bool deleteOriginal);

private:
    // The whole run of ConvertFile before its closing wait; file failures pass out of it.
    void Convert(const std::string& storedPath, bool manual);
    // The configuration for data whose description is `descriptionName`: the maker format's
    // freshly built one, or the one assigned; empty when none is assigned.
    std::string ConfigFor(const std::string& descriptionName);
    // Loads ActiveOptions and Separator from the configuration, both or (on a failure) neither.
    void LoadOptions(const std::string& configName);
    void Delay(int ms);

    ReceiverContext& ctx_;
};
