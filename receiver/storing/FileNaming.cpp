#include "receiver/storing/FileNaming.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"
#include "receiver/storing/DeviceSubdirs.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

// Characters `from` to `to` (1-based, inclusive), fewer when the line ends earlier.
std::string Chars(const std::string& line, size_t from, size_t to) {
    if (from > line.size())
        return {};
    return line.substr(from - 1, to - from + 1);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(
        std::filesystem::symlink_status(platform::paths::FromAnsi(path), ec));
}

const char kNoName[] = "NONAME.DAT";

} // namespace

std::string QalnameFromHeader(const std::string& header, bool dtsLayout) {
    std::string name;
    if (!dtsLayout)
        name = Chars(header, 3, 14);
    else if (Chars(header, 14, 17) == ".DAT" || Chars(header, 14, 17) == ".WFN")
        name = Chars(header, 4, 17);
    else if (Chars(header, 13, 16) == ".WFN")
        name = Chars(header, 4, 16);
    else if (Chars(header, 19, 22) == ".DAT")
        name = Chars(header, 4, 22);
    else
        name = Chars(header, 4, 15);
    std::erase_if(name, [](char c) {
        return c == ' ' || c == '*' || c == '\\' || c == '/' || c == ':' || c == '\0';
    });
    if (name == "." || name == "..")
        return {};
    return name;
}

std::string ZemrecName(int number) {
    std::string digits = std::to_string(number);
    return "ZEMREC." + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

std::string CounterName(int64_t value) {
    std::string text = std::to_string(value);
    if (text.size() < 8)
        text.insert(0, 8 - text.size(), '0');
    return text + ".MDE";
}

std::optional<std::string> StoredFileNamer::NameFor(const std::string& line) {
    std::optional<std::string> name;
    switch (ctx_.settings.FileNaming) {
    case fnZemrec:
        name = ZemrecFileName(line);
        break;
    case fnQalname:
        name = DataFileName(line);
        break;
    case fnNummer:
    default:
        name = CounterFileName(line);
        break;
    }
    if (name)
        ctx_.conversion.ReceptionFiles.Take(Target(*name));
    return name;
}

std::optional<std::string> StoredFileNamer::ZemrecFileName(const std::string& line) {
    std::set<int>& used = ctx_.storing.UsedNumbers;
    std::optional<std::string> dir; // made only once a free number is at hand
    for (; n_ <= 255; ++n_) {
        if (used.count(n_) != 0)
            continue;
        if (!dir)
            dir = SubdirPrefix(line);
        const std::string name = *dir + ZemrecName(n_);
        // The set knows only the receive directory as it was at start and the numbers used
        // since; a file found here is kept and its number counts as used.
        if (Exists(Target(name))) {
            used.insert(n_);
            continue;
        }
        return name;
    }
    return std::nullopt;
}

std::string StoredFileNamer::DataFileName(const std::string& line) {
    std::string name = QalnameFromHeader(line, ctx_.state.DtsLayout);
    bool warn = false;
    if (name.empty()) {
        name = kNoName;
        warn = true;
    }
    const std::string dir = SubdirPrefix(line);
    std::string relative = dir + name;
    // A device may send its named file again in a later reception, which replaces the old one;
    // within one reception a second file of that name must not replace the first. The name for
    // data that carry none never replaces anything.
    if (Taken(Target(relative)) || (warn && Exists(Target(relative)))) {
        const std::string base = name;
        for (int k = 2;; ++k) {
            name = NumberedVariant(base, k);
            relative = dir + name;
            const std::string target = Target(relative);
            if (!Taken(target) && !Exists(target))
                break;
        }
        warn = true;
    }
    if (warn)
        platform::MessageDlg(FormatText(ResStr(65323), platform::AnsiToQString(name)),
                             platform::MsgKind::Warning, platform::mbOK);
    return relative;
}

std::string StoredFileNamer::CounterFileName(const std::string& line) {
    platform::IniFile settings(ctx_.dirs.SettingsPath);
    int64_t value = settings.ReadInteger("Quorrin", "Nummer", 0);
    const std::string dir = SubdirPrefix(line);
    std::string relative;
    do {
        ++value;
        relative = dir + CounterName(value);
    } while (Exists(Target(relative)));
    // Written before the file is created, so a failed creation does not give the number twice.
    settings.WriteString("Quorrin", "Nummer", std::to_string(value));
    return relative;
}

bool StoredFileNamer::Taken(const std::string& target) const {
    // A directory of that name cannot be replaced by the file: the data would fail to store.
    std::error_code dirError;
    if (ctx_.conversion.ReceptionFiles.Taken(target) ||
        std::filesystem::is_directory(platform::paths::FromAnsi(target), dirError))
        return true;
    return IsOwnFile(target);
}

bool StoredFileNamer::IsOwnFile(const std::string& target) const {
    // The receive directory may be the program directory (its fallback), or hold the settings,
    // the log or the temp file: a name carried in the data is never one of the program's own,
    // in any case, whether that file exists yet or not.
    const std::string dir = platform::paths::DirectoryPart(target);
    const std::string name = platform::paths::AsciiUpper(platform::paths::FileNamePart(target));
    const auto sameDir = [&](const std::string& other) {
        std::error_code ec;
        if (std::filesystem::equivalent(platform::paths::FromAnsi(dir),
                                        platform::paths::FromAnsi(other), ec))
            return true;
        return std::filesystem::path(dir).lexically_normal() ==
               std::filesystem::path(other).lexically_normal();
    };
    for (const std::string& file :
         {ctx_.settings.TempFilePath, ctx_.dirs.SettingsPath, ctx_.settings.LogPath}) {
        if (!file.empty() && sameDir(platform::paths::DirectoryPart(file)) &&
            name == platform::paths::AsciiUpper(platform::paths::FileNamePart(file)))
            return true;
    }
    if (!sameDir(ctx_.dirs.ProgramDir))
        return false;
    // The bootstrap file, the bridge, the external converter, the program and its language
    // modules ("Quorrin32.FRA", "Quorrin32.FR", ...).
    return name == "QUORRIN.INI" || name == "BRENLO" || name == "KONVERT.EXE" ||
           name == "QUORRIN32" || name.starts_with("QUORRIN32.");
}

std::string StoredFileNamer::SubdirPrefix(const std::string& line) {
    return ctx_.settings.DeviceSubdirs ? DeviceSubdir(ctx_, line) + "/" : std::string();
}

std::string StoredFileNamer::Target(const std::string& relative) const {
    return platform::paths::Join(ctx_.settings.ReceivePath, relative);
}
