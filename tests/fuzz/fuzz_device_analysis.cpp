// The device-type analysis and the names taken from received data: any lines give a type of
// 0 to 12 without fault, and no name carried in the data ever leaves the receive directory.
#include "FuzzInput.h"
#include "receiver/link/DeviceAnalysis.h"
#include "receiver/storing/FileNaming.h"

#include <cstdlib>
#include <filesystem>

namespace {

// `name`, joined to a directory, names a file directly inside it.
bool StaysInside(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return false;
    const std::filesystem::path dir = "/receive";
    const std::filesystem::path joined = (dir / name).lexically_normal();
    return joined.parent_path() == dir && joined.filename() == name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzinput::Reader in(data, size);
    const std::string kindCode = in.Until('\n');
    LineSets sets;
    std::string first;
    while (!in.Empty()) {
        const std::string line = in.Until('\n');
        if (first.empty())
            first = line;
        sets.Add(line);
    }
    const TDeviceType type = DeviceTypeOf(sets, kindCode);
    FUZZ_CHECK(type <= 12);
    FUZZ_CHECK(sets.Prefix.empty() || sets.Prefix.size() == 2);

    for (const bool dts : {false, true}) {
        const std::string name = QalnameFromHeader(first, dts);
        if (name.empty())
            continue;
        FUZZ_CHECK(StaysInside(name));
        for (const int k : {2, 10, 999})
            FUZZ_CHECK(StaysInside(NumberedVariant(name, k)));
    }
    return 0;
}
