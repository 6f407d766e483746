/*
 * Converts stored data files with the configuration that fits their device description, after a
 * reception or from the menu. A run reads the first line, looks up the description, gets a
 * configuration name, loads its options into ctx.conversion, writes the converted file and then
 * shows a message, starts the additional converter or deletes the stored file. PrepareConversion
 * must open a reception: it empties the set of names that keeps the reception's files from
 * replacing one another, and loads the options that OneFile and Separator report. Waits handle
 * events, so another run can begin inside one and change the shared state.
 */
#include "receiver/ConversionRun.h"

#include "conversion/ConvertedFileName.h"
#include "conversion/RecordConversion.h"
#include "conversion/StoredFileReader.h"
#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/InOutError.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/storing/FileNaming.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
namespace paths = platform::paths;

namespace {

const char kKonvert[] = "Konvert";
// Written as a status and also used as the default when reading, so a missing key counts as no
// converter at work.
const char kNotRunning[] = "Not running";
const char kConfigMaker[] = "ini.txt";

std::string Ansi(int id) {
    return platform::QStringToAnsi(ResStr(id));
}

void ShowMessage(int id, platform::MsgKind kind) {
    platform::MessageDlg(ResStr(id), kind, platform::mbOK);
}

// The hourglass for the length of a run, also when it ends at a failure.
class Hourglass {
public:
    // The cursor calls belong to QGuiApplication; under a plain QCoreApplication the cast gives
    // null and the cursor is left alone. Qt stacks override cursors, so nested runs each restore
    // their own.
    Hourglass() : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (shown_)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Hourglass() {
        if (shown_)
            QGuiApplication::restoreOverrideCursor();
    }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

private:
    bool shown_;
};

// The options of the maker format: Windows umlauts, semicolon, field headings, data in quotes,
// extension "TXT"; no trimming, no additional conversion, no one-file lists, no deletion.
ConversionOptions MakerOptions() {
    return ConversionOptions::EditorDefaults();
}

bool ExecutableFile(const std::string& path) {
    const std::string onDisk = paths::FromAnsi(path);
    struct stat st {};
    return stat(onDisk.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(onDisk.c_str(), X_OK) == 0;
}

bool Exists(const std::string& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name.
    return fs::exists(fs::symlink_status(paths::FromAnsi(path), error));
}

void RemoveFile(const std::string& path) {
    std::remove(paths::FromAnsi(path).c_str());
}

std::string Normal(const std::string& path) {
    // Works on the text alone, without the disk: "a/./b.txt" and "a/b.txt" give the same key.
    // Names in ReceptionFiles go through this, so lookups must too.
    return fs::path(path).lexically_normal().string();
}

// Writing the converted file under `converted` would replace the stored file itself.
bool ReplacesStoredFile(const std::string& converted, const std::string& stored) {
    if (Normal(converted) == Normal(stored))
        return true;
    std::error_code error;
    // Another spelling of the same file (a file system that ignores case, a second link).
    const std::string onDisk = paths::FromAnsi(converted);
    // A symbolic link under the converted name is not counted as the stored file, even if it leads
    // there. When the converted file does not exist yet, equivalent reports an error and the
    // answer is false.
    return !fs::is_symlink(onDisk, error) && fs::equivalent(onDisk, paths::FromAnsi(stored), error);
}

} // namespace

TConvertMode ConversionRun::ConvertMode() const {
    if (ctx_.view->MenuChecked(MenuItem::automatischHarnveld1))
        return cmMaker;
    if (ctx_.view->MenuChecked(MenuItem::automatischbenutzerdefiniert1))
        return cmUserDefined;
    // Only a checked "keine" means none; with no item checked the assigned configuration
    // converts.
    return ctx_.view->MenuChecked(MenuItem::keine1) ? cmNone : cmUserDefined;
}

bool ConversionRun::OneFile() const {
    return ctx_.conversion.ActiveOptions.OneFile;
}

std::string ConversionRun::Separator() const {
    return ctx_.conversion.Separator;
}

void ConversionRun::ModeItemClick(MenuItem item, bool wasChecked) {
    MainView& view = *ctx_.view;
    // `wasChecked` is the state before the click. Checking the item again undoes a toggle the
    // click may have made, and nothing is saved as the mode is unchanged.
    if (wasChecked) {
        view.SetMenuChecked(item, true);
        return;
    }
    // The checks must be set before SaveConvertMode, which takes the mode from the menu.
    for (MenuItem mode : {MenuItem::keine1, MenuItem::automatischHarnveld1,
                          MenuItem::automatischbenutzerdefiniert1})
        view.SetMenuChecked(mode, mode == item);
    SaveConvertMode();
}

void ConversionRun::SaveConvertMode() {
    platform::IniFile settings(ctx_.dirs.SettingsPath);
    const std::pair<MenuItem, TConvertMode> modes[] = {
        {MenuItem::keine1, cmNone},
        {MenuItem::automatischHarnveld1, cmMaker},
        {MenuItem::automatischbenutzerdefiniert1, cmUserDefined}};
    // With no item checked nothing is written and the saved value stays.
    for (const auto& [item, mode] : modes)
        if (ctx_.view->MenuChecked(item))
            settings.WriteInteger("Quorrin", "Convert", mode);
}

void ConversionRun::ManualConversion(QWidget* parent) {
    if (ctx_.view->MenuChecked(MenuItem::keine1)) {
        ShowMessage(65305, platform::MsgKind::Error);
        return;
    }
    std::string& last = ctx_.conversion.ManualFile;
    const std::optional<QString> chosen = platform::OpenFileDialog(
        parent, QCoreApplication::translate("TRecForm", "DAT-Datei (*.dat)|*.dat"),
        platform::AnsiToQString(last.empty() ? ctx_.dirs.DataDir : last));
    if (!chosen)
        return;
    const std::optional<std::string> path = platform::ChosenAnsiPath(*chosen);
    if (!path)
        return;
    // Remembered only once a usable path is there, so a cancelled dialog keeps the earlier choice.
    last = *path;
    ConvertFile(last, true);
}

void ConversionRun::PrepareConversion(const std::string& firstLine) {
    // Starts a new reception: names taken in the one before no longer force numbered variants.
    ctx_.conversion.ReceptionFiles.clear();
    try {
        const DescriptionChoice choice = ChooseDescription(firstLine);
        const std::string description =
            FindDeviceDescription(ctx_.dirs.PresetDir, choice.mask, choice.key, choice.width);
        if (description.empty()) {
            // With no conversion chosen, a missing description is no error for the user. The
            // options are still loaded when a description and a configuration are found.
            if (!ctx_.view->MenuChecked(MenuItem::keine1))
                ShowMessage(65321, platform::MsgKind::Error);
            return;
        }
        const std::string configName = ConfigFor(description);
        // Without a configuration nothing is loaded: the options of the last one stay.
        if (!configName.empty())
            LoadOptions(configName);
    } catch (const platform::InOutError& error) {
        platform::ShowException(error);
    }
}

void ConversionRun::ConvertFile(const std::string& storedPath, bool manual) {
    // Declared first, so the wait cursor also covers the closing Delay, which runs after a failed
    // conversion as well.
    const Hourglass hourglass;
    try {
        Convert(storedPath, manual);
    } catch (const platform::InOutError& error) {
        platform::ShowException(error);
    }
    Delay(1000);
}

void ConversionRun::Convert(const std::string& storedPath, bool manual) {
    // The stored name is entered before converting, so neither this conversion nor a later one in
    // the same reception takes it for its output.
    if (!manual)
        ctx_.conversion.ReceptionFiles.insert(Normal(storedPath));
    std::string firstLine;
    {
        // The block closes the reader before the conversion opens the file again. The line is
        // copied to firstLine because the view may not outlive the reader; an empty file leaves
        // firstLine empty.
        StoredFileReader stored(storedPath);
        std::string_view line;
        if (stored.ReadLine(line))
            firstLine = line;
    }
    const DescriptionChoice choice = ChooseDescription(firstLine);
    const std::string description =
        FindDeviceDescription(ctx_.dirs.PresetDir, choice.mask, choice.key, choice.width);
    if (description.empty()) {
        ShowMessage(65321, platform::MsgKind::Error);
        return;
    }
    const std::string configName = ConfigFor(description);
    if (configName.empty()) {
        ShowMessage(65321, platform::MsgKind::Error);
        return;
    }
    LoadOptions(configName);
    // A run nested in this one's waits may load other options; this run keeps its own.
    const ConversionOptions options = ctx_.conversion.ActiveOptions;
    const std::string converted = ConvertRecords(storedPath, configName, choice.kind, !manual);
    // ConvertRecords has already shown its message; the stored file is kept.
    if (converted.empty())
        return;
    // With an additional converter, the final message and the deletion depend on its result, so
    // both are left to RunExtraConversion.
    if (options.ExtraConversion) {
        RunExtraConversion(converted, configName, storedPath, manual, options.DeleteOriginal);
        return;
    }
    if (manual)
        ShowMessage(65297, platform::MsgKind::Information);
    if (options.DeleteOriginal)
        RemoveFile(storedPath);
}

// The name returned is relative to ConvertDir. Only a checked maker item builds a configuration;
// otherwise the assigned one is looked up.
std::string ConversionRun::ConfigFor(const std::string& descriptionName) {
    if (ctx_.view->MenuChecked(MenuItem::automatischHarnveld1))
        return BuildMakerConfig(descriptionName);
    return FindAssignedConfig(ctx_.dirs.ConvertDir, descriptionName);
}

void ConversionRun::LoadOptions(const std::string& configName) {
    const std::string path = ctx_.dirs.ConvertDir + configName;
    // Both values are read into locals first, so an exception from either read leaves the old pair
    // in place.
    const ConversionOptions options = ::LoadConversionFlags(path);
    const std::string separator = ::ReadSeparator(path);
    ctx_.conversion.ActiveOptions = options;
    ctx_.conversion.Separator = separator;
}

std::string ConversionRun::BuildMakerConfig(const std::string& descriptionName) {
    // This is the configuration editor's own state, so its work name, description, shown entry and
    // options are replaced by this run.
    KonfigModel& konfig = ctx_.konfig;
    konfig.StartDir = ctx_.dirs.StartDir;
    konfig.WorkName = Ansi(65293) + "/" + kConfigMaker;
    konfig.SetDescriptionPath(ctx_.dirs.PresetDir + descriptionName);
    konfig.Unnamed = true;
    konfig.LoadRecordTypes();
    konfig.ShownEntry.clear();
    konfig.WriteNewConfig(KonfigModel::NewConfigMode::AllChosen);
    // The editor keeps these as its options until the user changes them.
    konfig.Options = MakerOptions();
    konfig.WriteOptionsLine();
    return kConfigMaker;
}

// Catches its own EEXIST as well as failures while writing; in both cases the caller gets an empty
// path. The set of taken names is consulted and extended only within a reception.
std::string ConversionRun::ConvertRecords(const std::string& storedPath,
                                          const std::string& configName, TDescriptionKind kind,
                                          bool inReception) {
    const ConversionState& state = ctx_.conversion;
    try {
        const std::optional<std::string> name =
            ConvertedFileName(storedPath, state.ActiveOptions.Extension);
        // The stored data are never replaced by their own conversion.
        if (!name || ReplacesStoredFile(*name, storedPath))
            throw platform::InOutError(EEXIST, name.value_or(storedPath));
        std::string target = *name;
        std::set<std::string>& taken = ctx_.conversion.ReceptionFiles;
        // The plain name is checked only against this reception, so a converted file left from an
        // earlier one is replaced.
        if (inReception && taken.count(Normal(target)) != 0) {
            const std::string dir = paths::DirectoryPart(target);
            const std::string base = paths::FileNamePart(target);
            std::string variant;
            // Variants must also be free on disk. If NAME.TXT is taken and NAME_2.TXT exists, the
            // loop ends at NAME_3.TXT.
            for (int k = 2;; ++k) {
                variant = NumberedVariant(base, k);
                target = dir.empty() ? variant : paths::Join(dir, variant);
                if (taken.count(Normal(target)) == 0 && !Exists(target) &&
                    !ReplacesStoredFile(target, storedPath))
                    break;
            }
            platform::MessageDlg(FormatText(ResStr(65323), platform::AnsiToQString(variant)),
                                 platform::MsgKind::Warning, platform::mbOK);
        }
        ::ConvertRecords(storedPath, ctx_.dirs.ConvertDir + configName, kind, state.ActiveOptions,
                         state.Separator, ctx_.storing.RecordPrefix, target);
        // Entered only after the conversion succeeded, so a failed one does not use up the name.
        if (inReception)
            taken.insert(Normal(target));
        return target;
    } catch (const platform::InOutError&) {
        ShowMessage(65321, platform::MsgKind::Error);
        return {};
    }
}

void ConversionRun::RunExtraConversion(const std::string& convertedPath,
                                       const std::string& configName, const std::string& storedPath,
                                       bool manual, bool deleteOriginal) {
    platform::IniFile settings(ctx_.dirs.SettingsPath);
    // Another status means a converter is still at work on the shared section; this run then ends
    // with the converted file written and the stored file kept.
    if (settings.ReadString(kKonvert, "Status", kNotRunning) != kNotRunning) {
        ShowMessage(65319, platform::MsgKind::Information);
        return;
    }
    const std::string program = paths::Join(ctx_.dirs.ProgramDir, "KONVERT.EXE");
    // Checked before the settings are touched, so nothing has to be undone when the program is
    // missing.
    if (!ExecutableFile(program)) {
        ShowMessage(65320, platform::MsgKind::Error);
        return;
    }
    // "Running" goes first: a converter that answers at once must not have its answer
    // overwritten.
    const bool hadSection = settings.SectionExists(kKonvert);
    // The earlier state is noted so that a failed start can put it back: the section is erased if
    // it was not there, otherwise the status is reset.
    const bool hadStatus = settings.ValueExists(kKonvert, "Status");
    const std::string oldStatus = settings.ReadString(kKonvert, "Status", kNotRunning);
    settings.WriteString(kKonvert, "Status", "Running");
    // The converter takes its files from the command line, where the system's names are UTF-8.
    const std::optional<int64_t> started = platform::StartProcess(
        paths::FromAnsi(program),
        {paths::FromAnsi(convertedPath), paths::FromAnsi(ctx_.dirs.ConvertDir + configName),
         paths::FromAnsi(ctx_.dirs.SettingsPath), "1"});
    if (!started) {
        if (!hadSection)
            settings.EraseSection(kKonvert);
        else
            // An absent key reads as "Not running" too.
            settings.WriteString(kKonvert, "Status", hadStatus ? oldStatus : kNotRunning);
        ShowMessage(65320, platform::MsgKind::Error);
        return;
    }
    // The status is read before the pause, so another 500 ms pass between seeing "Not running" and
    // reading the result. When the program is closing, the run leaves at once and touches neither
    // the section nor the stored file.
    for (;;) {
        const std::string status = settings.ReadString(kKonvert, "Status", kNotRunning);
        Delay(500);
        if (ctx_.state.Closing)
            return;
        if (status == kNotRunning)
            break;
    }
    // A missing result reads as "Not OK", so the stored file is deleted only on an explicit "OK".
    if (settings.ReadString(kKonvert, "Result", "Not OK") == "OK") {
        if (deleteOriginal)
            RemoveFile(storedPath);
        if (manual)
            ShowMessage(65297, platform::MsgKind::Information);
    }
    // Erased so that an old "Result" cannot be taken for the answer to the next run.
    settings.EraseSection(kKonvert);
}

void ConversionRun::Delay(int ms) {
    platform::EventPump& pump = *ctx_.pump;
    const int64_t start = pump.TickCount();
    // WaitForEvents may return early, so the rest is worked out anew: with 1000 ms and an event
    // after 300, the next wait is 700. Closing ends the delay early.
    for (;;) {
        const int64_t passed = pump.TickCount() - start;
        pump.WaitForEvents(passed < ms ? static_cast<int>(ms - passed) : 0);
        if (ctx_.state.Closing || pump.TickCount() - start >= ms)
            return;
    }
}
