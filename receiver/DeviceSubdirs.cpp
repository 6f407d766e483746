/*
 * Cuts a six-character folder name out of a header and creates that folder under the receive path.
 */
#include "DeviceSubdirs.h"

#include "ReceiverContext.h"
#include "platform/Paths.h"

#include <filesystem>
#include <system_error>

std::string DeviceSubdirName(const std::string& header, bool dtsLayout) {
    const size_t from = dtsLayout ? 23 : 14;
    std::string name = from < header.size() ? header.substr(from, 6) : std::string();
    // A 16-character header without DtsLayout yields two characters, padded here with four zeros.
    name.resize(6, '0');
    for (char& c : name)
        if (c == ' ' || c == '\\' || c == '/' || c == ':' || c == '\0')
            c = '0';
    return name;
}

std::string DeviceSubdir(const ReceiverContext& ctx, const std::string& header) {
    const std::string name = DeviceSubdirName(header, ctx.state.DtsLayout);
    CreateDirChain(platform::paths::Join(ctx.settings.ReceivePath, name));
    return name;
}

void CreateDirChain(const std::string& dir) {
    std::error_code ignored;
    // With the error code nothing is thrown on a filesystem failure, so DeviceSubdir returns the
    // name even if no folder exists.
    std::filesystem::create_directories(dir, ignored);
}
