#include "conversion/ConvertedFileName.h"

#include "platform/Paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
namespace paths = platform::paths;

namespace {

std::string Normal(const std::string& path) {
    return fs::path(path).lexically_normal().string();
}

bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(paths::FromAnsi(path), error));
}

// Writing the converted file under `converted` would replace the stored file itself.
bool ReplacesStoredFile(const std::string& converted, const std::string& stored) {
    if (Normal(converted) == Normal(stored))
        return true;
    std::error_code error;
    // Another spelling of the same file (a file system that ignores case, a second link).
    const std::string onDisk = paths::FromAnsi(converted);
    return !fs::is_symlink(onDisk, error) && fs::equivalent(onDisk, paths::FromAnsi(stored), error);
}

} // namespace

std::optional<std::string> ConvertedFileName(const std::string& storedPath,
                                             const std::string& extension) {
    // The explicit length 4 keeps the NUL in the set; without it the string would end before it.
    if (extension.find_first_of(std::string("/\\:\0", 4)) != std::string::npos)
        return std::nullopt;
    const size_t slash = storedPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = storedPath.rfind('.');
    // A dot in a directory name does not count: "a.b/C" becomes "a.b/C.TXT".
    const bool hasExtension = dot != std::string::npos && dot >= nameStart;
    return (hasExtension ? storedPath.substr(0, dot) : storedPath) + "." + extension;
}

std::string NumberedVariant(const std::string& name, int k) {
    const size_t dot = name.rfind('.');
    const std::string suffix = "_" + std::to_string(k);
    if (dot == std::string::npos)
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

void ReceptionNames::Take(const std::string& path) {
    names_.insert(Normal(path));
}

bool ReceptionNames::Taken(const std::string& path) const {
    return names_.count(Normal(path)) != 0;
}

std::optional<ConvertedFileTarget> ChooseConvertedFile(const std::string& storedPath,
                                                       const std::string& extension,
                                                       const ReceptionNames* reception) {
    const std::optional<std::string> name = ConvertedFileName(storedPath, extension);
    if (!name || ReplacesStoredFile(*name, storedPath))
        return std::nullopt;
    if (reception == nullptr || !reception->Taken(*name))
        return ConvertedFileTarget{*name, std::nullopt};
    const std::string dir = paths::DirectoryPart(*name);
    const std::string base = paths::FileNamePart(*name);
    for (int k = 2;; ++k) {
        const std::string variant = NumberedVariant(base, k);
        const std::string path = dir.empty() ? variant : paths::Join(dir, variant);
        if (!reception->Taken(path) && !Exists(path) && !ReplacesStoredFile(path, storedPath))
            return ConvertedFileTarget{path, variant};
    }
}
