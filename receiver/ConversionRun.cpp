#include "receiver/ConversionRun.h"

#include "conversion/ConvertedFileName.h"
#include "conversion/KeepingReplacement.h"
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

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace paths = platform::paths;

namespace {

const char kKonvert[] = "Konvert";
const char kNotRunning[] = "Not running";
const char kConfigMaker[] = "ini.txt";
// How long after the converter's process has ended its answer may still come.
constexpr int64_t kAnswerAfterEndMs = 10000;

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

void RemoveFile(const std::string& path) {
    std::remove(paths::FromAnsi(path).c_str());
}

// The converter's process is still the one started: a number given to a later process since
// has another start time. Without a start time to compare, the number alone decides.
bool ConverterRunning(int64_t pid, const std::optional<uint64_t>& startTime) {
    if (!startTime)
        return platform::ProcessRunning(pid);
    return platform::ProcessStartTime(pid) == startTime;
}

} // namespace

QString KeptConvertedText(const std::string& target, const std::string& kept) {
    return QCoreApplication::translate("ConversionRun", "Vorhandene Datei %1 vor der "
                                                        "Konvertierung aufbewahrt in %2")
        .arg(platform::AnsiToQString(target), platform::AnsiToQString(kept));
}

QString ConverterEndedText(const std::string& convertedPath) {
    return QCoreApplication::translate("ConversionRun",
                                       "Zusätzliche Konvertierung von %1 ohne Antwort beendet")
        .arg(platform::AnsiToQString(convertedPath));
}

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
    const std::string& last = ctx_.conversion.ManualFile;
    const std::optional<QString> chosen = platform::OpenFileDialog(
        parent, QCoreApplication::translate("TRecForm", "DAT-Datei (*.dat)|*.dat"),
        platform::AnsiToQString(last.empty() ? ctx_.dirs.DataDir : last));
    if (!chosen)
        return;
    const std::optional<std::string> path = platform::ChosenAnsiPath(*chosen);
    if (!path)
        return;
    ctx_.conversion.ManualFile = *path;
    ConvertFile(*path, true);
}

void ConversionRun::PrepareConversion(const std::string& firstLine) {
    try {
        const DescriptionChoice choice = ChooseDescription(firstLine);
        const std::string description =
            FindDeviceDescription(ctx_.dirs.PresetDir, choice.mask, choice.key, choice.width);
        if (description.empty()) {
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
    const Hourglass hourglass;
    // The run's own copy: a run nested in its waits must not change which file it deletes.
    const std::string stored = storedPath;
    try {
        Convert(stored, manual);
    } catch (const platform::InOutError& error) {
        platform::ShowException(error);
    }
    Delay(1000);
}

void ConversionRun::Convert(const std::string& storedPath, bool manual) {
    if (!manual)
        ctx_.conversion.ReceptionFiles.Take(storedPath);
    std::string firstLine;
    {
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
    if (converted.empty())
        return;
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

std::string ConversionRun::ConvertRecords(const std::string& storedPath,
                                          const std::string& configName, TDescriptionKind kind,
                                          bool inReception) {
    ConversionState& state = ctx_.conversion;
    // A run nested in the box below may load other options; this conversion keeps its own.
    const ConversionOptions options = state.ActiveOptions;
    const std::string separator = state.Separator;
    const std::string recordPrefix = ctx_.storing.RecordPrefix;
    try {
        const std::optional<ConvertedFileTarget> target = ChooseConvertedFile(
            storedPath, options.Extension, inReception ? &state.ReceptionFiles : nullptr);
        // The stored data are never replaced by their own conversion.
        if (!target)
            throw platform::InOutError(EEXIST, storedPath);
        if (target->variant)
            platform::MessageDlg(
                FormatText(ResStr(65323), platform::AnsiToQString(*target->variant)),
                platform::MsgKind::Warning, platform::mbOK);
        KeepingReplacement file(target->path);
        ::ConvertRecords(storedPath, ctx_.dirs.ConvertDir + configName, kind, options, separator,
                         recordPrefix, file.Fresh());
        // What an earlier reception left under the name is kept; the unattended cycle goes on.
        file.PutInPlace([this, &target](const std::string& kept) {
            ctx_.log.WriteErrorLine(KeptConvertedText(target->path, kept));
        });
        if (inReception)
            state.ReceptionFiles.Take(target->path);
        return target->path;
    } catch (const platform::InOutError&) {
        ShowMessage(65321, platform::MsgKind::Error);
        return {};
    }
}

void ConversionRun::RunExtraConversion(const std::string& convertedPath,
                                       const std::string& configName, const std::string& storedPath,
                                       bool manual, bool deleteOriginal) {
    platform::IniFile settings(ctx_.dirs.SettingsPath);
    if (settings.ReadString(kKonvert, "Status", kNotRunning) != kNotRunning) {
        ShowMessage(65319, platform::MsgKind::Information);
        return;
    }
    const std::string program = paths::Join(ctx_.dirs.ProgramDir, "KONVERT.EXE");
    if (!ExecutableFile(program)) {
        ShowMessage(65320, platform::MsgKind::Error);
        return;
    }
    // "Running" goes first: a converter that answers at once must not have its answer
    // overwritten.
    const bool hadSection = settings.SectionExists(kKonvert);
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
    // A converter that keeps running is waited for; one that has ended gets a little time for
    // an answer written on its way out, no more.
    const std::optional<uint64_t> startTime = platform::ProcessStartTime(*started);
    std::optional<int64_t> endedAt;
    for (;;) {
        const bool answerOverdue =
            endedAt && ctx_.pump->TickCount() - *endedAt >= kAnswerAfterEndMs;
        const std::string status = settings.ReadString(kKonvert, "Status", kNotRunning);
        if (!endedAt && !ConverterRunning(*started, startTime))
            endedAt = ctx_.pump->TickCount();
        Delay(500);
        if (ctx_.state.Closing)
            return;
        if (status == kNotRunning)
            break;
        if (answerOverdue) {
            // As for a failed conversion: nothing deleted, and the section as the converter left
            // it, so the next additional conversion says that this one did not end correctly.
            ctx_.log.WriteErrorLine(ConverterEndedText(convertedPath));
            return;
        }
    }
    if (settings.ReadString(kKonvert, "Result", "Not OK") == "OK") {
        if (deleteOriginal)
            RemoveFile(storedPath);
        if (manual)
            ShowMessage(65297, platform::MsgKind::Information);
    }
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
