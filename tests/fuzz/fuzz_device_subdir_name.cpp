// Header lines of any content, in both layouts: the device subdirectory they name is one plain
// directory right below the receive directory, never the directory itself, its parent or
// anything further away, also once the name is the file system's (UTF-8) form.
#include "FuzzInput.h"
#include "platform/Paths.h"
#include "receiver/storing/DeviceSubdirs.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string header(reinterpret_cast<const char*>(data), size);
    const std::string receivePath = "/srv/Empfang";
    const std::filesystem::path receiveDir(receivePath);
    for (const bool dtsLayout : {false, true}) {
        const std::string name = DeviceSubdirName(header, dtsLayout);
        FUZZ_CHECK(name.size() == 6);
        FUZZ_CHECK(name.find('\0') == std::string::npos);
        const std::filesystem::path onDisk(
            platform::paths::FromAnsi(platform::paths::Join(receivePath, name)));
        const std::filesystem::path normal = onDisk.lexically_normal();
        FUZZ_CHECK(normal.parent_path() == receiveDir);
        FUZZ_CHECK(normal.filename() != "." && normal.filename() != "..");
        FUZZ_CHECK(normal == onDisk);
    }
    return 0;
}
