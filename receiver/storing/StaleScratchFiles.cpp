/*
 * Hands the receive directory, the directories directly below it and ConvertDir to the platform's
 * scratch file cleanup, skipping an empty path.
 */
#include "receiver/storing/StaleScratchFiles.h"

#include "platform/Paths.h"
#include "platform/ScratchFileCleanup.h"
#include "receiver/common/ReceiverContext.h"

#include <filesystem>
#include <system_error>

void RemoveStaleScratchFilesAtStart(const ReceiverContext& ctx) {
    const std::string receiveDir = platform::paths::FromAnsi(ctx.settings.ReceivePath);
    if (!receiveDir.empty()) {
        platform::RemoveStaleScratchFiles(receiveDir);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(receiveDir, ec)) {
            // A link leads out of the receive directory.
            std::error_code typeError;
            // symlink_status does not follow links, so a link to a directory is skipped; so is an
            // entry whose type cannot be read.
            if (entry.symlink_status(typeError).type() == std::filesystem::file_type::directory)
                platform::RemoveStaleScratchFiles(entry.path().string());
        }
    }
    if (!ctx.dirs.ConvertDir.empty())
        platform::RemoveStaleScratchFiles(platform::paths::FromAnsi(ctx.dirs.ConvertDir));
}
