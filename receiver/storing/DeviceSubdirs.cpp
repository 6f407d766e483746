/*
 * Finds and creates the subdirectory in which one device's files are stored. DeviceSubdir takes
 * the name from the header line, steps aside when something else occupies it, creates the
 * directory and returns the name relative to the receive path.
 */
#include "receiver/storing/DeviceSubdirs.h"

#include "platform/CodePage.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "receiver/common/ReceiverContext.h"
#include "receiver/common/ResStr.h"

#include <filesystem>
#include <system_error>

std::string DeviceSubdirName(const std::string& header, bool dtsLayout) {
    const size_t from = dtsLayout ? 23 : 14;
    std::string name = from < header.size() ? header.substr(from, 6) : std::string();
    // Padding goes at the end, before the replacement below: "A/1" becomes "A/1000" and then
    // "A01000".
    name.resize(6, '0');
    for (char& c : name)
        if (c == ' ' || c == '\\' || c == '/' || c == ':' || c == '\0')
            c = '0';
    return name;
}

namespace {

// Something other than a real directory holds the name: a file, or a link that would lead the
// data out of the receive directory.
bool Blocked(const std::string& path) {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link blocks too. A lookup that
    // fails counts as not blocked, which ends the search in DeviceSubdir.
    const std::filesystem::file_status status =
        std::filesystem::symlink_status(platform::paths::FromAnsi(path), ec);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

} // namespace

std::string DeviceSubdir(const ReceiverContext& ctx, const std::string& header) {
    const std::string name = DeviceSubdirName(header, ctx.state.DtsLayout);
    std::string chosen = name;
    // A real directory does not block, so later receptions reuse it.
    for (int k = 2; Blocked(platform::paths::Join(ctx.settings.ReceivePath, chosen)); ++k)
        chosen = name + "_" + std::to_string(k);
    if (chosen != name)
        platform::MessageDlg(FormatText(ResStr(65323), platform::AnsiToQString(chosen)),
                             platform::MsgKind::Warning, platform::mbOK);
    CreateDirChain(platform::paths::Join(ctx.settings.ReceivePath, chosen));
    return chosen;
}

void CreateDirChain(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::create_directories(platform::paths::FromAnsi(dir), ignored);
}
